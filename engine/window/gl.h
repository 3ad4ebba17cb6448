#pragma once
#ifdef __EMSCRIPTEN__
// The web build: OpenGL ES 3.0 entry points, which emscripten maps onto the
// page's WebGL 2 context; Dear ImGui's shaders in GLSL ES 3.00.
#include <GLES3/gl3.h>
#define FAMILYDAY_GLSL_VERSION "#version 300 es"
#else
// OpenGL 3.3 core entry points, called directly: libOpenGL (GLVND) exports
// them and dispatches to whichever context is current, EGL or the window's.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#define FAMILYDAY_GLSL_VERSION "#version 330 core"
#endif
