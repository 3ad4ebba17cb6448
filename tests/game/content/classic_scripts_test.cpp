// The classic build's content and its scripts: every script under
// content/scripts/classic must pass against the shipped content (run as a
// tester runs them, through `familyday test`: tests/CMakeLists.txt), and every
// level of the gameplay scene must load and play without a content error or
// an error in the log (a missing level path, a dangling reference, a
// timeline target that does not resolve).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "content_scripts.h"
#include "engine/content/build.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/headless/runner.h"
#include "engine/save/pref_store.h"
#include "game/game.h"

namespace {

using namespace contentscripts;

const fs::path kScripts = kContent / "scripts" / "classic";
constexpr int kLevelCount = 15;

std::vector<fs::path> classicScripts() {
    return scriptsIn(kScripts);
}

TEST(ClassicScripts, EveryLevelHasASetUpScript) {
    // The suite runs whatever is there; this keeps a
    // level from silently losing its coverage when a file is renamed.
    const auto files = classicScripts();
    for (int level = 0; level < kLevelCount; ++level) {
        char name[32];
        std::snprintf(name, sizeof name, "level%02d_setup.script", level + 1);
        EXPECT_NE(std::find(files.begin(), files.end(), kScripts / name), files.end()) << name;
    }
}

// One level of the gameplay scene, loaded as the level-selection screen
// would leave the save, with everything logged at warning level or above kept.
class ClassicLevel : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { registerTypes(); }

    void SetUp() override {
        world_.setPrefs(engine::PrefStore::open(":memory:"));
        world_.prefs().setInt("CurentLevel", GetParam());
        world_.setBuild(std::make_shared<engine::Build>(engine::loadBuild(kContent, "classic")));
        world_.log().addSink([this](engine::LogLevel level, std::string_view message) {
            if (level >= engine::LogLevel::Warning) problems_.emplace_back(message);
        });
    }

    engine::World world_;
    std::vector<std::string> problems_;
};

TEST_P(ClassicLevel, LoadsAndPlaysTwoSecondsCleanly) {
    const int level = GetParam();
    ASSERT_TRUE(world_.loadSceneNow("GamePlay"));
    for (const auto& e : world_.contentErrors()) ADD_FAILURE() << e;
    for (int frame = 0; frame < 120; ++frame) world_.step(1.0f / 60);
    for (const auto& e : world_.contentErrors()) ADD_FAILURE() << e;
    for (const auto& p : problems_) ADD_FAILURE() << p;

    // Exactly the chosen level's node is on.
    engine::Object* root = world_.findPath("/Levels");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->childCount(), kLevelCount);
    for (int i = 0; i < kLevelCount; ++i)
        EXPECT_EQ(root->child(i)->activeSelf(), i == level) << "level node " << i;
}

INSTANTIATE_TEST_SUITE_P(Classic, ClassicLevel, ::testing::Range(0, kLevelCount));

}  // namespace
