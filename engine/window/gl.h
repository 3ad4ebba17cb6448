#pragma once
// OpenGL 3.3 core entry points, called directly: libOpenGL (GLVND) exports
// them and dispatches to whichever context is current, EGL or the window's.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
