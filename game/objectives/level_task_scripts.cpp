/*
 * Runs single steps of the story levels, each begun by a trigger volume or a button press. A press
 * swaps props, cameras and controls at once; where a step needs time, it schedules a second
 * operation by name that finishes the job, usually by bringing on the next step's object.
 * CarryStep holds the shared pick-up and put-down logic, and its subclasses only say which objects
 * it works on. State lives in the scene objects themselves, so the order of the switches matters
 * more than any field. Registration at the end binds fields and operation names to the level
 * content.
 */
#include "game/objectives/level_task_scripts.h"

#include <fmt/format.h>

#include "engine/anim/animator.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/require.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/steps/scene_steps.h"

namespace game {

namespace {

// Both names must match the bools in the animators. Putting is raised by balloonsTask::onClick1
// and dropped again by its delay, while Check is only ever raised here.
constexpr const char* kPutting = "Putting";
constexpr const char* kCheck = "Check";

}  // namespace

// ---- carry steps -------------------------------------------------------------------

void CarryStep::carry(bool pickUp) {
    // Both presses come through here and differ only in direction: picking up hides resting() and
    // shows inHand(), putting down does the opposite. The carrying bool takes the same value as
    // pickUp, so pose and prop stay in agreement.
    disableImageOn(buttonOncollision);
    if (pickUp) {
        switchOff(resting());
        switchOn(inHand());
    } else {
        switchOn(resting());
        switchOff(inHand());
    }
    setAnimatorBool(playerAnim, kCarrying, pickUp);
    // The test is on the pointer, not on the reference behind it: null means the step has no
    // ribbons at all. pickingHappyBdayTask returns the address of its own field, so the pointer
    // stays good as long as the step does.
    if (const engine::Ref<engine::Object>* r = ribbons()) switchOn(*r);
    // Scheduled by name, so the string must match the op() registration. The 2 s leave the swapped
    // prop and pose in view before this step's object goes off.
    invoke("finalTask", kNextStepDelay);
}

void CarryStep::onClickButton() {
    carry(true);
}
void CarryStep::onClickButton2() {
    carry(false);
}
void CarryStep::onTriggerEnter(engine::Collider& other) {
    showWhilePlayerInside(buttonOncollision, other, true);
}
void CarryStep::onTriggerExit(engine::Collider& other) {
    showWhilePlayerInside(buttonOncollision, other, false);
}

// The next step's volume comes on and this one, with its button, goes.
void CarryStep::finalTask() {
    switchOn(nextCollider);
    object().setActive(false);
}

// ---- pickandDropObjects --------------------------------------------------------------

void pickandDropObjects::onClick() {
    // Picking up shows cake1 and the tray and hides cake2; onClick2 reverses just those three and
    // the pose. The trails, cube, nextCube and allBtns move the level on and are not put back by
    // this class.
    setAnimatorBool(PlayerAnim, kCarrying, true);
    disableImageOn(wcb);
    switchOff(trail1);
    switchOn(trail2);
    switchOn(cake1);
    switchOn(tray);
    switchOff(cake2);
    switchOff(cube);
    switchOff(allBtns);
    switchOn(nextCube);
    playCut();
}

// Only the view changes: the character stays where it is.
void pickandDropObjects::playCut() {
    // cutScn undoes these four switches in exactly the reverse order, 6.5 s later. A switch added
    // here needs its counterpart there, or the player gets the view back with something still
    // changed.
    switchOn(cutScene2);
    switchOff(Playercamera);
    switchOn(mainCam);
    disableCanvas(joy);
    invoke("cutScn", kCutsceneSeconds);
}

void pickandDropObjects::cutScn() {
    world().log().info("okay");
    // The joystick returns first and the cutscene goes off last, once Playercamera is on again.
    enableCanvas(joy);
    switchOff(mainCam);
    switchOn(Playercamera);
    switchOff(cutScene2);
}

void pickandDropObjects::onClick2() {
    // Starts no cutscene and schedules nothing, so the view and the joystick stay as they are.
    setAnimatorBool(PlayerAnim, kCarrying, false);
    switchOff(cake1);
    switchOn(cake2);
    switchOff(tray);
}

// ---- balloonsTask ---------------------------------------------------------------------

void balloonsTask::onClick1() {
    // Only the picture on this script's own object is hidden; the object itself is not switched
    // off while the 3 s wait runs.
    disableImageOn(&object());
    disableCanvas(joy);
    setAnimatorBool(playerAnim, kPutting, true);
    invoke("delay", kPuttingSeconds);
}

void balloonsTask::delay() {
    // The balloon moves from hand to wall only as the putting pose ends, and the next button
    // appears after that, so the next balloon cannot be started from it during the animation.
    setAnimatorBool(playerAnim, kPutting, false);
    switchOn(BalloonOnWall);
    switchOff(BalloonInHand);
    switchOn(nextballoonBtn);
}

// ---- clothesChanging ------------------------------------------------------------------

void clothesChanging::onClickClothes() {
    // The renderer is looked up afresh on each press and stored before the list is checked. With
    // an empty list the throw leaves rend set, but the material, the animator and both buttons
    // unchanged, so the step does not advance.
    rend = &engine::require<engine::Renderer>(object());
    // Always the first uniform, whatever else the list holds.
    if (teamUniforms.empty())
        throw engine::NullReference(
            fmt::format("{}: \"teamUniforms\" has no first material", describe()));
    // front() on an empty vector is undefined, so the check above has to stay ahead of this call.
    rend->setMaterial(teamUniforms.front());
    setAnimatorBool(player, kCheck, true);
    switchOn(nextBtn);
    switchOff(btn);
}

// ---- cutscene switches ----------------------------------------------------------------

void cutscene2Manager::onTriggerEnter(engine::Collider& other) {
    // Only entering is handled: leaving the volume does not hide the button, and within this class
    // only onClickBtn does.
    if (isTagged(other, kPlayerTag)) switchOn(button);
}

void cutscene2Manager::onClickBtn() {
    // Nothing is scheduled here, so the character, its camera and the joystick pictures stay off
    // until some other script restores them.
    switchOff(PlayerCam);
    switchOff(player);
    switchOn(cutScene2);
    // The joystick is hidden as two separate pictures here, not through its canvas as in the other
    // steps, so whoever brings it back must enable the images.
    disableImage(joy1);
    disableImage(joy2);
    switchOn(mainCam);
    switchOff(button);
    switchOff(dummyGranny);
}

void level3Task::onTriggerEnter(engine::Collider& other) {
    if (isTagged(other, kPlayerTag)) switchOn(taskBtn);
}

// The clothing button and the new camera come on before the volume goes. Switching off the
// script's own object is kept last, and with it the volume that shows taskBtn.
void level3Task::onClick() {
    switchOn(clothBtn);
    switchOn(newCam);
    switchOff(player);
    switchOff(PlayerCam);
    switchOn(MainCam);
    disableCanvas(joy);
    switchOff(taskBtn);
    object().setActive(false);
}

void level4GameManager2::onTriggerEnter(engine::Collider& other) {
    if (isTagged(other, kPlayerTag)) switchOn(carEnterBtn);
}

void level4GameManager2::onClickBtn() {
    switchOff(carEnterBtn);
    // The earlier cutscene goes off before newCutscene comes on, so the two are not left on
    // together.
    switchOff(oldCutScene);
    switchOff(player);
    switchOff(PlayerCam);
    switchOn(mainCam);
    switchOn(newCutscene);
    // The car is put in place at the start of the boarding cutscene, so driveTask 10 s later has
    // only to change the view and the passenger.
    switchOn(Car);
    placeAt(Car, DestCar);
    disableCanvas(joy);
    invoke("driveTask", kBoardingSeconds);
}

// Runs once the boarding time is over. oldMom and sitMom are swapped after the driving view is on;
// player and PlayerCam stay off from the press, since the level goes on in the car.
void level4GameManager2::driveTask() {
    switchOff(mainCam);
    switchOn(driveCam);
    switchOn(DriveCan);
    switchOff(oldMom);
    switchOn(sitMom);
}

void level5TaskonCounter::onTriggerEnter(engine::Collider& other) {
    // Other colliders are turned away before anything is switched. There is no button in between,
    // so for the player entering the volume is itself the start.
    if (!isTagged(other, kPlayerTag)) return;
    switchOn(cutScene);
    switchOn(mainCam);
    switchOff(player);
    switchOff(PlayerCam);
    disableCanvas(joy);
}

// ---- registration ----------------------------------------------------------------------

// breakfastTask and the identical cake step.
template <class T>
void registerCarryStep(const char* name) {
    // Works for types that have breakfastOnTable and breakfastinHand, which the cake step inherits
    // from breakfastTask. CarryStep befriends this template so that it can name the private
    // finalTask.
    engine::Registry::get()
        .add<T>(name)
        .field("breakfastOnTable", &T::breakfastOnTable)
        .field("breakfastinHand", &T::breakfastinHand)
        .field("buttonOncollision", &T::buttonOncollision)
        .field("nextCollider", &T::nextCollider)
        .field("playerAnim", &T::playerAnim)
        .op("onClickButton", &T::onClickButton)
        .op("onClickButton2", &T::onClickButton2)
        .op("finalTask", &T::finalTask);
}

// The carry steps and the two that take a prop from the scene.
void registerCarryTasks() {
    registerCarryStep<breakfastTask>("breakfastTask");
    registerCarryStep<Level11CakepUttingOnTable>("Level11CakepUttingOnTable");

    engine::Registry& r = engine::Registry::get();
    using Happy = pickingHappyBdayTask;
    // Registered by hand because its item fields have other names and it adds ribbns. The
    // operations are CarryStep's own.
    r.add<Happy>("pickingHappyBdayTask")
        .field("happyOnTable", &Happy::happyOnTable)
        .field("happyInhand", &Happy::happyInhand)
        .field("buttonOncollision", &Happy::buttonOncollision)
        .field("nextCollider", &Happy::nextCollider)
        .field("ribbns", &Happy::ribbns)
        .field("playerAnim", &Happy::playerAnim)
        .op("onClickButton", &Happy::onClickButton)
        .op("onClickButton2", &Happy::onClickButton2)
        .op("finalTask", &Happy::finalTask);

    using Drop = pickandDropObjects;
    // playCut is missing from the operations because onClick calls it directly; cutScn has to be
    // listed because it is scheduled by name.
    r.add<Drop>("pickandDropObjects")
        .field("PlayerAnim", &Drop::PlayerAnim)
        .field("allBtns", &Drop::allBtns)
        .field("cake1", &Drop::cake1)
        .field("cake2", &Drop::cake2)
        .field("tray", &Drop::tray)
        .field("Playercamera", &Drop::Playercamera)
        .field("controls", &Drop::controls)
        .field("cutScene2", &Drop::cutScene2)
        .field("cube", &Drop::cube)
        .field("mainCam", &Drop::mainCam)
        .field("nextCube", &Drop::nextCube)
        .field("wcb", &Drop::wcb)
        .field("trail1", &Drop::trail1)
        .field("trail2", &Drop::trail2)
        .field("joy", &Drop::joy)
        .op("onClick", &Drop::onClick)
        .op("onClick2", &Drop::onClick2)
        .op("cutScn", &Drop::cutScn);

    using Balloon = balloonsTask;
    r.add<Balloon>("balloonsTask")
        .field("BalloonOnWall", &Balloon::BalloonOnWall)
        .field("BalloonInHand", &Balloon::BalloonInHand)
        .field("nextballoonBtn", &Balloon::nextballoonBtn)
        .field("controls", &Balloon::controls)
        .field("joy", &Balloon::joy)
        .field("playerAnim", &Balloon::playerAnim)
        .op("onClick1", &Balloon::onClick1)
        .op("delay", &Balloon::delay);
}

void registerLevelTaskTypes() {
    // The carry, cake and balloon steps are registered in their own function because their classes
    // befriend that one for their private operations.
    registerCarryTasks();
    engine::Registry& r = engine::Registry::get();
    using Clothes = clothesChanging;
    // rend goes in through state() rather than field(): onClickClothes fills it in on the press.
    r.add<Clothes>("clothesChanging")
        .field("btn", &Clothes::btn)
        .state("temp", &Clothes::temp)
        .field("player", &Clothes::player)
        .state("rend", &Clothes::rend)
        .field("nextBtn", &Clothes::nextBtn)
        .field("teamUniforms", &Clothes::teamUniforms)
        .op("onClickClothes", &Clothes::onClickClothes);

    using Cut2 = cutscene2Manager;
    r.add<Cut2>("cutscene2Manager")
        .field("cutScene2", &Cut2::cutScene2)
        .field("player", &Cut2::player)
        .field("dummyGranny", &Cut2::dummyGranny)
        .field("button", &Cut2::button)
        .field("controls", &Cut2::controls)
        .field("mainCam", &Cut2::mainCam)
        .field("PlayerCam", &Cut2::PlayerCam)
        .field("joy1", &Cut2::joy1)
        .field("joy2", &Cut2::joy2)
        .op("onClickBtn", &Cut2::onClickBtn);

    using L3 = level3Task;
    r.add<L3>("level3Task")
        .field("player", &L3::player)
        .field("control", &L3::control)
        .field("newCam", &L3::newCam)
        .field("clothBtn", &L3::clothBtn)
        .field("taskBtn", &L3::taskBtn)
        .field("MainCam", &L3::MainCam)
        .field("PlayerCam", &L3::PlayerCam)
        .field("joy", &L3::joy)
        .state("temp", &L3::temp)
        .op("onClick", &L3::onClick);

    using L4 = level4GameManager2;
    // onClickBtn is the button's entry and driveTask the scheduled one; driveTask is private, and
    // this function reaches it as a friend of the class.
    r.add<L4>("level4GameManager2")
        .field("Car", &L4::Car)
        .field("DestCar", &L4::DestCar)
        .field("carEnterBtn", &L4::carEnterBtn)
        .field("oldCutScene", &L4::oldCutScene)
        .field("newCutscene", &L4::newCutscene)
        .field("DriveCan", &L4::DriveCan)
        .field("player", &L4::player)
        .field("controls", &L4::controls)
        .field("sitMom", &L4::sitMom)
        .field("driveCam", &L4::driveCam)
        .field("oldMom", &L4::oldMom)
        .field("mainCam", &L4::mainCam)
        .field("PlayerCam", &L4::PlayerCam)
        .field("joy", &L4::joy)
        .op("onClickBtn", &L4::onClickBtn)
        .op("driveTask", &L4::driveTask);

    using L5 = level5TaskonCounter;
    // Has no operations: its one way in is the onTriggerEnter override, and it schedules nothing.
    r.add<L5>("level5TaskonCounter")
        .field("player", &L5::player)
        .field("cutScene", &L5::cutScene)
        .field("mainCam", &L5::mainCam)
        .field("controls", &L5::controls)
        .field("PlayerCam", &L5::PlayerCam)
        .field("joy", &L5::joy);
}

}  // namespace game
