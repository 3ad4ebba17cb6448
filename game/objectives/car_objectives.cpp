#include "game/objectives/car_objectives.h"

#include <initializer_list>
#include <string>

#include "engine/anim/animator.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/require.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/vehicle.h"
#include "engine/ui/ui.h"
#include "game/cutscenes/timeline_controller.h"
#include "game/mission/game_manager.h"
#include "game/mission/level_timers.h"
#include "game/progress/saved_progress.h"
#include "game/steps/scene_steps.h"

namespace game {

namespace {

constexpr float kSinkingSeconds = 3;
// From the stop button to the win: the closing cutscene's length.
constexpr float kStopCutsceneSeconds = 15;
constexpr float kParkingSeconds = 2;
constexpr float kStandInSeconds = 4;
constexpr const char* kLunchBrief = "Now get back to your kids and enjoy Lunch with them.";

void playCutscene(Cutscene moment) {
    auto& controller = engine::require<TimelineController>(*GameManager::instance->ActionBtn);
    controller.Cutscene = moment;
    controller.Play();
}

}  // namespace

// ---- CarConditioner ----------------------------------------------------------------

void CarConditioner::onTriggerEnter(engine::Collider& other) {
    engine::Object& volume = other.object();
    const std::string& name = volume.name();
    // Each volume hides itself, so it fires once; the water is left in place
    // but this component is gone shortly after.
    auto takeControl = [this] {
        engine::require<engine::Vehicle>(object()).setPlayerControl(false);
    };
    if (name == "Park") {
        takeControl();
        volume.setActive(false);
        playCutscene(Cutscene::ParkEnter);
    }
    if (name == "ParkHome") {
        takeControl();
        volume.setActive(false);
        playCutscene(Cutscene::Kids_Return);
    } else if (name == "Stop") {
        takeControl();
        // The car direction indicator of the two shopping drives.
        const int level = GameManager::instance->currentLevel;
        if (level == 6)
            GameManager::instance->levelPath({4}).setActive(false);
        else if (level == 7)
            GameManager::instance->levelPath({3}).setActive(false);
        volume.setActive(false);
    } else if (name == "waterPlane") {
        // The camera stays where it is and watches the car go under.
        engine::require<engine::FollowCamera>(*GameManager::instance->CarCam).setTarget(nullptr);
        invoke("GameOverFun", kSinkingSeconds);
    }
}

void CarConditioner::GameOverFun() {
    GameManager::instance->failLevel(LevelEnd::Water);
    // Later contacts with the water must not fail the level again.
    world().destroy(this);
}

// ---- Check -----------------------------------------------------------------------------

void Check::onTriggerEnter(engine::Collider& other) {
    // By name, not tag: only the family car itself closes the drive.
    if (other.object().name() != "Car") return;
    GameManager::instance->levelPath({3}).setActive(false);
    GameManager::instance->levelPath({2, 2}).setActive(true);
    GameManager::instance->MissionBrief->setText(kLunchBrief);
    world().destroy(&object());
}

// ---- CarStop -----------------------------------------------------------------------

void CarStop::onTriggerEnter(engine::Collider& other) {
    onTriggerStay(other);
}

void CarStop::onTriggerStay(engine::Collider& other) {
    // Shown again on every step the car is inside; leaving does not hide it.
    if (other.object().compareTag(kCarTag)) button->setActive(true);
}

void CarStop::onClickBtn() {
    // The button stays where it is, just no longer drawn.
    engine::require<engine::Image>(*button).setEnabled(false);
    mainCam->setActive(true);
    driveCam->setActive(false);
    newCutScene->setActive(true);
    oldcutScene->setActive(false);
    invoke("WonGame", kStopCutsceneSeconds);
}

// ---- carParkingAfterShoping --------------------------------------------------------

void carParkingAfterShoping::onTriggerEnter(engine::Collider& other) {
    // Every entry schedules the swap again; repeating it changes nothing.
    if (other.object().compareTag(kCarTag)) invoke("sceneAction", kParkingSeconds);
}

void carParkingAfterShoping::sceneAction() {
    carControls->setActive(false);
    drive_cam->setActive(false);
    oldScene->setActive(false);
    car1->setActive(false);
    car2->setActive(true);
    driveCam->setActive(false);
    mainCam->setActive(true);
    newScene->setActive(true);
}

// ---- carDisable --------------------------------------------------------------------

void carDisable::start() {
    invoke("ends", kStandInSeconds);
}

void carDisable::ends() {
    car->setActive(true);
    object().setActive(false);
}

// ---- Water_FailedPanel -------------------------------------------------------------

void Water_FailedPanel::onTriggerEnter(engine::Collider& other) {
    // The second test looks at the zone itself, not at what entered: a zone
    // tagged "Player" fires for anything.
    if (!other.object().compareTag(kCarTag) && !object().compareTag("Player")) return;
    FailedPanel->setActive(true);
    engine::require<engine::BoxCollider>(object()).setEnabled(false);
    reportLevelOutcome(world(), SavedProgress::of(world()).storedLevelSelected(), LevelEnd::Water);
}

// ---- FollowToBus -------------------------------------------------------------------

void FollowToBus::start() {
    if (!ways)
        world().log().errorf("{}: \"ways\" is no object; the walker stands still", describe());
    if (index < 0)
        world().log().errorf(
            "{}: \"index\" is {}, expected a waypoint number from 0; the walker stands still",
            describe(), index);
}

void FollowToBus::update() {
    if (!ways || index < 0 || index >= ways->childCount()) return;
    const glm::vec3 goal = ways->child(index)->transform().position();
    engine::Transform& me = object().transform();
    me.setPosition(engine::moveTowards(me.position(), goal, world().time().deltaTime));
    me.lookAt(goal);
}

void FollowToBus::onTriggerEnter(engine::Collider& other) {
    if (!other.object().compareTag("Way")) return;
    ++index;
    // The volume counts once.
    other.setEnabled(false);
    if (index == (ways ? ways->childCount() : 0))
        engine::require<engine::Animator>(object()).setBool("Idle", true);
}

void registerCarObjectiveTypes() {
    engine::Registry& r = engine::Registry::get();
    r.add<CarConditioner>("CarConditioner").op("GameOverFun", &CarConditioner::GameOverFun);
    r.add<Check>("Check");
    r.add<CarStop>("CarStop")
        .field("button", &CarStop::button)
        .field("oldcutScene", &CarStop::oldcutScene)
        .field("newCutScene", &CarStop::newCutScene)
        .field("driveCam", &CarStop::driveCam)
        .field("mainCam", &CarStop::mainCam)
        .state("temp", &CarStop::temp)
        .op("onClickBtn", &CarStop::onClickBtn)
        .op("WonGame", WinsThroughTimer::wonGameOperation());
    r.add<carParkingAfterShoping>("carParkingAfterShoping")
        .field("carControls", &carParkingAfterShoping::carControls)
        .field("car1", &carParkingAfterShoping::car1)
        .field("car2", &carParkingAfterShoping::car2)
        .field("oldScene", &carParkingAfterShoping::oldScene)
        .field("newScene", &carParkingAfterShoping::newScene)
        .field("drive_cam", &carParkingAfterShoping::drive_cam)
        .field("driveCam", &carParkingAfterShoping::driveCam)
        .field("mainCam", &carParkingAfterShoping::mainCam)
        .op("sceneAction", &carParkingAfterShoping::sceneAction);
    r.add<carDisable>("carDisable").field("car", &carDisable::car).op("ends", &carDisable::ends);
    r.add<Water_FailedPanel>("Water_FailedPanel")
        .field("FailedPanel", &Water_FailedPanel::FailedPanel);
    r.add<FollowToBus>("FollowToBus")
        .field("ways", &FollowToBus::ways)
        .state("index", &FollowToBus::index);
}

}  // namespace game
