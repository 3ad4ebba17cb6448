/*
 * Builds a playable mission scene as JSON and runs it in a real engine world, so that tests can
 * drive the level controller frame by frame. The free functions only assemble JSON, and
 * gameplayScene joins their pieces into one scene. For each test GamePlayTest writes that scene to
 * its own temporary folder, points a fresh world at it and collects log lines and scene loads. A
 * test then stores a level number, loads the scene, steps frames and looks at objects by path.
 * Object names in the JSON, the reference paths beside them and the paths used by the helpers have
 * to agree.
 */
#pragma once
// A small gameplay scene written as content: the level controller with every
// reference it uses, a level root of 15 nodes laid out as the level paths
// expect, a cutscene director holding one tiny timeline per story moment, and
// a build with "GamePlay" and "Main Menu" so that scene loads really happen.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/content/build.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/save/pref_store.h"
#include "engine/timeline/timeline.h"
#include "engine/ui/ui.h"
#include "game/cutscenes/cutscene.h"
#include "game/game.h"
#include "game/mission/game_manager.h"

namespace missiontest {

using json = nlohmann::json;

// Notes what a Text showed when this component got its first frame: placed
// after the controller, it sees the set-up's text before any countdown frame.
struct StartProbe : engine::Component {
    // Filled from the scene content through the registration in SetUp. When it resolves to
    // nothing, seen becomes "(none)", which differs from the empty string left when start has not
    // run.
    engine::Ref<engine::Text> watch;
    std::string seen;
    void start() override { seen = watch ? watch->text() : "(none)"; }
};

// Countdown length per level; level 1 has a fraction to show the text form.
inline float levelSeconds(int level) {
    // Level 0 gives 60, level 1 gives 90.5 and level 14 gives 200. These are all multiples of
    // kStep, so a countdown ends on a whole frame: 90.5 / 0.25 = 362 steps.
    return level == 1 ? 90.5f : 60.0f + 10.0f * static_cast<float>(level);
}

// The controller is written inline with a single bool parameter and a single state, just enough
// for code that sets that parameter by name.
inline json animatorWith(const char* boolName) {
    return {{"type", "Animator"},
            {"controller",
             {{"parameters", json::array({{{"name", boolName}, {"type", "bool"}}})},
              {"states", json::array({{{"name", "Idle"}}})}}}};
}

// Level node i: children P0..P4 (named, and given the component, as the
// controller expects where it finds them by index), each with P<k>_0..P<k>_2,
// each with one child. P0 and P1 are the spawn points; P3_0 / P3_1 are the
// children being dressed.
inline json levelNode(int i) {
    json node = {{"name", fmt::format("L{}", i)}, {"active", false}, {"children", json::array()}};
    for (int k = 0; k < 5; ++k) {
        // The names come from the controller's own table, so the scene follows it when the table
        // changes. An index without a name falls back to P<k>, and one without a component gets no
        // components key at all.
        const auto indexed = game::GameManager::indexedChild(i, k);
        json pk = {{"name", indexed.name ? std::string(indexed.name) : fmt::format("P{}", k)},
                   {"children", json::array()}};
        if (indexed.component) pk["components"] = json::array({{{"type", indexed.component}}});
        if (k == 0) {
            // The numbers depend on the level, so using the wrong level's spawn point shows up in
            // a test. Level 3 has P0 at (3, 0, 13) turned by 30 and P1 at (103, 0, -3); the turn
            // of 90 on P1 is the same for every level.
            pk["position"] = {i, 0, 10 + i};
            pk["rotation"] = {0, 10 * i, 0};
        } else if (k == 1) {
            pk["position"] = {100 + i, 0, -i};
            pk["rotation"] = {0, 90, 0};
        }
        for (int j = 0; j < 3; ++j) {
            json leaf = {{"name", fmt::format("P{}_{}_0", k, j)}};
            json mid = {{"name", fmt::format("P{}_{}", k, j)}, {"children", json::array({leaf})}};
            // P3_2 stays plain. The Renderer must be added through mid, because leaf was already
            // copied into its children and a later change to leaf would be lost.
            if (k == 3 && j < 2) {
                mid["components"] = json::array({animatorWith("Checking")});
                mid["children"][0]["components"] = json::array({{{"type", "Renderer"}}});
            }
            pk["children"].push_back(mid);
        }
        node["children"].push_back(pk);
    }
    return node;
}

// One timeline is written per enum value, in enum order, which needs the values to run from 0 to
// kCutsceneCount - 1 without gaps. Paths starting with "./" name the director's own children
// listed below.
inline json directorObject() {
    json timelines = json::array();
    for (int i = 0; i < game::kCutsceneCount; ++i)
        timelines.push_back(
            {{"name", game::cutsceneName(static_cast<game::Cutscene>(i))}, {"duration", 100}});
    return {
        {"name", "Director"},
        {"components", json::array({{{"type", "TimelineManager"},
                                     {"playableDirector", "./Timeline"},
                                     {"CutsceneCamera", "./CutCam"},
                                     {"Player", "/Player"},
                                     {"Custscens", timelines}}})},
        {"children",
         json::array(
             {{{"name", "Timeline"}, {"components", json::array({{{"type", "TimelinePlayer"}}})}},
              {{"name", "CutCam"}, {"components", json::array({{{"type", "Camera"}}})}}})}};
}

// Passing false for withDirector leaves the Director object out, and false for withTimes leaves
// out the times key itself instead of writing an empty array, so tests can cover content that
// lacks them.
inline json gameplayScene(bool withDirector = true, bool withTimes = true) {
    json times = json::array();
    for (int i = 0; i < 15; ++i) times.push_back(levelSeconds(i));
    // References are absolute paths into the objects built below, so renaming or moving an object
    // means changing its path here too. Player and PlayerAnim both name /Player, which therefore
    // carries the Animator as well.
    json manager = {
        {"type", "GameManager"},
        {"Car", "/Car"},
        {"Player", "/Player"},
        {"levels", "/Levels"},
        {"playerCam", "/PlayerCam"},
        {"CarCam", "/CarCam"},
        {"UniformMaterials", json::array({{{"name", "UniformA"}}, {{"name", "UniformB"}}})},
        {"nightSky", {{"name", "Night"}}},
        {"DRLight", "/Sun"},
        {"ActionBtn", "/Canvas/ActionBtn"},
        {"nextbtn", "/Canvas/Win/Next"},
        {"CarControls", "/Canvas/CarControls"},
        {"playerCnt", "/Canvas/Pad/Stick"},
        {"GameWinPanel", "/Canvas/Win"},
        {"GameFailedPanel", "/Canvas/Fail"},
        {"PausePanel", "/Canvas/Pause"},
        {"ExtraTimePanel", "/Canvas/ExtraTime"},
        {"loading", "/Canvas/Loading"},
        {"timertxt", "/Canvas/Timer"},
        {"Earnings", "/Canvas/Earnings"},
        {"MissionBrief", "/Canvas/BriefPanel/Brief"},
        {"PlayerAnim", "/Player"}};
    if (withTimes) manager["times"] = times;
    auto hidden = [](const char* name) { return json{{"name", name}, {"active", false}}; };
    json canvas = {
        {"name", "Canvas"},
        {"components", json::array({{{"type", "Canvas"}}})},
        {"children",
         json::array({
             {{"name", "ActionBtn"},
              {"active", false},
              {"components", json::array({{{"type", "TimelineController"}}})}},
             {{"name", "Win"}, {"active", false}, {"children", json::array({{{"name", "Next"}}})}},
             hidden("Fail"),
             hidden("Pause"),
             hidden("ExtraTime"),
             hidden("Loading"),
             {{"name", "Timer"},
              {"components",
               json::array({{{"type", "Text"}, {"text", "-"}, {"color", {1, 1, 1, 1}}}})}},
             {{"name", "Earnings"},
              {"components", json::array({{{"type", "Text"}, {"text", "0"}}})}},
             {{"name", "BriefPanel"},
              {"active", false},
              {"children", json::array({{{"name", "Brief"},
                                         {"components", json::array({{{"type", "Text"}}})}}})}},
             {{"name", "Pad"},
              {"components", json::array({{{"type", "Image"}}})},
              {"children", json::array({{{"name", "Stick"},
                                         {"components", json::array({{{"type", "Image"}}})}}})}},
             {{"name", "CarControls"}, {"active", false}},
         })}};
    json levels = {{"name", "Levels"}, {"position", {0, 1, 0}}, {"children", json::array()}};
    for (int i = 0; i < 15; ++i) levels["children"].push_back(levelNode(i));

    // The order of this array matters: the manager goes in first and the probe last, which
    // StartProbe relies on.
    json objects = json::array();
    objects.push_back({{"name", "GameManager"}, {"components", json::array({manager})}});
    // Neither the player's start nor the car's at (50, 0, 50) matches a spawn point, whose x runs
    // from 0 to 14 for P0 and from 100 to 114 for P1, so being placed at one is visible.
    objects.push_back(
        {{"name", "Player"},
         {"tag", "Player"},
         {"position", {-5, 0, -5}},
         {"components", json::array({{{"type", "Conditioner"}}, animatorWith("Carrying")})}});
    objects.push_back(
        {{"name", "Car"},
         {"position", {50, 0, 50}},
         {"components", json::array({{{"type", "CarComponents"}, {"Kids", "./Kids"}}})},
         {"children", json::array({{{"name", "Kids"}, {"active", false}}})}});
    objects.push_back(
        {{"name", "Sun"},
         {"components", json::array({{{"type", "Light"}, {"color", {1, 0.9, 0.8, 1}}}})}});
    objects.push_back({{"name", "PlayerCam"}});
    objects.push_back({{"name", "CarCam"}, {"active", false}});
    if (withDirector) objects.push_back(directorObject());
    objects.push_back(canvas);
    objects.push_back(levels);
    objects.push_back(
        {{"name", "Probe"},
         {"components", json::array({{{"type", "StartProbe"}, {"watch", "/Canvas/Timer"}}})}});
    return {{"objects", objects}};
}

class GamePlayTest : public ::testing::Test {
protected:
    static constexpr float kStep = 0.25f;  // exact in binary: game time adds up without rounding

