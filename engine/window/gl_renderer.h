#pragma once
// Draws a WorldView and a ScreenLayout with OpenGL 3.3 into whatever frame
// buffer is bound: the world (see WorldRenderer), then the screens through
// Dear ImGui's draw lists (rectangles and its built-in font). Needs a current
// context for its whole life.
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "engine/window/screen_layout.h"
#include "engine/window/world_renderer.h"
#include "engine/window/world_view.h"

struct ImGuiContext;
struct ImGuiIO;
struct ImFont;

namespace engine::window {

class GlRenderer {
public:
    // `platformFrame` (a window's ImGui platform back end) is called at the
    // start of each frame's interface, before the overlay.
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // The world, then the screens, then `overlay` (ImGui windows: the debug
    // overlay), on a frame buffer of that size.
    void draw(const WorldView& world, const ScreenLayout& screens, glm::ivec2 size,
              const std::function<void()>& overlay = {});
    ImGuiContext* imgui() const { return imgui_; }
    const WorldRenderer& world() const { return *world_; }
    void setPlatformFrame(std::function<void()> f) { platformFrame_ = std::move(f); }

private:
    void drawScreens(const ScreenLayout& screens);
    void loadFonts(ImGuiIO& io);
    // The font drawn from for a text of `px` pixels.
    ImFont* fontFor(float px) const;
    std::unique_ptr<WorldRenderer> world_;
    std::vector<ImFont*> fonts_;  // smallest first
    ImGuiContext* imgui_ = nullptr;
    std::function<void()> platformFrame_;
};

}  // namespace engine::window
