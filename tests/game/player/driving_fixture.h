#pragma once
// The small gameplay scene of the mission tests, made drivable: the player
// with its body, capsule, the shipped player animator and DriveVehical; the
// family car with a handle volume, seat, door, door camera, a Vehicle and
// CarConditioner; the drive button and GameControl; a following car camera.
// Gravity is off and the car has no solid collider, so nothing moves unless
// a test or the boarding sequence moves it, and the car's speed is whatever
// the test gives its body.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "../mission/gameplay_fixture.h"
#include "engine/anim/animator.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/vehicle.h"
#include "game/player/car_components.h"
#include "game/player/drive_vehical.h"
#include "game/player/game_control.h"

namespace drivingtest {

using json = nlohmann::json;

// A shipped animator controller, inline, so that the tests pace the boarding
// with the clip lengths the game ships.
inline json shippedController(const std::string& file) {
    std::ifstream in(std::string(FAMILYDAY_CONTENT_DIR) + "/animators/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str(), nullptr, true, /*ignore_comments=*/true);
}

inline json& objectNamed(json& scene, const std::string& name) {
    for (auto& o : scene["objects"])
        if (o.value("name", "") == name) return o;
    throw std::runtime_error("test scene has no root object " + name);
}

inline json trigger(const char* name, const char* tag = "Untagged") {
    return {{"name", name},
            {"tag", tag},
            {"components",
             json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {1, 1, 1}}}})}};
}

inline json drivableScene() {
    json scene = missiontest::gameplayScene();
    json& player = objectNamed(scene, "Player");
    player["components"] = json::array({
        {{"type", "Conditioner"}},
        {{"type", "CapsuleCollider"}, {"radius", 0.35}, {"height", 1.8}, {"center", {0, 0.9, 0}}},
        {{"type", "Rigidbody"}, {"mass", 70}},
        {{"type", "Animator"}, {"controller", shippedController("player.json")}},
        {{"type", "DriveVehical"}},
    });
    json& car = objectNamed(scene, "Car");
    car["position"] = {4, 0, -6};
    car["rotation"] = {0, 180, 0};
    car["components"] = json::array({
        {{"type", "CarComponents"},
         {"handleTrigger", "./Handle"},
         {"sitPoint", "./Seat"},
         {"door", "./Door"},
         {"CamAnim", "./DoorCam"},
         {"Kids", "./Kids"}},
        // A trigger, not a solid: the body stays out of the simulation.
        {{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {1.9, 1.5, 4.4}}},
        {{"type", "Rigidbody"}, {"mass", 1300}},
        {{"type", "Vehicle"}},
        {{"type", "CarConditioner"}},
    });
    json handle = trigger("Handle", "HandleTrigger");
    handle["position"] = {-1.2, 0, 0.4};
    handle["rotation"] = {0, 90, 0};
    car["children"] = json::array({
        handle,
        {{"name", "Seat"}, {"position", {-0.4, 0.5, 0.2}}},
        {{"name", "Door"}, {"position", {-0.95, 0.6, 0.9}}},
        {{"name", "DoorCam"},
         {"active", false},
         {"components", json::array({{{"type", "Animator"},
                                      {"controller", shippedController("car_cam.json")}}})}},
        {{"name", "Kids"}, {"active", false}},
    });
    objectNamed(scene, "CarCam")["components"] =
        json::array({{{"type", "FollowCamera"}, {"target", "/Car"}}});
    json& canvas = objectNamed(scene, "Canvas");
    canvas["children"].push_back(
        {{"name", "DriveBtn"},
         {"active", false},
         {"components",
          json::array({{{"type", "Image"}},
                       {{"type", "Button"},
                        {"onClick", json::array({{{"target", "/GameControl"},
                                                  {"call", "GameControl.GetInVehicle"}},
                                                 {{"target", "/GameControl"},
                                                  {"call", "GameControl.GetOutVehicle"}}})}}})}});
    scene["objects"].push_back(
        {{"name", "GameControl"},
         {"components",
          json::array({{{"type", "GameControl"}, {"getInVehicle", "/Canvas/DriveBtn"}}})}});
    // A handle volume on a root object without CarComponents, and a plain volume.
    json stray = trigger("StrayHandle", "HandleTrigger");
    stray["position"] = {-30, 0, -30};
    scene["objects"].push_back(stray);
    json bush = trigger("Bush");
    bush["position"] = {-40, 0, -40};
    scene["objects"].push_back(bush);
    return scene;
}

class DrivingTest : public missiontest::GamePlayTest {
protected:
    static constexpr float kDt = 0.0625f;  // exact in binary, like the mission fixture's step

    void SetUp() override {
        GamePlayTest::SetUp();
        // Process-wide flags: every test starts on foot.
        game::GameControl::driving = false;
        game::DriveVehical::onVehical = false;
        writeScene(drivableScene());
    }
    engine::Object* player_ = nullptr;

    game::GameManager& start(int level) {
        prefs().setInt("CurentLevel", level);
        EXPECT_TRUE(world->loadSceneNow("GamePlay"));
        EXPECT_TRUE(world->contentErrors().empty())
            << fmt::format("{}", fmt::join(world->contentErrors(), "\n"));
        world->service<engine::PhysicsWorld>().setGravity({0, 0, 0});
        player_ = &at("/Player");
        step(1);
        return *game::GameManager::instance;
    }
    // The player object, wherever boarding has parented it.
    engine::Object& player() { return *player_; }
    void step(int n = 1) { frames(n, kDt); }
    double now() const { return world->time().gameTime; }

    game::DriveVehical& drive() { return *player().getComponent<game::DriveVehical>(); }
    game::GameControl& control() { return *at("/GameControl").getComponent<game::GameControl>(); }
    engine::Animator& playerAnimator() { return *player().getComponent<engine::Animator>(); }
    engine::Collider& playerCapsule() { return *player().getComponent<engine::CapsuleCollider>(); }
    engine::Collider& colliderOf(const std::string& path) {
        return *at(path).getComponent<engine::Collider>();
    }
    engine::Rigidbody& carBody() { return *at("/Car").getComponent<engine::Rigidbody>(); }
    bool driveButton() { return active("/Canvas/DriveBtn"); }

    void enter(const std::string& volume) {
        engine::sendTriggerEnter(playerCapsule(), colliderOf(volume));
    }
    void leave(const std::string& volume) {
        engine::sendTriggerExit(playerCapsule(), colliderOf(volume));
    }

    // Puts the player `distance` units from the car's handle, straight out
    // from the car's side, turned `yawOffset` degrees away from the handle.
    void placeNearHandle(float distance, float yawOffset) {
        const engine::Transform& h = at("/Car/Handle").transform();
        glm::vec3 out = glm::normalize(h.position() - at("/Car").transform().position());
        out.y = 0;
        engine::Transform& me = player().transform();
        me.setPosition(h.position() + glm::normalize(out) * distance);
        me.setRotation(h.rotation() * engine::quatFromEuler({0, yawOffset, 0}));
    }

    // Frames until the sequence is in `stage`; fails the test past `limit`.
    int runUntil(game::PlayerCarStatus stage, int limit = 400) {
        for (int n = 0; n < limit; ++n) {
            if (drive().playerCarStatus == stage) return n;
            step();
        }
        ADD_FAILURE() << "the boarding sequence never reached stage " << static_cast<int>(stage);
        return limit;
    }

    // Get-in accepted, standing at the handle: boarding has begun.
    void pressAndBoard() {
        placeNearHandle(1.0f, 0);
        control().GetInVehicle();
        enter("/Car/Handle");
    }
};

}  // namespace drivingtest
