#pragma once
// Where the family car's drives end: parking spots, stop lines, the road
// check of the shopping level and the water the car can fall into; and the
// walking figures that reach their goal the same way, through volumes on
// their path. These react to arrivals; they never touch the boarding
// sequence.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/mission/level_timers.h"

namespace engine {
class Collider;
class Object;
}  // namespace engine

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

// A stop zone of the story day: while the car (tag "Car") is inside, the stop
// button shows; pressing it plays the closing cutscene and wins the level
// 15 s later.
class CarStop : public WinsThroughTimer {
public:
    engine::Ref<engine::Object> button;  // bound to onClickBtn
    engine::Ref<engine::Object> oldcutScene;
    engine::Ref<engine::Object> newCutScene;  // plays while its object is on
    engine::Ref<engine::Object> driveCam;
    engine::Ref<engine::Object> mainCam;

    void onTriggerEnter(engine::Collider& other) override;
    void onTriggerStay(engine::Collider& other) override;
    void onClickBtn();
};

// The parking zone after shopping: 2 s after the car arrives the driving
// objects give way to the parked scene.
class carParkingAfterShoping : public engine::Component {
public:
    engine::Ref<engine::Object> carControls;
    engine::Ref<engine::Object> car1;  // the driven car
    engine::Ref<engine::Object> car2;  // the parked one
    engine::Ref<engine::Object> oldScene;
    engine::Ref<engine::Object> newScene;
    engine::Ref<engine::Object> drive_cam;
    engine::Ref<engine::Object> driveCam;
    engine::Ref<engine::Object> mainCam;

    void onTriggerEnter(engine::Collider& other) override;

private:
    friend void registerCarObjectiveTypes();
    void sceneAction();
};

// A stand-in for the car while a cutscene plays: 4 s after its first frame
// the real car shows and the stand-in goes.
class carDisable : public engine::Component {
public:
    engine::Ref<engine::Object> car;
    void start() override;

private:
    friend void registerCarObjectiveTypes();
    void ends();
};

// Water the car can drive into: shows the fail panel, once.
class Water_FailedPanel : public engine::Component {
public:
    engine::Ref<engine::Object> FailedPanel;
    void onTriggerEnter(engine::Collider& other) override;
};

// A walking figure: walks to the children of `ways` one after another at
// 1 unit per second of game time, each one until its volume (tagged "Way")
// is entered, then stands idle.
class FollowToBus : public engine::Component {
public:
    engine::Ref<engine::Object> ways;
    int index = 0;  // the waypoint walked to

    void start() override;
    void update() override;
    void onTriggerEnter(engine::Collider& other) override;
};

void registerCarObjectiveTypes();

}  // namespace game
