// walk-to, teleport and drive-to through the headless runner, on a small yard.
#include <gtest/gtest.h>

#include "engine/content/build.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/headless/runner.h"
#include "engine/physics/collider.h"
#include "engine/physics/vehicle.h"
#include "engine/save/pref_store.h"

namespace {

using namespace engine::headless;

const std::filesystem::path kData = std::filesystem::path(FAMILYDAY_TEST_DATA_DIR) / "physics";

class PhysicsScript : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so the engine's types are known when run() loads a
    // build.
    static void SetUpTestSuite() { engine::registerEngineTypes(); }

    // Runs a script in a new world, so nothing is carried over from an earlier run. The old runner
    // is dropped before its world is replaced because it was built on a reference to that world.
    // The new world stays in world_ afterwards for the test to read positions, input and bodies
    // from.
    RunResult run(const std::string& text) {
        runner_.reset();
        world_ = std::make_unique<engine::World>();
        world_->setPrefs(engine::PrefStore::open(":memory:"));
        runner_ = std::make_unique<ScriptRunner>(*world_, 60);
        world_->setBuild(std::make_shared<engine::Build>(engine::loadBuild(kData, "physics")));
        return runner_->run(parseScript(text, "s.txt"));
    }
    // The name must belong to an object in the yard, since the lookup's result is used straight
    // away.
    glm::vec3 at(const char* name) const {
        return world_->findObject(name)->transform().position();
    }
    // Height is left out, so the player's centre standing above a target's origin adds nothing to
    // the distance.
    static float flatDistance(glm::vec3 a, glm::vec3 b) {
        return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
    }

    // Declared before runner_ so that it is destroyed after it: the runner holds on to this world.
    std::unique_ptr<engine::World> world_;
    std::unique_ptr<ScriptRunner> runner_;
};

