#pragma once
// Drawing without a display: an OpenGL context on EGL without a surface
// (Mesa's software renderer where there is no GPU), drawing into a frame
// buffer of its own that is read back as a Picture.
#include <memory>
#include <string>

#include "engine/window/picture.h"

namespace engine::window {

class OffscreenContext {
public:
    // Null, with the reason in `whyNot`, when no context can be made here.
    static std::unique_ptr<OffscreenContext> create(std::string& whyNot);
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;
    void makeCurrent();

private:
    OffscreenContext() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
};

// A colour and depth buffer of a fixed size. Needs a current context.
class FrameTarget {
public:
    FrameTarget(int width, int height);
    ~FrameTarget();
    FrameTarget(const FrameTarget&) = delete;
    FrameTarget& operator=(const FrameTarget&) = delete;
    int width() const { return width_; }
    int height() const { return height_; }
    void bind();
    // What was drawn, top row first.
    Picture read() const;

private:
    int width_, height_;
    unsigned fbo_ = 0, color_ = 0, depth_ = 0;
};

// Reads the bound frame buffer (the window's, after drawing), top row first.
Picture readFramebuffer(int width, int height);

}  // namespace engine::window
