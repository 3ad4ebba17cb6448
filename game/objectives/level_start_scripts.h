#pragma once
// Start scripts of the story levels: the level's own opening cutscene (an
// object whose timeline plays while it is on) runs for a fixed time, then
// the script hands the level to the player, on foot or in the family car,
// and cuts the cutscene off whatever state it is in. The waits are calls
// scheduled by name on game time, so a pause holds the hand-back back.
// The scripts never touch the mission text, the countdown or the save.
//
// Names (classes, fields, scheduled operations) are what the level content
// refers to; `controls` and `controlss` are set by content and read by
// nothing here.
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Object;
class Canvas;
class Animator;
}  // namespace engine

namespace game {

// A start script that waits `delay` seconds of game time, then calls its
// hand-back `op` by name.
class TimedStart : public engine::Component {
public:
    void start() override;

protected:
    TimedStart(const char* op, float delay) : op_(op), delay_(delay) {}

private:
    const char* op_;
    float delay_;
};

// What every hand-back on foot switches: the joystick's canvas, the
// character put at its start, and the character's camera.
struct OnFootHandBack {
    engine::Ref<engine::Canvas> joy;
    engine::Ref<engine::Object> player, Destination, PlayerCam;
};

class level10StartingTask : public TimedStart, public OnFootHandBack {
public:
    engine::Ref<engine::Object> controls, cutScene, MainCam;
    static constexpr float kDelay = 9;
    level10StartingTask() : TimedStart("startTask", kDelay) {}

private:
    friend void registerLevelStartTypes();
    void startTask();
};

// The school bus leaves first, then the level continues in the car.
class level13StartingTask : public TimedStart {
public:
    engine::Ref<engine::Object> Car, DestCar, driveCam, DriveCAnvas, Cutscene, bus, tyre1, tyre2,
        MainCam;
    static constexpr float kBusDelay = 5;
    static constexpr float kHomeDelay = 14;  // after the bus sets off
    level13StartingTask() : TimedStart("busGoing", kBusDelay) {}

private:
    friend void registerStartsInCar();
    void busGoing();
    void Home();
};

// No opening cutscene: the player has control on the first frame.
class level14StartingTask : public engine::Component, public OnFootHandBack {
public:
    engine::Ref<engine::Object> controls, MainCam;
    void start() override;
};

class level15startingTask : public TimedStart {
public:
    engine::Ref<engine::Object> Car, DestCar, driveCam, DriveCanvas, Timeline, MAinCam;
    static constexpr float kDelay = 6;
    level15startingTask() : TimedStart("startTask", kDelay) {}

private:
    friend void registerStartsInCar();
    void startTask();
};

// No opening cutscene: the player has control on the first frame.
class level3OnStart : public engine::Component, public OnFootHandBack {
public:
    engine::Ref<engine::Object> controls, MainCam;
    void start() override;
};

class level4Manager1 : public TimedStart, public OnFootHandBack {
public:
    engine::Ref<engine::Object> MainCam, timeLine, controls;
    static constexpr float kDelay = 10;
    level4Manager1() : TimedStart("activePlayer", kDelay) {}

private:
    friend void registerLevelStartTypes();
    void activePlayer();
};

class level5TaskManager : public TimedStart, public OnFootHandBack {
public:
    engine::Ref<engine::Object> controls, cutScene, MainCamera;
    static constexpr float kDelay = 14;
    level5TaskManager() : TimedStart("sceneStart", kDelay) {}

private:
    friend void registerLevelStartTypes();
    void sceneStart();
};

// The level opens in the car view; after a moment the on-foot character
// gives way to its double and the driving controls come up.
class level6StartingTask1 : public engine::Component {
public:
    engine::Ref<engine::Object> Car, DestCar, driveControls, driveCam, mainCam, dummyPalyer, player,
        PlayerCam;
    void start() override;
    static constexpr float kDelay = 5;

private:
    friend void registerStartsInCar();
    void DriveStart();
};

// Hands back with the picture frame already in the character's hands.
class level7StartingTask : public TimedStart, public OnFootHandBack {
public:
    engine::Ref<engine::Object> granny, cube1, controlss, MainCam, frameinHand, cutScene;
    engine::Ref<engine::Animator> PlayerAnim;
    static constexpr float kDelay = 15;
    level7StartingTask() : TimedStart("gameStart", kDelay) {}

private:
    friend void registerLevelStartTypes();
    void gameStart();
};

class level89Startingtask : public TimedStart, public OnFootHandBack {
public:
    engine::Ref<engine::Object> controls, cutScene, MainCam;
    static constexpr float kDelay = 13;
    level89Startingtask() : TimedStart("taskStart", kDelay) {}

private:
    friend void registerLevelStartTypes();
    void taskStart();
};

// The children come on with the player.
class level9StartingTask : public TimedStart, public OnFootHandBack {
public:
    engine::Ref<engine::Object> controls, cutScene, boy, girl, MainCam;
    static constexpr float kDelay = 25;
    level9StartingTask() : TimedStart("startTask", kDelay) {}

private:
    friend void registerLevelStartTypes();
    void startTask();
};

void registerLevelStartTypes();

}  // namespace game
