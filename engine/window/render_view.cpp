/*
 * Draws a world into an off-screen GL frame buffer and hands the pixels back as a picture or a PNG
 * file. Frames and pictures share one draw step, which makes the context current and binds the
 * target before rendering. The GL objects belong to that context, so it is made first and must
 * outlive them.
 */
#include "engine/window/render_view.h"

#include <fmt/format.h>

#include <charconv>

#include "engine/content/build.h"
#include "engine/core/world.h"
#include "engine/window/frame_wait.h"
#include "engine/window/gl.h"
#include "engine/window/screen_layout.h"

namespace engine::window {

std::unique_ptr<RenderView> RenderView::create(glm::ivec2 size, bool everyFrame,
                                               std::string& whyNot) {
    std::unique_ptr<OffscreenContext> context = OffscreenContext::create(whyNot);
    if (!context) return nullptr;
    std::unique_ptr<RenderView> v(new RenderView());
    // Owned by the view before any GL object exists, so an early return below still destroys those
    // objects with their context current.
    v->context_ = std::move(context);
    v->size_ = size;
    v->everyFrame_ = everyFrame;
    try {
        v->target_ = std::make_unique<FrameTarget>(size.x, size.y);
        // GL reports on the framebuffer bound at this moment, so the check counts on FrameTarget's
        // constructor leaving its own bound.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            whyNot = fmt::format("no {}x{} off-screen frame buffer", size.x, size.y);
            return nullptr;
        }
        v->renderer_ = std::make_unique<GlRenderer>();
    } catch (const std::exception& e) {
        whyNot = e.what();
        return nullptr;
    }
    return v;
}

RenderView::~RenderView() {
    // GL deletes act on the current context, which may by now be another one.
    if (context_) context_->makeCurrent();
    renderer_.reset();
    target_.reset();
}

void RenderView::draw(const World& world) {
    context_->makeCurrent();
    target_->bind();
    // The buttons show their keys as in the window, so that a picture shows
    // what a player sees there.
    const Controls* controls = world.build() ? &world.build()->controls : nullptr;
    renderer_->draw(viewWorld(world, &motion_), layoutScreens(world, size_, nullptr, controls),
                    size_);
    waitForDrawnFrame();
    // Pictures count too: a screenshot in an everyFrame run adds one more.
    ++framesDrawn_;
}

void RenderView::frameDone(World& world) {
    if (everyFrame_) draw(world);
}

Picture RenderView::picture(const World& world) {
    // Drawn again even after a frame: a press between frames changes the screen.
    draw(world);
    return target_->read();
}

void RenderView::screenshot(World& world, const std::filesystem::path& file) {
    writePng(picture(world), file);
}

bool parseSize(const std::string& text, glm::ivec2& out) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return false;
    int w = 0, h = 0;
    auto [e1, c1] = std::from_chars(text.data(), text.data() + x, w);
    auto [e2, c2] = std::from_chars(text.data() + x + 1, text.data() + text.size(), h);
    // Both numbers must use up their whole part: "1280x720x2" fails because the second parse stops
    // at the second x.
    if (c1 != std::errc() || c2 != std::errc() || e1 != text.data() + x ||
        e2 != text.data() + text.size())
        return false;
    if (w < 1 || h < 1 || w > 8192 || h > 8192) return false;
    out = {w, h};
    return true;
}

}  // namespace engine::window