    void SetUp() override {
        // Types must be registered before a scene naming them is loaded. This runs again for each
        // test in the process, so repeating a registration has to be harmless.
        engine::registerEngineTypes();
        game::registerGameTypes();
        engine::Registry::get().add<StartProbe>("StartProbe").field("watch", &StartProbe::watch);

        // The process id keeps test programs running in parallel apart, and the counter separates
        // tests within one process.
        static int counter = 0;
        root_ = std::filesystem::temp_directory_path() /
                fmt::format("familyday-mission-{}-{}", ::getpid(), counter++);
        // This is the default scene; a test wanting another variant calls writeScene before it
        // starts a level.
        writeScene(gameplayScene());
        write("scenes/menu.json", json{{"objects", json::array({{{"name", "MenuRoot"}}})}});

        world = std::make_unique<engine::World>();
        // Both sinks capture this and are added before setBuild, so messages from that call are
        // recorded too.
        world->log().addSink([this](engine::LogLevel level, std::string_view m) {
            logged.push_back(std::string(engine::logLevelName(level)) + ": " + std::string(m));
        });
        world->trace().addSink([this](const engine::TraceEvent& e) {
            if (e.event == "scene") scenesLoaded.push_back(e.fields["name"].get<std::string>());
        });
        auto build = std::make_shared<engine::Build>();
        build->name = "mission-test";
        build->contentRoot = root_;
        // The paths are relative to contentRoot and must match those passed to write.
        build->scenes = {{"GamePlay", "scenes/gameplay.json"}, {"Main Menu", "scenes/menu.json"}};
        world->setBuild(build);
    }
    void TearDown() override {
        // The world has to go first. It is declared before logged and scenesLoaded, so ordinary
        // member destruction would remove those vectors while its sinks still point at them.
        world.reset();
        // With an error code, a failed clean-up does not throw and so cannot fail the test.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    void write(const std::string& rel, const json& content) {
        auto p = root_ / rel;
        std::filesystem::create_directories(p.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // anything loads it. An existing file is replaced.
        std::ofstream(p) << content.dump(1);
    }
    void writeScene(const json& scene) { write("scenes/gameplay.json", scene); }

    engine::Prefs& prefs() { return world->prefs(); }

    // Loads the gameplay scene at `level` and runs its first frame.
    game::GameManager& startLevel(int level) {
        // The key is used exactly as spelled here; changing the spelling would store the level
        // under another key. It is set before the load so that set-up can already see it.
        prefs().setInt("CurentLevel", level);
        return startStored();
    }
    // Starts whatever level the prefs already hold. Failed expectations are recorded and the run
    // goes on, but a missing manager throws, as there is nothing to return.
    game::GameManager& startStored() {
        EXPECT_TRUE(world->loadSceneNow("GamePlay"));
        EXPECT_TRUE(world->contentErrors().empty())
            << fmt::format("{}", fmt::join(world->contentErrors(), "\n"));
        // This frame advances the game by kStep, so 0.25 has already passed when a test gets the
        // manager.
        frames(1);
        if (!game::GameManager::instance)
            throw std::runtime_error("no GameManager in the loaded scene");
        return *game::GameManager::instance;
    }
    void frames(int n, float dt = kStep) {
        for (int i = 0; i < n; ++i) world->step(dt);
    }

    engine::Object& at(const std::string& path) {
        engine::Object* o = world->findPath(path);
        // Throwing ends the test with the path in the message, instead of handing back a null the
        // caller would have to check.
        if (!o) throw std::runtime_error("no object at " + path);
        return *o;
    }
    // Level path below level node `level`, as "1/0".
    engine::Object& levelAt(int level, const std::string& path) {
        // Each part of the path gets a "#" before it: level 3 with "1/0" becomes
        // "/Levels/#3/#1/#0". An empty path gives the level node itself.
        std::string full = fmt::format("/Levels/#{}", level);
        if (!path.empty()) {
            std::string rest = path;
            std::size_t pos = 0;
            while (true) {
                std::size_t slash = rest.find('/', pos);
                // For the last part slash is npos, and the huge length that results makes substr
                // take the rest of the string.
                full += "/#" + rest.substr(pos, slash - pos);
                if (slash == std::string::npos) break;
                pos = slash + 1;
            }
        }
        return at(full);
    }
    bool active(const std::string& path) { return at(path).activeSelf(); }
    // The object at the path must carry a Text, as /Canvas/Timer does.
    std::string text(const std::string& path) {
        return at(path).getComponent<engine::Text>()->text();
    }
    // Matches any part of a line, case included. Lines start with the level name and ": ", so the
    // needle may include that prefix, and they pile up over the whole test.
    bool loggedContains(const std::string& needle) const {
        for (auto& l : logged)
            if (l.find(needle) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<engine::World> world;
    std::vector<std::string> logged;
    // Names in load order, taken from the "scene" trace events.
    std::vector<std::string> scenesLoaded;

private:
    std::filesystem::path root_;
};

}  // namespace missiontest
