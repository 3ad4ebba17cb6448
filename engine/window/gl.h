#pragma once
#ifdef __EMSCRIPTEN__
// The web build: OpenGL ES 3.0 entry points, which emscripten maps onto the
// page's WebGL 2 context. GLSL ES 3.00 has the same `in`/`out` and layout
// qualifiers the shaders use, and asks for a float precision.
#include <GLES3/gl3.h>
#define FAMILYDAY_GLSL_VERSION "#version 300 es"
#define FAMILYDAY_GLSL_HEADER FAMILYDAY_GLSL_VERSION "\nprecision highp float;\n"
#else
// OpenGL 3.3 core entry points, called directly: libOpenGL (GLVND) exports
// them and dispatches to whichever context is current, EGL or the window's.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#define FAMILYDAY_GLSL_VERSION "#version 330 core"
#define FAMILYDAY_GLSL_HEADER FAMILYDAY_GLSL_VERSION "\n"
#endif
