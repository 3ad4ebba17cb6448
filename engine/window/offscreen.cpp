/*
 * Creates an OpenGL 3.3 core context through EGL with no window or surface, and provides a frame
 * buffer to draw into and read back. The order is OffscreenContext::create, which leaves the new
 * context current on the calling thread, then a FrameTarget, the drawing, and read(). A
 * FrameTarget's constructor, bind and read each leave its frame buffer bound, so drawing goes
 * there until another is bound. Its GL names belong to the context, so it has to be destroyed
 * while that context is current.
 */
#include "engine/window/offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <fmt/format.h>

#include <cstring>

#include "engine/window/gl.h"

namespace engine::window {

namespace {

std::string eglErrorText() {
    return fmt::format("EGL error 0x{:x}", eglGetError());
}

// The list is names parted by spaces, and a match counts only as a whole word:
// "EGL_KHR_surfaceless" is not found in "EGL_KHR_surfaceless_context". A null list, which
// eglQueryString gives on failure, holds nothing.
bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)); p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

}  // namespace

std::unique_ptr<OffscreenContext> OffscreenContext::create(std::string& whyNot) {
    EGLDisplay display = EGL_NO_DISPLAY;
    // Surfaceless first: it needs no display server and no device node.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay)
            display =
                getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    // Reached with no display when the extension, its function or the surfaceless display itself
    // was not to be had.
    if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY) {
        whyNot = "no EGL display (is Mesa's EGL, libegl-mesa0, installed?)";
        return nullptr;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        whyNot = "EGL could not start: " + eglErrorText();
        return nullptr;
    }
    // Both eglMakeCurrent calls with a context pass EGL_NO_SURFACE, which is an error without this
    // extension.
    if (!hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        eglTerminate(display);
        whyNot = "the EGL driver cannot draw without a surface (EGL_KHR_surfaceless_context)";
        return nullptr;
    }
    // EGL starts each thread on OpenGL ES, so desktop OpenGL must be bound before the context is
    // created.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(display);
        whyNot = "the EGL driver has no desktop OpenGL: " + eglErrorText();
        return nullptr;
    }
    EGLConfig config = nullptr;
    EGLint count = 0;
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    // Without EGL_SURFACE_TYPE, EGL looks for configs that can draw to windows, and a surfaceless
    // display may have none. `count` then stays 0 and the context is made without a config; colour
    // and depth come from FrameTarget anyway.
    eglChooseConfig(display, configAttribs, &config, 1, &count);
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     3,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
    EGLContext context = eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR,
                                          EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        eglTerminate(display);
        whyNot = "no OpenGL 3.3 core context: " + eglErrorText();
        return nullptr;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        eglTerminate(display);
        whyNot = "the OpenGL context could not be made current: " + eglErrorText();
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot call it. From here on the destructor
    // releases the context.
    std::unique_ptr<OffscreenContext> made(new OffscreenContext());
    made->display_ = display;
    made->context_ = context;
    return made;
}

OffscreenContext::~OffscreenContext() {
    // EGL puts off destroying a context that is still current, so it is released first.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    // The display stays initialised: EGL shares it process-wide, and another
    // context may still use it.
}

void OffscreenContext::makeCurrent() {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
}

// Renderbuffers are enough because the result is read back with glReadPixels and never sampled as
// a texture.
FrameTarget::FrameTarget(int width, int height) : width_(width), height_(height) {
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glGenRenderbuffers(1, &color_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
}

FrameTarget::~FrameTarget() {
    glDeleteFramebuffers(1, &fbo_);
    glDeleteRenderbuffers(1, &color_);
    glDeleteRenderbuffers(1, &depth_);
}

void FrameTarget::bind() {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

Picture FrameTarget::read() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    return readFramebuffer(width_, height_);
}

Picture readFramebuffer(int width, int height) {
    Picture p(width, height);
    std::vector<uint8_t> raw(p.rgba.size());
    // The flip below expects rows exactly width * 4 bytes apart. The setting stays in the context
    // afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    // OpenGL's rows go bottom up.
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    // With height 3, row 0 of the picture comes from raw row 2, and row 2 from raw row 0.
    for (int y = 0; y < height; ++y)
        std::memcpy(p.rgba.data() + y * row, raw.data() + (height - 1 - y) * row, row);
    // Blending can leave any alpha in the frame buffer; without this a saved picture could come
    // out partly transparent.
    for (std::size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;
    return p;
}

}  // namespace engine::window
