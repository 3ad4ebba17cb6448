#pragma once
// Draws a WorldView and a ScreenLayout with OpenGL 3.3 into whatever frame
// buffer is bound: the unit meshes lit by one directional light and the
// ambient, the sky as the clear colour, then the screens through Dear ImGui's
// draw lists (rectangles and its built-in font). Needs a current context
// for its whole life.
#include <functional>
#include <glm/glm.hpp>
#include <memory>

#include "engine/window/screen_layout.h"
#include "engine/window/world_view.h"

struct ImGuiContext;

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
    void setPlatformFrame(std::function<void()> f) { platformFrame_ = std::move(f); }

private:
    void drawWorld(const WorldView& world, glm::ivec2 size);
    void drawScreens(const ScreenLayout& screens);
    struct Mesh {
        unsigned vao = 0, vbo = 0;
        int count = 0;
    };
    Mesh meshes_[4];
    unsigned program_ = 0;
    int uMvp_ = -1, uNormal_ = -1, uColor_ = -1, uToLight_ = -1, uLight_ = -1, uAmbient_ = -1;
    ImGuiContext* imgui_ = nullptr;
    std::function<void()> platformFrame_;
};

}  // namespace engine::window
