#pragma once
// The drive button and the player's wish to drive. The button is bound to
// both GetInVehicle and GetOutVehicle: each accepted press starts a lockout
// that the other handler sees, so one press toggles exactly once.
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Object;
}

namespace game {

class GameControl : public engine::Component {
public:
    // The scene's drive-button owner; none once it is destroyed.
    static engine::Ref<GameControl> manager;
    // The player wants to be in the car. Only accepted presses change it.
    static bool driving;

    engine::Ref<engine::Object> getInVehicle;  // the drive button
    float drivingTimer = 0;                    // seconds of lockout left

    static constexpr float kLockoutSeconds = 3;

    void awake() override;
    void update() override;

    void GetInVehicle();
    void GetOutVehicle();
};

}  // namespace game
