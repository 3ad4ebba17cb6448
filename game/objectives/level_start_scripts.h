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

class level10StartingTask : public engine::Component {
public:
    engine::Ref<engine::Object> controls, player, Destination, cutScene, MainCam, PlayerCam;
    engine::Ref<engine::Canvas> joy;
    void start() override;
    static constexpr float kDelay = 9;

private:
    friend void registerLevelStartTypes();
    void startTask();
};

// The school bus leaves first, then the level continues in the car.
class level13StartingTask : public engine::Component {
public:
    engine::Ref<engine::Object> Car, DestCar, driveCam, DriveCAnvas, Cutscene, bus, tyre1, tyre2,
        MainCam;
    void start() override;
    static constexpr float kBusDelay = 5;
    static constexpr float kHomeDelay = 14;  // after the bus sets off

private:
    friend void registerLevelStartTypes();
    void busGoing();
    void Home();
};

// No opening cutscene: the player has control on the first frame.
class level14StartingTask : public engine::Component {
public:
    engine::Ref<engine::Object> Destination, controls, player, MainCam, PlayerCam;
    engine::Ref<engine::Canvas> joy;
    void start() override;
};

class level15startingTask : public engine::Component {
public:
    engine::Ref<engine::Object> Car, DestCar, driveCam, DriveCanvas, Timeline, MAinCam;
    void start() override;
    static constexpr float kDelay = 6;

private:
    friend void registerLevelStartTypes();
    void startTask();
};

// No opening cutscene: the player has control on the first frame.
class level3OnStart : public engine::Component {
public:
    engine::Ref<engine::Canvas> joy;
    engine::Ref<engine::Object> player, Destination, controls, MainCam, PlayerCam;
    void start() override;
};

class level4Manager1 : public engine::Component {
public:
    engine::Ref<engine::Object> player, Destination, MainCam, PlayerCam;
    engine::Ref<engine::Canvas> joy;
    engine::Ref<engine::Object> timeLine, controls;
    void start() override;
    static constexpr float kDelay = 10;

private:
    friend void registerLevelStartTypes();
    void activePlayer();
};

class level5TaskManager : public engine::Component {
public:
    engine::Ref<engine::Object> player, controls, Destination, cutScene, MainCamera, PlayerCam;
    engine::Ref<engine::Canvas> joy;
    void start() override;
    static constexpr float kDelay = 14;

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
    friend void registerLevelStartTypes();
    void DriveStart();
};

// Hands back with the picture frame already in the character's hands.
class level7StartingTask : public engine::Component {
public:
    engine::Ref<engine::Object> player, granny, Destination, cube1, controlss, MainCam, frameinHand,
        cutScene, PlayerCam;
    engine::Ref<engine::Animator> PlayerAnim;
    engine::Ref<engine::Canvas> joy;
    void start() override;
    static constexpr float kDelay = 15;

private:
    friend void registerLevelStartTypes();
    void gameStart();
};

class level89Startingtask : public engine::Component {
public:
    engine::Ref<engine::Object> controls, player, Destination, cutScene, MainCam, PlayerCam;
    engine::Ref<engine::Canvas> joy;
    void start() override;
    static constexpr float kDelay = 13;

private:
    friend void registerLevelStartTypes();
    void taskStart();
};

// The children come on with the player.
class level9StartingTask : public engine::Component {
public:
    engine::Ref<engine::Canvas> joy;
    engine::Ref<engine::Object> controls, player, Destination, cutScene, boy, girl, MainCam,
        PlayerCam;
    void start() override;
    static constexpr float kDelay = 25;

private:
    friend void registerLevelStartTypes();
    void startTask();
};

void registerLevelStartTypes();

}  // namespace game