TEST_F(PhysicsScript, WalksUntilInsideTheTargetsTriggerOrCloseToIt) {
    struct Case {
        const char* script;
        const char* target;
        float minDistance, maxDistance;  // on the ground plane, player to target
    };
    // The lower bound of 0.6 shows that the walk ends on entering the trigger and does not go on
    // to its centre. Spot is held to 0.2 from its own position instead.
    const Case cases[] = {
        // The goal's trigger is 1 m wide: entered half a metre plus the capsule's radius out.
        {"walk-to \"Goal\"", "Goal", 0.6f, 0.85f},
        {"walk-to \"Spot\"", "Spot", 0.0f, 0.2f},
        // From the side, at a slant: the box is entered nearer its corner.
        {"teleport \"Spot\"\nwalk-to \"Goal\"", "Goal", 0.6f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        RunResult r = run(c.script);
        ASSERT_EQ(r.status, RunStatus::Passed) << r.message;
        float d = flatDistance(at("Player"), at(c.target));
        EXPECT_GE(d, c.minDistance);
        EXPECT_LE(d, c.maxDistance);
        EXPECT_EQ(world_->input().stick(), glm::vec2(0)) << "the stick is let go";
    }
}

TEST_F(PhysicsScript, TeleportPutsThePlayerThereAndStopsIt) {
    // The half second of waiting would let any leftover motion carry the player away from the spot
    // before it is measured.
    RunResult r = run("teleport \"Spot\"\nwait 0.5");
    ASSERT_EQ(r.status, RunStatus::Passed) << r.message;
    EXPECT_LT(flatDistance(at("Player"), at("Spot")), 1e-3f);
    EXPECT_LT(world_->findObject("Player")->getComponent<engine::Rigidbody>()->speed(), 0.05f);
}

TEST_F(PhysicsScript, BlockedWalkFailsNamingWhereThePlayerIsAndWhatIsInTheWay) {
    RunResult r = run("teleport \"BehindStart\"\nwalk-to \"Behind\"");
    ASSERT_EQ(r.status, RunStatus::Failed);
    EXPECT_EQ(r.line, 2);
    EXPECT_NE(r.message.find("the player reaching \"Behind\" within 60 s"), std::string::npos)
        << r.message;
    // The number is cut short on purpose of the match: "2.4" accepts any z printed from 2.40 to
    // 2.49, while x and y must match to the centimetre.
    EXPECT_NE(r.message.find("player at (-6.00, 0.90, 2.4"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("in the way: BoxCollider on /Wall"), std::string::npos) << r.message;
    // A failed walk has to let go of the stick just as a finished one does.
    EXPECT_EQ(world_->input().stick(), glm::vec2(0));
}

TEST_F(PhysicsScript, DrivesUntilInsideTheTargetsTriggerOrWithinAMetre) {
    struct Case {
        const char* script;
        const char* target;
        float maxDistance;
    };
    // For Finish, half the trigger (2 m) plus half the chassis (2 m) is 4 m when met head on. The
    // limit of 4.9 leaves room for meeting it at a slant.
    const Case cases[] = {
        {"drive-to \"Marker\"", "Marker", 1.0f},
        // A 4 m trigger off to the side: the car turns toward it and is inside
        // once its 4 m chassis touches the box.
        {"drive-to \"Finish\"", "Finish", 4.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        RunResult r = run(c.script);
        ASSERT_EQ(r.status, RunStatus::Passed) << r.message;
        EXPECT_LE(flatDistance(at("Car"), at(c.target)), c.maxDistance);
        EXPECT_EQ(world_->input().stick(), glm::vec2(0));
    }
}

TEST_F(PhysicsScript, RunsRepeatExactly) {
    ASSERT_EQ(run("drive-to \"Finish\"\nwalk-to \"Goal\"").status, RunStatus::Passed);
    // Copied out before the second run, which replaces the world they are read from. The
    // comparison below is exact, with no tolerance.
    const glm::vec3 car = at("Car"), player = at("Player");
    ASSERT_EQ(run("drive-to \"Finish\"\nwalk-to \"Goal\"").status, RunStatus::Passed);
    EXPECT_EQ(at("Car"), car);
    EXPECT_EQ(at("Player"), player);
}

TEST_F(PhysicsScript, MissingTargetsAndMoversFail) {
    struct Case {
        const char* script;
        const char* message;
    };
    // The last case has a car in the yard, but player control is taken from it first, so the drive
    // must fail by naming what it lacks.
    const Case cases[] = {
        {"walk-to \"Nobody\"", "Nobody"},
        {"drive-to \"Nobody\"", "Nobody"},
        {"call Vehicle.SetPlayerControl false\ndrive-to \"Marker\"",
         "no live Vehicle under player control"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        RunResult r = run(c.script);
        EXPECT_EQ(r.status, RunStatus::Failed);
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    }
}

TEST(PhysicsScriptParse, CommandsTakeOneReference) {
    // These tests only parse and do not use the PhysicsScript fixture, so they register the types
    // themselves.
    engine::registerEngineTypes();
    // The description gives back the reference as written, with its quotes and its "/#0" part.
    EXPECT_EQ(parseScript("walk-to \"Front door\"/#0\n", "s.txt").commands[0].step->describe(),
              "walk-to \"Front door\"/#0");
    EXPECT_THROW(parseScript("drive-to\n", "s.txt"), ScriptParseError);
    EXPECT_THROW(parseScript("teleport A B\n", "s.txt"), ScriptParseError);
}

// With 10 as the frame rate, the limits add up to (60 + 0 + 120) * 10 = 1800 frames.
TEST(PhysicsScriptParse, AWalkAndADriveCountTheirLimitsInARunsLength) {
    engine::registerEngineTypes();
    // 60 s walking, nothing teleporting, 120 s driving.
    EXPECT_EQ(
        longestFrames(parseScript("walk-to \"A\"\nteleport \"B\"\ndrive-to \"C\"\n", "s.txt"), 10),
        1800);
}

}  // namespace
