#pragma once
// Finale scripts of the story levels: the switch from play to the closing
// cutscene, on the script's first frame or by the button a volume shows
// while the player character (or the family car) is in it, and the win a
// fixed time later through the level timer on the object tagged "Win".
// Nothing here stops the countdown meanwhile; the closing cutscenes are
// made to fit inside it.
//
// Names (classes, fields, operations, scheduled calls) are what the level
// content refers to. `controls` (and level12FinalCut's `DriveCanvas`) are
// read by nothing here.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "game/mission/level_timers.h"

namespace engine {
class Object;
class Canvas;
class Animator;
class Collider;
}  // namespace engine

namespace game {

// Hanging the picture: the view goes to an animated camera, then the win.
class level7selectionTask : public WinsThroughTimer {
public:
    engine::Ref<engine::Object> button1, wallPainting, frameinHand, Animcamera, playerCamera;
    engine::Ref<engine::Animator> PlayerAnim;

    void onClickbtn();
    void onTriggerEnter(engine::Collider& other) override;
    static constexpr float kToAnimatedCamera = 2;
    static constexpr float kToWin = 2;  // after the camera change

private:
    friend void registerLevelFinaleTypes();
    engine::Routine camAnim();
};

class level2curscene2Manager : public WinsThroughTimer {
public:
    engine::Ref<engine::Object> cutScene1, cutScene2, timeline1, timeline2, player, button,
        controls, MainCam, PlayerCam;
    engine::Ref<engine::Canvas> joy;

    void onClickBtn();
    void onTriggerEnter(engine::Collider& other) override;
    static constexpr float kWinDelay = 16;
};

// The children leave the picture a moment after the level's closing stretch begins.
class level3Task2 : public WinsThroughTimer {
public:
    engine::Ref<engine::Object> girl, boy, timeline, playerCam;

    void start() override;
    static constexpr float kCutDelay = 3;
    static constexpr float kWinDelay = 29;  // after the cut

private:
    friend void registerLevelFinaleTypes();
    void cutPlayer();
};

class level10AgainTimeline : public WinsThroughTimer {
public:
    engine::Ref<engine::Object> playerCam, timeline, controls, MainCam;
    engine::Ref<engine::Canvas> joy;

    void start() override;
    static constexpr float kWinDelay = 5;
};

class level11FinalCUUUT : public WinsThroughTimer {
public:
    engine::Ref<engine::Object> playerCam, cutScene, mainCam;

    void start() override;
    static constexpr float kWinDelay = 4;
};

// Arriving by car: the button is up only while the car is in the volume.
class level12FinalCut : public WinsThroughTimer {
public:
    engine::Ref<engine::Object> Cutscene, driveCamera, DriveCanvas, button, mainCamera;

    void onClickBtn();
    void onTriggerEnter(engine::Collider& other) override;
    void onTriggerExit(engine::Collider& other) override;
    static constexpr float kWinDelay = 12;
};

// Arriving by car; the car and its controls leave the picture.
class level13FinalCut : public WinsThroughTimer {
public:
    engine::Ref<engine::Object> button, cutsceneNew, DriveCan, mainCam, DriveCam, car;

    void onClickBtn();
    void onTriggerEnter(engine::Collider& other) override;
    void onTriggerExit(engine::Collider& other) override;
    static constexpr float kWinDelay = 10;
};

class level14FinalTask : public WinsThroughTimer {
public:
    engine::Ref<engine::Object> btn, timline1, timeline2, player, controls, MainCam, PlayerCam;
    engine::Ref<engine::Canvas> joy;

    void onClickBtn();
    void onTriggerEnter(engine::Collider& other) override;
    static constexpr float kWinDelay = 35;
};

// Starts the day's closing cutscene from the car. It does not win: the
// level content ends the level (GameEnd or Granny), and the button stays
// up, so pressing again repeats the same switches.
class level15FinalTask : public engine::Component {
public:
    engine::Ref<engine::Object> driveCam, DriveCanvas, Cutscene1, cutscene2, button, MainCam;

    void onClick();
    void onTriggerEnter(engine::Collider& other) override;
    void onTriggerExit(engine::Collider& other) override;
};

void registerLevelFinaleTypes();

}  // namespace game
