#include "game/player/game_control.h"

#include <algorithm>

#include "engine/core/world.h"
#include "game/player/player_rig.h"

namespace game {

engine::Ref<GameControl> GameControl::manager;
bool GameControl::driving = false;

// Every gameplay scene opens with the player on foot: a wish to drive left
// over from the scene before (a level won at the wheel) would otherwise board
// the car the moment the player brushes its handle, or turn the first press
// of the drive button into a get-out.
void GameControl::awake() {
    manager = this;
    driving = false;
}

void GameControl::update() {
    drivingTimer = std::max(0.0f, drivingTimer - world().time().deltaTime);
}

// Exactly 0, not "nearly": the timer clamps at 0, so the lockout ends on
// the first frame that would take it below.
void GameControl::GetInVehicle() {
    if (drivingTimer != 0 || driving) return;
    driving = true;
    drivingTimer = kLockoutSeconds;
    PlayerRig::current().Show_CarDrirection();
}

void GameControl::GetOutVehicle() {
    if (drivingTimer != 0 || !driving) return;
    driving = false;
    drivingTimer = kLockoutSeconds;
}

}  // namespace game
