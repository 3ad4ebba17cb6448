#pragma once
#include <unistd.h>
// A world with every type registered and a scene built from inline content,
// for the interactables and debug tests.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/save/pref_store.h"
#include "game/game.h"

namespace scenetest {

using json = nlohmann::json;

class SceneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        engine::registerEngineTypes();
        game::registerGameTypes();
    }

    void SetUp() override {
        world = std::make_unique<engine::World>();
        world->setPrefs(engine::PrefStore::open(":memory:"));
        world->log().addSink(
            [this](engine::LogLevel, std::string_view m) { logged.emplace_back(m); });
    }

    // Loads the objects as a scene; content errors fail the test.
    void load(const json& objects) {
        const auto file =
            std::filesystem::path(::testing::TempDir()) / fmt::format("scene_{}.json", ::getpid());
        std::ofstream(file) << json{{"objects", objects}}.dump();
        const bool loaded = world->loadSceneFile(file, "Test");
        std::filesystem::remove(file);  // read whole by the load
        ASSERT_TRUE(loaded) << fmt::format("{}", fmt::join(world->contentErrors(), "\n"));
    }

    engine::Object& at(const std::string& path) {
        engine::Object* o = world->findPath(path);
        if (!o) throw std::runtime_error("no object at " + path);
        return *o;
    }
    void frames(int n, float dt) {
        for (int i = 0; i < n; ++i) world->step(dt);
    }
    int loggedCount(const std::string& line) const {
        return static_cast<int>(std::count(logged.begin(), logged.end(), line));
    }

    std::unique_ptr<engine::World> world;
    std::vector<std::string> logged;
};

}  // namespace scenetest
