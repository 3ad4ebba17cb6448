#pragma once
// What the car-entry components drive of the level controller: the car, the
// on-foot and driving cameras and controls, and the direction arrow shown
// when the player asks to drive. The controller (GameManager, in the mission
// library above this one) is a PlayerRig and installs itself when created,
// so the player library needs nothing of it but this.
#include <typeinfo>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Object;
}

namespace game {

class PlayerRig {
public:
    // Set in the scene, registered with the controller's own fields.
    engine::Ref<engine::Object> Car;
    engine::Ref<engine::Object> playerCam;
    engine::Ref<engine::Object> CarCam;
    engine::Ref<engine::Object> CarControls;
    engine::Ref<engine::Object> playerCnt;

    virtual void Show_CarDrirection() = 0;

    // The rig of the loaded gameplay scene. None (never installed, or its
    // component destroyed) throws NullReference, which stops only the step
    // that needed it, as an unset reference does.
    static PlayerRig& current();
    template <class C>
    static void install(C& owner) {
        owner_ = &owner;
        rig_ = &owner;
        ownerType_ = &typeid(C);
    }

protected:
    ~PlayerRig() = default;

private:
    static engine::Ref<engine::Component> owner_;
    static PlayerRig* rig_;
    static const std::type_info* ownerType_;
};

}  // namespace game
