#pragma once
// Drawing handed to OpenGL returns before the picture is made. A driver that
// draws on the CPU (Mesa's llvmpipe, off screen or under a virtual X server)
// never holds the program back on its own: frame after frame queues up
// behind the one being drawn, with its memory, until the process is
// gigabytes large and takes most of a minute to let go of its context. So
// each frame is waited for before the next one starts; on a GPU that keeps
// up, the wait is over as soon as it begins.
namespace engine::window {

// Returns once everything drawn so far with the current context is done (or
// after a bound no real frame reaches, so that a stuck driver cannot hold
// the game forever). Called after a frame is handed over: after the swap,
// or after the last draw call into an off-screen buffer.
void waitForDrawnFrame();

}  // namespace engine::window
