#pragma once
// The parts of a drivable car that the boarding sequence and the level
// set-up need to reach; sits on the car's root object.
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Object;
}

namespace game {

class CarComponents : public engine::Component {
public:
    engine::Ref<engine::Object> handleTrigger;  // door-handle point the player walks onto
    engine::Ref<engine::Object> sitPoint;       // driver's seat
    engine::Ref<engine::Object> door;           // driver's door, turned about its local up axis
    engine::Ref<engine::Object> CamAnim;        // door camera, animator bools "CamIn" / "CamOut"
    engine::Ref<engine::Object> Kids;           // the children seated in the car
};

}  // namespace game
