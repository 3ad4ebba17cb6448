#pragma once
// The shipped classic gameplay scene, loaded the way the level-selection
// screen leaves the save, with the player's walking into volumes simulated
// by raising the trigger hooks on the player's own collider. Used where the
// point is that code and content agree: names, tags and child indices.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/content/build.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/physics/collider.h"
#include "engine/save/pref_store.h"
#include "engine/ui/ui.h"
#include "game/game.h"
#include "game/mission/game_manager.h"
#include "game/objectives/conditioner.h"

namespace classictest {

inline const std::filesystem::path kContent(FAMILYDAY_CONTENT_DIR);

class ClassicGamePlay : public ::testing::Test {
protected:
    // One physics step per frame, so that hooks raised per frame and per
    // physics step see the same step time.
    static constexpr float kFrame = 0.02f;
    static constexpr const char* kActionBtn = "/Canvas/Controls/ActionArea/ActionBtn";

    static void SetUpTestSuite() {
        engine::registerEngineTypes();
        game::registerGameTypes();
    }

    void SetUp() override {
        world.setPrefs(engine::PrefStore::open(":memory:"));
        world.setBuild(std::make_shared<engine::Build>(engine::loadBuild(kContent, "classic")));
        world.trace().addSink([this](const engine::TraceEvent& e) {
            if (e.event == "timeline" && e.fields.value("state", "") == "started")
                started.push_back(e.fields.value("asset", ""));
            if (e.event == "call") calls.push_back(e.fields.value("call", ""));
        });
    }

    // Loads the gameplay scene at `level` and plays until the opening story
    // moment (if any) has handed the controls back.
    game::GameManager& startLevel(int level) {
        world.prefs().setInt("CurentLevel", level);
        if (!world.loadSceneNow("GamePlay"))
            throw std::runtime_error("the classic GamePlay scene did not load");
        for (const auto& e : world.contentErrors()) ADD_FAILURE() << e;
        int frames = 0;
        do world.step(kFrame);
        while (!at("/Canvas/Controls").activeInHierarchy() && ++frames < 1000);
        if (!at("/Canvas/Controls").activeInHierarchy())
            throw std::runtime_error(fmt::format("level {}: the controls never came back", level));
        started.clear();
        calls.clear();
        return *game::GameManager::instance;
    }

    void seconds(float s) {
        for (float t = 0; t < s - 1e-4f; t += kFrame) world.step(kFrame);
    }

    engine::Object& at(const std::string& path) {
        engine::Object* o = world.findPath(path);
        if (!o) throw std::runtime_error("no object at " + path);
        return *o;
    }
    // "2/0" below the current level's node (child indices).
    engine::Object& level(const std::string& path) {
        std::string full = fmt::format("/Levels/#{}", game::GameManager::instance->currentLevel);
        std::size_t pos = 0;
        while (pos <= path.size() && !path.empty()) {
            const std::size_t slash = std::min(path.find('/', pos), path.size());
            full += "/#" + path.substr(pos, slash - pos);
            pos = slash + 1;
        }
        return at(full);
    }

    game::Conditioner& player() { return *at("/Player").getComponent<game::Conditioner>(); }
    engine::Animator& playerAnim() { return *at("/Player").getComponent<engine::Animator>(); }
    engine::Collider& playerCollider() { return *at("/Player").getComponent<engine::Collider>(); }
    static engine::Collider& colliderOf(engine::Object& volume) {
        auto* c = volume.getComponent<engine::Collider>();
        if (!c) throw std::runtime_error(volume.path() + " has no collider");
        return *c;
    }

    // What the physics raises on the player's side when it walks in or out.
    void enter(engine::Object& volume) {
        engine::sendTriggerEnter(playerCollider(), colliderOf(volume));
    }
    void stay(engine::Object& volume) {
        engine::sendTriggerStay(playerCollider(), colliderOf(volume));
    }
    void leave(engine::Object& volume) {
        engine::sendTriggerExit(playerCollider(), colliderOf(volume));
    }

    bool actionButtonShown() { return at(kActionBtn).activeSelf(); }
    // A press as the player makes it: through the button and its binding.
    void pressActionButton() {
        ASSERT_TRUE(at(kActionBtn).getComponent<engine::Button>()->click())
            << at(kActionBtn).getComponent<engine::Button>()->whyNotClickable();
    }
    int timesStarted(const std::string& cutscene) const {
        return static_cast<int>(std::count(started.begin(), started.end(), cutscene));
    }
    int timesCalled(const std::string& call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }

    engine::World world;
    std::vector<std::string> started;  // timelines started since the level began
    std::vector<std::string> calls;    // by-name calls since the level began
};

}  // namespace classictest
