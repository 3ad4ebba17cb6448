#include "game/objectives/car_objectives.h"

#include <initializer_list>
#include <string>

#include <fmt/format.h>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/vehicle.h"
#include "engine/ui/ui.h"
#include "game/cutscenes/timeline_controller.h"
#include "game/mission/game_manager.h"

namespace game {

namespace {

constexpr float kSinkingSeconds = 3;
constexpr const char* kLunchBrief = "Now get back to your kids and enjoy Lunch with them.";

[[noreturn]] void missing(std::string what) { throw engine::NullReference(std::move(what)); }

template <class C>
C& componentOn(const engine::Object& o, const char* typeName) {
    C* c = o.getComponent<C>();
    if (!c) missing(fmt::format("{} has no {}", o.path(), typeName));
    return *c;
}

// The object at child indices `path` inside the current level's node.
engine::Object& levelPath(std::initializer_list<int> path) {
    const GameManager& gm = *GameManager::instance;
    engine::Object* o = gm.levels->child(gm.currentLevel);
    std::string walked = fmt::format("#{}", gm.currentLevel);
    if (!o) missing(fmt::format("{} has no level node {}", gm.levels->path(), walked));
    for (int index : path) {
        engine::Object* next = o->child(index);
        walked += fmt::format("/#{}", index);
        if (!next) missing(fmt::format("{} has no object at {}", gm.levels->path(), walked));
        o = next;
    }
    return *o;
}

void playCutscene(Cutscene moment) {
    auto& controller = componentOn<TimelineController>(*GameManager::instance->ActionBtn, "TimelineController");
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
    auto takeControl = [this] { componentOn<engine::Vehicle>(object(), "Vehicle").setPlayerControl(false); };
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
        if (level == 6) levelPath({4}).setActive(false);
        else if (level == 7) levelPath({3}).setActive(false);
        volume.setActive(false);
    } else if (name == "waterPlane") {
        // The camera stays where it is and watches the car go under.
        componentOn<engine::FollowCamera>(*GameManager::instance->CarCam, "FollowCamera").setTarget(nullptr);
        invoke("GameOverFun", kSinkingSeconds);
    }
}

void CarConditioner::GameOverFun() {
    GameManager::instance->GameOver();
    // Later contacts with the water must not fail the level again.
    world().destroy(this);
}

// ---- Check -----------------------------------------------------------------------------

void Check::onTriggerEnter(engine::Collider& other) {
    // By name, not tag: only the family car itself closes the drive.
    if (other.object().name() != "Car") return;
    levelPath({3}).setActive(false);
    levelPath({2, 2}).setActive(true);
    GameManager::instance->MissionBrief->setText(kLunchBrief);
    world().destroy(&object());
}

void registerCarObjectiveTypes() {
    engine::Registry& r = engine::Registry::get();
    r.add<CarConditioner>("CarConditioner").op("GameOverFun", &CarConditioner::GameOverFun);
    r.add<Check>("Check");
}

}  // namespace game
