#pragma once
// Draws a WorldView and a ScreenLayout with OpenGL 3.3 into whatever frame
// buffer is bound: the world (see WorldRenderer), then the screens through
// Dear ImGui's draw lists (rectangles and its built-in font). Needs a current
// context for its whole life.
//
// The plain rectangles of the screens (panels, the win and fail screens, the
// stick's pad) are drawn in their place among ImGui's commands by a shader
// of their own that only writes a colour: ImGui's shader reads its font
// texture for every pixel, and a software rasteriser spent most of a
// full-screen panel's frame doing so.
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "engine/window/screen_layout.h"
#include "engine/window/world_renderer.h"
#include "engine/window/world_view.h"

struct ImGuiContext;
struct ImFont;
struct ImFontAtlas;
struct ImDrawList;
struct ImDrawCmd;
struct ImDrawData;

namespace engine::window {

// The interface's fonts baked into the pixels of one texture. Baking needs
// no GL context, so a window bakes them on a thread of its own while the
// driver loads; nothing of Dear ImGui may be current meanwhile (its
// allocation counters belong to the current context).
class BakedFonts {
public:
    BakedFonts();
    ~BakedFonts();
    BakedFonts(BakedFonts&&) noexcept;
    BakedFonts& operator=(BakedFonts&&) noexcept;
    static BakedFonts bake();

private:
    friend class GlRenderer;
    std::unique_ptr<ImFontAtlas> atlas_;
    std::vector<ImFont*> fonts_;  // smallest first
};

class GlRenderer {
public:
    // `platformFrame` (a window's ImGui platform back end) is called at the
    // start of each frame's interface, before the overlay.
    GlRenderer();
    // With the fonts baked already.
    explicit GlRenderer(BakedFonts fonts);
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
    // A plain rectangle in screen pixels, drawn where ImGui's list has got to.
    void flatRect(glm::vec2 a, glm::vec2 b, glm::vec4 color);
    static void drawFlatRun(const ImDrawList*, const ImDrawCmd* cmd);
    // Dear ImGui's lists of the frame, with the program, buffers and
    // scissor box they need (useUiState: again after each callback).
    void drawLists(const ImDrawData& data);
    void useUiState(glm::vec2 screen);
    // The font drawn from for a text of `px` pixels.
    ImFont* fontFor(float px) const;
    std::unique_ptr<WorldRenderer> world_;
    BakedFonts baked_;            // outlives the context that draws from it
    std::vector<ImFont*> fonts_;  // smallest first
    ImGuiContext* imgui_ = nullptr;
    std::function<void()> platformFrame_;
    struct FlatVertex {
        glm::vec2 position;
        glm::vec4 color;
    };
    // One callback's rectangles: vertices first .. first + count.
    struct FlatRun {
        GlRenderer* owner;
        int first, count;
    };
    std::vector<FlatVertex> flat_;
    std::vector<FlatRun> runs_;  // reserved for the frame, so callbacks may point into it
    bool lastWasFlat_ = false;
    unsigned uiProgram_ = 0, uiVao_ = 0, uiVbo_ = 0, uiIbo_ = 0, fontTexture_ = 0;
    int uUiScreen_ = -1;
    unsigned flatProgram_ = 0, flatVao_ = 0, flatVbo_ = 0;
    int uFlatScreen_ = -1;
    std::size_t flatCapacity_ = 0;
    glm::vec2 screen_{1};
};

}  // namespace engine::window
