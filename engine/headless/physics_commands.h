#pragma once
// Script commands that move the player or the car by the stick: walk-to,
// teleport and drive-to.
namespace engine {

// Adds them to the headless runner's command table. Idempotent.
void registerPhysicsScriptCommands();

}  // namespace engine
