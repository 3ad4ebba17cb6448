#pragma once
// Zones that offer a button only while the player stands in them (the cake
// and the balloons of the level task scripts). What the button does is the
// task script's business; these only show and hide it.
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Object;
class Collider;
}  // namespace engine

namespace game {

class CakeManager : public engine::Component {
public:
    engine::Ref<engine::Object> cakeBtns;

    void onTriggerStay(engine::Collider& other) override;
    void onTriggerExit(engine::Collider& other) override;
};

class balloonsCollider : public engine::Component {
public:
    engine::Ref<engine::Object> btn;

    void onTriggerStay(engine::Collider& other) override;
    void onTriggerExit(engine::Collider& other) override;
};

}  // namespace game
