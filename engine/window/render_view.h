#pragma once
// Drawing for runs without a display: `familyday run --render` and the
// pictures of the day. Draws the world into an off-screen frame buffer after
// every frame (or only when a picture is asked for) and writes screenshots.
#include <memory>
#include <string>

#include "engine/headless/runner.h"
#include "engine/window/gl_renderer.h"
#include "engine/window/offscreen.h"
#include "engine/window/picture.h"

namespace engine::window {

class RenderView final : public headless::RunView {
public:
    // Null, with the reason in `whyNot`, when no off-screen context can be
    // made here. `everyFrame` off: draws only for pictures.
    static std::unique_ptr<RenderView> create(glm::ivec2 size, bool everyFrame,
                                              std::string& whyNot);
    ~RenderView() override;

    void frameDone(World& world) override;
    void screenshot(World& world, const std::filesystem::path& file) override;

    // Draws the world as it is now and reads the picture back.
    Picture picture(const World& world);
    glm::ivec2 size() const { return size_; }
    int framesDrawn() const { return framesDrawn_; }

private:
    RenderView() = default;
    void draw(const World& world);
    std::unique_ptr<OffscreenContext> context_;
    std::unique_ptr<FrameTarget> target_;
    std::unique_ptr<GlRenderer> renderer_;
    MotionMemory motion_;
    glm::ivec2 size_{0};
    bool everyFrame_ = true;
    int framesDrawn_ = 0;
};

// "1280x720" -> {1280, 720}; false when it is not two positive sizes up to 8192.
bool parseSize(const std::string& text, glm::ivec2& out);

}  // namespace engine::window
