#include "engine/window/frame_wait.h"

#include "engine/window/gl.h"

namespace engine::window {

namespace {

// Longer than any frame of a software renderer on one core.
constexpr GLuint64 kLongestWaitNs = 10'000'000'000ULL;

}  // namespace

void waitForDrawnFrame() {
    GLsync drawn = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!drawn) return;
    glClientWaitSync(drawn, GL_SYNC_FLUSH_COMMANDS_BIT, kLongestWaitNs);
    glDeleteSync(drawn);
}

}  // namespace engine::window
