/*
 * Hands each story level over from its opening to the player by switching objects, cameras and
 * controls in a fixed order. A timed script schedules one operation by name in TimedStart::start,
 * and that operation does the switching when the delay is over. level14StartingTask and
 * level3OnStart switch straight from start(), while level6StartingTask1 sets up the car view there
 * and schedules its second half itself. The scripts work only on the references registered as
 * fields at the bottom. Those registrations also bind the operation names, so they have to be made
 * before a script schedules a call.
 */
#include "game/objectives/level_start_scripts.h"

#include "engine/anim/animator.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/require.h"
#include "engine/ui/ui.h"
#include "game/player/motion.h"
#include "game/steps/scene_steps.h"

namespace game {

namespace {

// The bus and its wheels carry their motion components switched off until
// the bus leaves.
template <class C>
void enableOn(const engine::Ref<engine::Object>& o) {
    engine::require<C>(*o).setEnabled(true);
}

// Each hand-back lists its steps in its own order: the scenes were built
// against these orders (which camera is live on the frame the character
// appears, whether the cutscene is cut before or after the view changes).
// The two orders most levels share are written once here.

// The usual order on foot: controls, the character at its start, its
// camera, then the level's camera off.
void handBackOnFoot(const OnFootHandBack& s, const engine::Ref<engine::Object>& levelCamera) {
    enableCanvas(s.joy);
    // The character is already at Destination when it comes on in the next step.
    placeAt(s.player, s.Destination);
    switchOn(s.player);
    switchOn(s.PlayerCam);
    // The level's camera goes off only after PlayerCam is on, so the sequence has no point at
    // which both have been switched off.
    switchOff(levelCamera);
}

// In the car: the car at its start, the driving view and controls, then
// the level's camera and the cutscene off.
struct CarHandBack {
    // The members refer to the caller's own fields, so a CarHandBack is good only for the call it
    // is built for and must not be stored. All six have the same type: two swapped entries in a
    // brace list still compile, so callers have to keep this order.
    const engine::Ref<engine::Object>& car;
    const engine::Ref<engine::Object>& start;
    const engine::Ref<engine::Object>& driveCamera;
    const engine::Ref<engine::Object>& driveCanvas;
    const engine::Ref<engine::Object>& levelCamera;
    const engine::Ref<engine::Object>& cutscene;
};

void handBackInCar(const CarHandBack& s) {
    switchOn(s.car);
    // Unlike the character on foot, the car is moved after it comes on.
    placeAt(s.car, s.start);
    switchOn(s.driveCamera);
    switchOn(s.driveCanvas);
    switchOff(s.levelCamera);
    switchOff(s.cutscene);
}

}  // namespace

void TimedStart::start() {
    // The name must be one registered with op() for the same type. level10StartingTask passes
    // "startTask" and 9, so its startTask runs 9 s after start(). op_ is a bare pointer that is
    // not copied here; the derived classes pass string literals, which last as long as the
    // program.
    invoke(op_, delay_);
}

void level10StartingTask::startTask() {
    // *this converts to the OnFootHandBack base, which brings joy, player, Destination and
    // PlayerCam. The level's camera is passed separately because each class declares its own, and
    // level5TaskManager even names it differently.
    handBackOnFoot(*this, MainCam);
    switchOff(cutScene);
}

void level13StartingTask::busGoing() {
    enableOn<Movet>(bus);
    enableOn<Rotationn>(tyre1);
    enableOn<Rotationn>(tyre2);
    // The second wait counts from this call, not from the level's start: the bus sets off at 5 s
    // and Home runs at 5 + 14 = 19 s.
    invoke("Home", kHomeDelay);
}

void level13StartingTask::Home() {
    handBackInCar({Car, DestCar, driveCam, DriveCAnvas, MainCam, Cutscene});
}

void level14StartingTask::start() {
    handBackOnFoot(*this, MainCam);
}

void level15startingTask::startTask() {
    // MAinCam fills the levelCamera slot and Timeline the cutscene slot, so the timeline is cut
    // last, after the driving view is on.
    handBackInCar({Car, DestCar, driveCam, DriveCanvas, MAinCam, Timeline});
}

void level3OnStart::start() {
    // Written out because the character is placed before the joystick comes up, the reverse of
    // handBackOnFoot.
    placeAt(player, Destination);
    enableCanvas(joy);
    switchOn(player);
    switchOn(PlayerCam);
    switchOff(MainCam);
}

void level4Manager1::activePlayer() {
    enableCanvas(joy);
    // The cutscene is cut before the character appears and the view changes; in level 10 it is cut
    // after both.
    switchOff(timeLine);
    placeAt(player, Destination);
    switchOn(player);
    switchOn(PlayerCam);
    switchOff(MainCam);
}

void level5TaskManager::sceneStart() {
    // Here the cut comes first of all, and the joystick waits until the character and its camera
    // are on.
    switchOff(cutScene);
    placeAt(player, Destination);
    switchOn(player);
    switchOn(PlayerCam);
    enableCanvas(joy);
    switchOff(MainCamera);
}

void level6StartingTask1::start() {
    // First of two stages: the car view is set up at once and DriveStart follows 5 s later. player
    // and PlayerCam are left as they are until then.
    switchOn(driveCam);
    switchOff(mainCam);
    switchOn(Car);
    placeAt(Car, DestCar);
    invoke("DriveStart", kDelay);
}

void level6StartingTask1::DriveStart() {
    // The car and driveCam are already on from start(), so only the swap to the double and the
    // driving controls remain.
    switchOn(dummyPalyer);
    switchOff(player);
    switchOff(PlayerCam);
    switchOn(driveControls);
}

void level7StartingTask::gameStart() {
    enableCanvas(joy);
    switchOn(player);
    placeAt(player, Destination);
    switchOn(PlayerCam);
    switchOff(MainCam);
    // The carrying pose and the frame in the hand belong together: setting one without the other
    // would leave the arms and the prop out of step.
    setAnimatorBool(PlayerAnim, kCarrying, true);
    switchOn(frameinHand);
    switchOn(granny);
    switchOff(cutScene);
    switchOn(cube1);
}

void level89Startingtask::taskStart() {
    handBackOnFoot(*this, MainCam);
    switchOff(cutScene);
}

void level9StartingTask::startTask() {
    handBackOnFoot(*this, MainCam);
    switchOn(boy);
    switchOn(girl);
    switchOff(cutScene);
}

namespace {

// The two that hand over on the first frame: no operation of their own.
void registerStartsAtOnce() {
    // Can stay in the unnamed namespace because it names only public members.
    engine::Registry& r = engine::Registry::get();
    using T14 = level14StartingTask;
    // Destination, player, PlayerCam and joy are inherited, so &T14::player is a pointer to a
    // member of OnFootHandBack. field() has to accept members of a base class.
    r.add<T14>("level14StartingTask")
        .field("Destination", &T14::Destination)
        .field("controls", &T14::controls)
        .field("player", &T14::player)
        .field("MainCam", &T14::MainCam)
        .field("PlayerCam", &T14::PlayerCam)
        .field("joy", &T14::joy);

    using T3 = level3OnStart;
    r.add<T3>("level3OnStart")
        .field("joy", &T3::joy)
        .field("player", &T3::player)
        .field("Destination", &T3::Destination)
        .field("controls", &T3::controls)
        .field("MainCam", &T3::MainCam)
        .field("PlayerCam", &T3::PlayerCam);
}

}  // namespace

// The three that hand the level over in the car.
void registerStartsInCar() {
    // Needs to be outside the unnamed namespace: the classes befriend game::registerStartsInCar,
    // and a function of that name in the unnamed namespace would be a different one, without
    // access to the private operations.
    engine::Registry& r = engine::Registry::get();
    using T13 = level13StartingTask;
    // busGoing is scheduled by TimedStart and Home by busGoing, both by these strings. Renaming
    // one means changing the string at its invoke as well.
    r.add<T13>("level13StartingTask")
        .field("Car", &T13::Car)
        .field("DestCar", &T13::DestCar)
        .field("driveCam", &T13::driveCam)
        .field("DriveCAnvas", &T13::DriveCAnvas)
        .field("Cutscene", &T13::Cutscene)
        .field("bus", &T13::bus)
        .field("tyre1", &T13::tyre1)
        .field("tyre2", &T13::tyre2)
        .field("MainCam", &T13::MainCam)
        .op("busGoing", &T13::busGoing)
        .op("Home", &T13::Home);

    using T15 = level15startingTask;
    r.add<T15>("level15startingTask")
        .field("Car", &T15::Car)
        .field("DestCar", &T15::DestCar)
        .field("driveCam", &T15::driveCam)
        .field("DriveCanvas", &T15::DriveCanvas)
        .field("Timeline", &T15::Timeline)
        .field("MAinCam", &T15::MAinCam)
        .op("startTask", &T15::startTask);

    using T6 = level6StartingTask1;
    r.add<T6>("level6StartingTask1")
        .field("Car", &T6::Car)
        .field("DestCar", &T6::DestCar)
        .field("driveControls", &T6::driveControls)
        .field("driveCam", &T6::driveCam)
        .field("mainCam", &T6::mainCam)
        .field("dummyPalyer", &T6::dummyPalyer)
        .field("player", &T6::player)
        .field("PlayerCam", &T6::PlayerCam)
        .op("DriveStart", &T6::DriveStart);
}

void registerLevelStartTypes() {
    // The single entry point for all eleven start scripts: two from the first call, three from the
    // second and six below, which befriend this function for their private operations.
    registerStartsAtOnce();
    registerStartsInCar();
    engine::Registry& r = engine::Registry::get();
    using T10 = level10StartingTask;
    r.add<T10>("level10StartingTask")
        .field("controls", &T10::controls)
        .field("player", &T10::player)
        .field("Destination", &T10::Destination)
        .field("cutScene", &T10::cutScene)
        .field("MainCam", &T10::MainCam)
        .field("PlayerCam", &T10::PlayerCam)
        .field("joy", &T10::joy)
        .op("startTask", &T10::startTask);

    using T4 = level4Manager1;
    r.add<T4>("level4Manager1")
        .field("player", &T4::player)
        .field("Destination", &T4::Destination)
        .field("MainCam", &T4::MainCam)
        .field("PlayerCam", &T4::PlayerCam)
        .field("joy", &T4::joy)
        .field("timeLine", &T4::timeLine)
        .field("controls", &T4::controls)
        .op("activePlayer", &T4::activePlayer);

    using T5 = level5TaskManager;
    r.add<T5>("level5TaskManager")
        .field("player", &T5::player)
        .field("controls", &T5::controls)
        .field("Destination", &T5::Destination)
        .field("cutScene", &T5::cutScene)
        .field("MainCamera", &T5::MainCamera)
        .field("PlayerCam", &T5::PlayerCam)
        .field("joy", &T5::joy)
        .op("sceneStart", &T5::sceneStart);

    using T7 = level7StartingTask;
    r.add<T7>("level7StartingTask")
        .field("player", &T7::player)
        .field("granny", &T7::granny)
        .field("Destination", &T7::Destination)
        .field("cube1", &T7::cube1)
        .field("controlss", &T7::controlss)
        .field("MainCam", &T7::MainCam)
        .field("frameinHand", &T7::frameinHand)
        .field("cutScene", &T7::cutScene)
        .field("PlayerCam", &T7::PlayerCam)
        .field("PlayerAnim", &T7::PlayerAnim)
        .field("joy", &T7::joy)
        .op("gameStart", &T7::gameStart);

    using T89 = level89Startingtask;
    r.add<T89>("level89Startingtask")
        .field("controls", &T89::controls)
        .field("player", &T89::player)
        .field("Destination", &T89::Destination)
        .field("cutScene", &T89::cutScene)
        .field("MainCam", &T89::MainCam)
        .field("PlayerCam", &T89::PlayerCam)
        .field("joy", &T89::joy)
        .op("taskStart", &T89::taskStart);

    using T9 = level9StartingTask;
    // startTask is also an operation of levels 10 and 15; each registration binds the name to its
    // own type's method.
    r.add<T9>("level9StartingTask")
        .field("joy", &T9::joy)
        .field("controls", &T9::controls)
        .field("player", &T9::player)
        .field("Destination", &T9::Destination)
        .field("cutScene", &T9::cutScene)
        .field("boy", &T9::boy)
        .field("girl", &T9::girl)
        .field("MainCam", &T9::MainCam)
        .field("PlayerCam", &T9::PlayerCam)
        .op("startTask", &T9::startTask);
}

}  // namespace game
