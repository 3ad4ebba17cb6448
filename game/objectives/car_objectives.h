#pragma once
// Where the family car's drives end: parking spots, stop lines, the road
// check of the shopping level and the water the car can fall into. These
// react to the car arriving; they never touch the boarding sequence.
#include "engine/core/component.h"

namespace engine {
class Collider;
}

namespace game {

// On the family car, next to its Vehicle: reacts to the volumes the car's
// colliders enter, by the name of the volume's object.
class CarConditioner : public engine::Component {
public:
    void onTriggerEnter(engine::Collider& other) override;

private:
    friend void registerCarObjectiveTypes();
    // Run only as a call scheduled by this name, after the car sank.
    void GameOverFun();
};

// On the check zone of the car-check level: the drive back from shopping
// is over once the object named "Car" arrives.
class Check : public engine::Component {
public:
    void onTriggerEnter(engine::Collider& other) override;
};

void registerCarObjectiveTypes();

}  // namespace game
