/*
 * Ends a story level by swapping objects, cameras and controls from play to a closing cutscene
 * and, for the finales built on WinsThroughTimer, calling WonGame after a fixed delay. A finale
 * begins either in start() or in two steps: a trigger handler shows a button, and its click
 * handler makes the switch. The delayed part is asked for by name through invoke or startRoutine,
 * so those strings have to match the op names given in the registration functions at the end. Each
 * script works only through its own object references, which are registered as fields.
 */
#include "game/objectives/level_finale_scripts.h"

#include "engine/anim/animator.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/ui/ui.h"
#include "game/mission/level_timers.h"
#include "game/steps/scene_steps.h"

namespace game {

// ---- button finales, on foot -----------------------------------------------------------

void level7selectionTask::onTriggerEnter(engine::Collider& other) {
    // Colliders without the player tag are ignored. This class has no exit handler, so the button
    // stays up if the player walks out again.
    if (isTagged(other, kPlayerTag)) switchOn(button1);
}

// Does the picture swap at once and leaves the camera change and the win to camAnim. The button
// goes off before the routine's first wait; if it went off later, a second press in between could
// ask for the routine again.
void level7selectionTask::onClickbtn() {
    setAnimatorBool(PlayerAnim, kCarrying, false);
    switchOn(wallPainting);
    switchOff(frameinHand);
    switchOff(button1);
    startRoutine("camAnim");
}

// The two waits add up: with the press at 0 s, the camera changes at 2 s and WonGame runs at 4 s.
// WonGame is called directly because the routine has already done the waiting that invoke does for
// the other finales.
engine::Routine level7selectionTask::camAnim() {
    co_await engine::wait::seconds(kToAnimatedCamera);
    switchOn(Animcamera);
    switchOff(playerCamera);
    co_await engine::wait::seconds(kToWin);
    WonGame();
}

void level2curscene2Manager::onTriggerEnter(engine::Collider& other) {
    if (isTagged(other, kPlayerTag)) switchOn(button);
}

// Replaces the first cutscene and timeline with the second pair and takes the player out together
// with its camera. The win is timed from the press, 16 s later, not from the end of the cutscene,
// so a longer timeline2 needs a longer kWinDelay.
void level2curscene2Manager::onClickBtn() {
    switchOff(PlayerCam);
    switchOff(player);
    switchOn(MainCam);
    switchOff(cutScene1);
    switchOn(cutScene2);
    switchOff(timeline1);
    switchOn(timeline2);
    disableCanvas(joy);
    switchOff(button);
    invoke("WonGame", kWinDelay);
}

void level14FinalTask::onTriggerEnter(engine::Collider& other) {
    if (isTagged(other, kPlayerTag)) switchOn(btn);
}

void level14FinalTask::onClickBtn() {
    // Only the image is disabled here; the button's object stays on, unlike in
    // level2curscene2Manager, which switches the whole object off.
    disableImageOn(btn);
    switchOff(timline1);
    switchOff(player);
    switchOff(PlayerCam);
    switchOn(MainCam);
    disableCanvas(joy);
    switchOn(timeline2);
    invoke("WonGame", kWinDelay);
}

// ---- first-frame finales: the character stays on, only its camera goes ---------------

void level3Task2::start() {
    // The string is the op name registered for cutPlayer, so the two must be renamed together.
    invoke("cutPlayer", kCutDelay);
}

void level3Task2::cutPlayer() {
    switchOff(girl);
    switchOff(boy);
    switchOff(playerCam);
    switchOn(timeline);
    // Counted from the cut, not from the first frame: 3 s + 29 s puts the win 32 s after start().
    // That sum is what has to fit inside the level's countdown.
    invoke("WonGame", kWinDelay);
}

// No button and no lead-in: the first frame makes the whole switch and the win follows 5 s later.
void level10AgainTimeline::start() {
    disableCanvas(joy);
    switchOff(playerCam);
    switchOn(MainCam);
    switchOn(timeline);
    invoke("WonGame", kWinDelay);
}

// Works like level10AgainTimeline but leaves the canvases alone, and wins after 4 s.
void level11FinalCUUUT::start() {
    switchOn(mainCam);
    switchOff(playerCam);
    switchOn(cutScene);
    invoke("WonGame", kWinDelay);
}

// ---- button finales, by car ------------------------------------------------------------

void level12FinalCut::onTriggerEnter(engine::Collider& other) {
    if (isTagged(other, kCarTag)) switchOn(button);
}
// Undoes what entering did, so a player who drives through without pressing is not left with a
// button for a place the car has left.
void level12FinalCut::onTriggerExit(engine::Collider& other) {
    if (isTagged(other, kCarTag)) switchOff(button);
}

// The car and the driving controls' canvas stay as they are.
void level12FinalCut::onClickBtn() {
    switchOn(mainCamera);
    switchOn(Cutscene);
    switchOff(driveCamera);
    // The trigger handlers switch only the button's object on and off, so driving out and in again
    // during the 12 s does not bring the image back.
    disableImageOn(button);
    invoke("WonGame", kWinDelay);
}

void level13FinalCut::onTriggerEnter(engine::Collider& other) {
    if (isTagged(other, kCarTag)) switchOn(button);
}
void level13FinalCut::onTriggerExit(engine::Collider& other) {
    if (isTagged(other, kCarTag)) switchOff(button);
}

// Here the car itself is switched off, along with both its camera and the DriveCan object, so the
// driven car is not seen beside the cutscene. The win comes 10 s after the press.
void level13FinalCut::onClickBtn() {
    disableImageOn(button);
    switchOff(car);
    switchOn(mainCam);
    switchOn(cutsceneNew);
    switchOff(DriveCan);
    switchOff(DriveCam);
    invoke("WonGame", kWinDelay);
}

// The driving controls make way for the button while the car is in the volume.
void level15FinalTask::onTriggerEnter(engine::Collider& other) {
    // The early return guards both switches: anything else entering the volume must not take the
    // driving controls away.
    if (!isTagged(other, kCarTag)) return;
    switchOn(button);
    switchOff(DriveCanvas);
}
// The exact reverse of entering. Both handlers have to change the same two objects, or the driver
// could leave the volume without controls.
void level15FinalTask::onTriggerExit(engine::Collider& other) {
    if (!isTagged(other, kCarTag)) return;
    switchOff(button);
    switchOn(DriveCanvas);
}

// Touches neither the button nor DriveCanvas, so both stay as the last trigger call left them:
// after a press inside the volume the driving controls are still hidden.
void level15FinalTask::onClick() {
    switchOff(driveCam);
    switchOn(MainCam);
    switchOff(Cutscene1);
    switchOn(cutscene2);
}

// ---- registration ----------------------------------------------------------------------

// The finales reached by car.
void registerCarFinales() {
    // This function is not a friend of the car finale classes, so it can register only their
    // public members. A handler made private would need a friend declaration, as level3Task2 has
    // for cutPlayer.
    engine::Registry& r = engine::Registry::get();
    using L12 = level12FinalCut;
    r.add<L12>("level12FinalCut")
        .field("Cutscene", &L12::Cutscene)
        .field("driveCamera", &L12::driveCamera)
        .field("DriveCanvas", &L12::DriveCanvas)
        .field("button", &L12::button)
        .field("mainCamera", &L12::mainCamera)
        .state("temp", &L12::temp)
        .op("onClickBtn", &L12::onClickBtn)
        .op("WonGame", WinsThroughTimer::wonGameOperation());

    using L13 = level13FinalCut;
    r.add<L13>("level13FinalCut")
        .field("button", &L13::button)
        .field("cutsceneNew", &L13::cutsceneNew)
        .field("DriveCan", &L13::DriveCan)
        .field("mainCam", &L13::mainCam)
        .field("DriveCam", &L13::DriveCam)
        .field("car", &L13::car)
        .state("temp", &L13::temp)
        .op("onClickBtn", &L13::onClickBtn)
        .op("WonGame", WinsThroughTimer::wonGameOperation());

    using L15 = level15FinalTask;
    // There is no WonGame op because this class derives from Component, not WinsThroughTimer.
    r.add<L15>("level15FinalTask")
        .field("driveCam", &L15::driveCam)
        .field("DriveCanvas", &L15::DriveCanvas)
        .field("Cutscene1", &L15::Cutscene1)
        .field("cutscene2", &L15::cutscene2)
        .field("button", &L15::button)
        .field("MainCam", &L15::MainCam)
        .op("onClick", &L15::onClick);
}

void registerLevelFinaleTypes() {
    // Registers the car finales too, so callers need only this one function.
    registerCarFinales();
    engine::Registry& r = engine::Registry::get();
    using L7 = level7selectionTask;
    // Both onClickbtn and the private camAnim are ops: the first for the button, the second so
    // that startRoutine can find it by name.
    r.add<L7>("level7selectionTask")
        .field("button1", &L7::button1)
        .field("wallPainting", &L7::wallPainting)
        .field("frameinHand", &L7::frameinHand)
        .field("Animcamera", &L7::Animcamera)
        .field("playerCamera", &L7::playerCamera)
        .field("PlayerAnim", &L7::PlayerAnim)
        .state("temp", &L7::temp)
        .op("onClickbtn", &L7::onClickbtn)
        .op("camAnim", &L7::camAnim)
        .op("WonGame", WinsThroughTimer::wonGameOperation());

    using L2 = level2curscene2Manager;
    r.add<L2>("level2curscene2Manager")
        .field("cutScene1", &L2::cutScene1)
        .field("cutScene2", &L2::cutScene2)
        .field("timeline1", &L2::timeline1)
        .field("timeline2", &L2::timeline2)
        .field("player", &L2::player)
        .field("button", &L2::button)
        .field("controls", &L2::controls)
        .field("MainCam", &L2::MainCam)
        .field("PlayerCam", &L2::PlayerCam)
        .state("temp", &L2::temp)
        .field("joy", &L2::joy)
        .op("onClickBtn", &L2::onClickBtn)
        .op("WonGame", WinsThroughTimer::wonGameOperation());

    using L3 = level3Task2;
    // No click op is needed, since start() sets this finale going. Both of its scheduled calls,
    // cutPlayer and then WonGame, are listed.
    r.add<L3>("level3Task2")
        .field("girl", &L3::girl)
        .field("boy", &L3::boy)
        .field("timeline", &L3::timeline)
        .field("playerCam", &L3::playerCam)
        .state("temp", &L3::temp)
        .op("cutPlayer", &L3::cutPlayer)
        .op("WonGame", WinsThroughTimer::wonGameOperation());

    using L10 = level10AgainTimeline;
    r.add<L10>("level10AgainTimeline")
        .field("playerCam", &L10::playerCam)
        .field("timeline", &L10::timeline)
        .field("controls", &L10::controls)
        .field("MainCam", &L10::MainCam)
        .state("temp", &L10::temp)
        .field("joy", &L10::joy)
        .op("WonGame", WinsThroughTimer::wonGameOperation());

    using L11 = level11FinalCUUUT;
    r.add<L11>("level11FinalCUUUT")
        .field("playerCam", &L11::playerCam)
        .field("cutScene", &L11::cutScene)
        .field("mainCam", &L11::mainCam)
        .state("temp", &L11::temp)
        .op("WonGame", WinsThroughTimer::wonGameOperation());

    using L14 = level14FinalTask;
    r.add<L14>("level14FinalTask")
        .field("btn", &L14::btn)
        .field("timline1", &L14::timline1)
        .field("timeline2", &L14::timeline2)
        .field("player", &L14::player)
        .field("controls", &L14::controls)
        .field("MainCam", &L14::MainCam)
        .field("PlayerCam", &L14::PlayerCam)
        .state("temp", &L14::temp)
        .field("joy", &L14::joy)
        .op("onClickBtn", &L14::onClickBtn)
        .op("WonGame", WinsThroughTimer::wonGameOperation());
}

}  // namespace game
