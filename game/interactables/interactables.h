#pragma once

namespace game {
// The door finder, the door animation driver and the driver's enumerations.
void registerInteractableTypes();
}  // namespace game
