#pragma once

namespace game {
// Registers every game component type, enumeration and asset with the
// engine's registry. Call once at start-up, after the engine's own types.
void registerGameTypes();
}  // namespace game
