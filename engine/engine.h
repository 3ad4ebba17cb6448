#pragma once

namespace engine {
// Registers the engine's own component and asset types (UI, animator, audio,
// render, timeline, ...). Safe to call more than once.
void registerEngineTypes();
}  // namespace engine
