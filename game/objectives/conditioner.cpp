#include "game/objectives/conditioner.h"

#include <algorithm>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/animator.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/require.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/ui/ui.h"
#include "game/mission/game_manager.h"
#include "game/objectives/zone_buttons.h"

namespace game {

namespace {

// Volume names this component reacts to itself; every other name is the
// action button's business.
constexpr const char* kCube = "Cube";  // hides the button on leaving, never shows it
constexpr const char* kCustomize = "Customize";
constexpr const char* kWaterPlane = "waterPlane";
constexpr const char* kTriggerTag = "Trigger";

engine::Object& parentOf(engine::Object& o) {
    engine::Object* p = o.parent();
    if (!p) engine::throwMissing(o, "parent");
    return *p;
}

// Normalised linear interpolation along the shorter arc.
glm::quat nlerp(const glm::quat& from, glm::quat to, float t) {
    if (glm::dot(from, to) < 0) to = -to;
    return glm::normalize(glm::quat(from.w + (to.w - from.w) * t, from.x + (to.x - from.x) * t,
                                    from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t));
}

}  // namespace

void Conditioner::onTriggerEnter(engine::Collider& other) {
    engine::Object& volume = other.object();
    if (volume.name() != kCube && volume.compareTag(kTriggerTag))
        GameManager::instance->ActionBtn->setActive(true);

    if (volume.name() == kCustomize) {
        GameManager& gm = *GameManager::instance;
        gm.levelPath({4, 0}).setActive(true);
        gm.playerCam->setActive(false);
        // The pad would steer the player out of the dressing spot.
        engine::require<engine::Image>(parentOf(*gm.playerCnt)).setEnabled(false);
        engine::require<engine::Image>(*gm.playerCnt).setEnabled(false);
        Customize_camPos = &gm.levelPath({2, 0});
    } else if (volume.name() == kWaterPlane) {
        engine::require<engine::Animator>(object()).setTrigger("waterTred");
        // Nothing cancels it: a drowned player fails even after a win.
        invoke("GameOverFun", kDrownSeconds);
    }

    colObj = &other;
}

void Conditioner::onTriggerStay(engine::Collider& other) {
    if (other.object().name() != kCustomize) return;
    engine::Object& camera = GameManager::instance->levelPath({1});
    camera.setActive(true);

    // Runs every physics step, so the step time is the fixed step: the camera
    // covers the same share of the remaining way per step whatever the frame
    // rate, and reaches the target only in the limit.
    const engine::Transform& target = Customize_camPos->transform();
    engine::Transform& cam = camera.transform();
    const float t = std::clamp(world().time().deltaTime * kCameraGlideRate, 0.0f, 1.0f);
    const glm::vec3 position = cam.position();
    cam.setPositionAndRotation(position + (target.position() - position) * t,
                               nlerp(cam.rotation(), target.rotation(), t));
}

void Conditioner::onTriggerExit(engine::Collider& other) {
    engine::Object& volume = other.object();
    if (volume.name() == kCube || volume.compareTag(kTriggerTag))
        GameManager::instance->ActionBtn->setActive(false);
    colObj = nullptr;
}

void Conditioner::GameOverFun() {
    GameManager::instance->failLevel(LevelEnd::Water);
}

void registerObjectiveTypes() {
    auto& registry = engine::Registry::get();
    registry.add<Conditioner>("Conditioner")
        .field("Bags", &Conditioner::Bags)
        .field("Trays", &Conditioner::Trays)
        .field("clothes", &Conditioner::clothes)
        .field("Foods", &Conditioner::Foods)
        .field("ShopingBag", &Conditioner::ShopingBag)
        .field("Water_Pot", &Conditioner::Water_Pot)
        .state("colObj", &Conditioner::colObj)
        .state("bagPlaced", &Conditioner::bagPlaced)
        .state("TrayPlaced", &Conditioner::TrayPlaced)
        .state("FoodPlaced", &Conditioner::FoodPlaced)
        .state("Customize_camPos", &Conditioner::Customize_camPos)
        .op("GameOverFun", &Conditioner::GameOverFun);
    registry.add<CakeManager>("CakeManager").field("cakeBtns", &CakeManager::cakeBtns);
    registry.add<balloonsCollider>("balloonsCollider").field("btn", &balloonsCollider::btn);
}

}  // namespace game
