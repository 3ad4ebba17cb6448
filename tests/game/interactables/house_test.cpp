// The small test house played end to end from its scripts: walking past the
// doors labels them, typed numbers open them, Fire2 reaches labels 10 and up.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>

#include "engine/content/build.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/headless/runner.h"
#include "engine/headless/script.h"
#include "engine/save/pref_store.h"
#include "engine/ui/ui.h"
#include "game/game.h"
#include "game/interactables/open_anim.h"

namespace {

using namespace engine::headless;

// The folder comes from a macro that has to be defined when the test is compiled; the build and
// the scripts are both found below it.
const std::filesystem::path kData =
    std::filesystem::path(FAMILYDAY_TEST_DATA_DIR) / "interactables";

// Each test plays one script through run and then looks at the world it left behind. The helpers
// find objects by path, so they work only after run has created a world.
class HouseScript : public ::testing::Test {
protected:
    // Runs once before the first test. The house names its components by type, so the types have
    // to be registered before a build is loaded.
    static void SetUpTestSuite() {
        engine::registerEngineTypes();
        game::registerGameTypes();
    }
    RunResult run(const std::string& scriptFile) {
        world_ = std::make_unique<engine::World>();
        // An in-memory store keeps saved values from passing between tests or reaching the disk.
        world_->setPrefs(engine::PrefStore::open(":memory:"));
        runner_ = std::make_unique<ScriptRunner>(*world_, 60);
        world_->setBuild(std::make_shared<engine::Build>(engine::loadBuild(kData, "house")));
        return runner_->run(parseScriptFile(kData / "scripts" / scriptFile));
    }
    game::h004_openAnim_S& driver(const std::string& path) {
        return *world_->findPath(path)->getComponent<game::h004_openAnim_S>();
    }
    // Looks at direct children only, since that is where a label hangs.
    bool labelled(const std::string& path) {
        engine::Object* o = world_->findPath(path);
        for (int i = 0; i < o->childCount(); ++i)
            if (o->child(i)->getComponent<engine::Text>()) return true;
        return false;
    }
    // How far the thing has come from rest.
    float swung(const std::string& path) {
        // The angle is measured against no rotation at all, so it is the swing only for things
        // whose local rotation is the identity at rest.
        return engine::angleBetween(world_->findPath(path)->transform().localRotation(),
                                    glm::quat(1, 0, 0, 0));
    }
    float slid(const std::string& path) {
        auto& d = driver(path);
        // Here the rest position is the one the driver recorded, so a drawer may be placed
        // anywhere.
        return glm::length(world_->findPath(path)->transform().localPosition() - d.firstPosition);
    }

    // Declared before the runner, which refers to it: members are destroyed in reverse order, so
    // the runner goes first.
    std::unique_ptr<engine::World> world_;
    std::unique_ptr<ScriptRunner> runner_;
};

TEST_F(HouseScript, DoorsOpenByTheirNumbersAndLoseTheirLabelsBehindThePlayer) {
    RunResult r = run("doors.script");
    ASSERT_EQ(r.status, RunStatus::Passed) << r.message;
    // A limit below the full 90 degrees leaves room for the easing, which slows down towards the
    // end.
    EXPECT_GT(swung("/House/Door1"), 80.0f);
    EXPECT_LT(swung("/House/Door2"), 1e-3f);
    EXPECT_GT(slid("/House/DeskDrawer"), 0.3f);
    for (const char* p : {"/House/Door1", "/House/Door2", "/House/DeskDrawer"})
        EXPECT_FALSE(labelled(p)) << p;
}

TEST_F(HouseScript, Fire2WithADigitReachesTheLabelsFromTen) {
    RunResult r = run("cabinet.script");
    ASSERT_EQ(r.status, RunStatus::Passed) << r.message;
    for (int k = 1; k <= 11; ++k) {
        const std::string path = fmt::format("/House/Cabinet/Drawer{}", k);
        // Only drawers 2, 10 and 11 may be open, so a digit that also reached another drawer would
        // show up here.
        EXPECT_EQ(driver(path).open, k == 2 || k == 10 || k == 11) << path;
        EXPECT_TRUE(labelled(path)) << "standing still keeps the labels: " << path;
    }
    EXPECT_GT(slid("/House/Cabinet/Drawer11"), 0.25f);
}

}  // namespace
