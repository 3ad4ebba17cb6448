// The start scripts of the story levels: nothing happens until the fixed
// delay is over, then the hand-back switches happen in the script's own
// order, at the exact frame, once.
#include "game/objectives/level_start_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/player/motion.h"
#include "level_scripts_fixture.h"

namespace levelscripts {
namespace {

// One start script and the hand-back expected from it. allSteps flattens the phases so that
// setUpStage can build a scene holding what they name; the test then runs the frames phase by
// phase and compares the recorded steps as text.
struct StartCase {
    const char* type;
    // Each time counts from switching the script on, not from the phase before, and the times must
    // ascend: level13StartingTask acts at 5 s and again at 19 s, which is 14 s later.
    std::vector<Phase> phases;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct as raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.type;
}

// The step texts are compared exactly, so each row keeps its own spelling, such as DriveCAnvas in
// one and DriveCanvas in another. Rows 0, 1 and 10 are also picked by index in the tests below, so
// new rows belong at the end.
const StartCase kStartCases[] = {
    {.type = "level10StartingTask",
     .phases = {{9,
                 {"joy enabled", "player placed", "player on", "PlayerCam on", "MainCam off",
                  "cutScene off"}}}},
    {.type = "level13StartingTask",
     .phases = {{5, {"bus moving", "tyre1 turning", "tyre2 turning"}},
                {19,
                 {"Car on", "Car placed", "driveCam on", "DriveCAnvas on", "MainCam off",
                  "Cutscene off"}}}},
    {.type = "level14StartingTask",
     .phases = {{0, {"joy enabled", "player placed", "player on", "PlayerCam on", "MainCam off"}}}},
    {.type = "level15startingTask",
     .phases = {{6,
                 {"Car on", "Car placed", "driveCam on", "DriveCanvas on", "MAinCam off",
                  "Timeline off"}}}},
    {.type = "level3OnStart",
     .phases = {{0, {"player placed", "joy enabled", "player on", "PlayerCam on", "MainCam off"}}}},
    {.type = "level4Manager1",
     .phases = {{10,
                 {"joy enabled", "timeLine off", "player placed", "player on", "PlayerCam on",
                  "MainCam off"}}}},
    {.type = "level5TaskManager",
     .phases = {{14,
                 {"cutScene off", "player placed", "player on", "PlayerCam on", "joy enabled",
                  "MainCamera off"}}}},
    {.type = "level6StartingTask1",
     .phases = {{0, {"driveCam on", "mainCam off", "Car on", "Car placed"}},
                {5, {"dummyPalyer on", "player off", "PlayerCam off", "driveControls on"}}}},
    {.type = "level7StartingTask",
     .phases = {{15,
                 {"joy enabled", "player on", "player placed", "PlayerCam on", "MainCam off",
                  "PlayerAnim Carrying true", "frameinHand on", "granny on", "cutScene off",
                  "cube1 on"}}}},
    {.type = "level89Startingtask",
     .phases = {{13,
                 {"joy enabled", "player placed", "player on", "PlayerCam on", "MainCam off",
                  "cutScene off"}}}},
    {.type = "level9StartingTask",
     .phases = {{25,
                 {"joy enabled", "player placed", "player on", "PlayerCam on", "MainCam off",
                  "boy on", "girl on", "cutScene off"}}}},
};

class StartScriptTest : public LevelScriptTest {
protected:
    // The stage for `type`, with the bus and its wheels waiting to move and
    // watches for what the scripts do besides switching.
    void setUpStage(const std::string& type, const Steps& all) {
        // The movers start disabled, so a watch that reads enabled() can only turn true once the
        // script has switched them on.
        const json still = json::array({{{"type", "Movet"}, {"speed", 0.5}, {"enabled", false}}});
        const json wheel =
            json::array({{{"type", "Rotationn"}, {"speeed", 10}, {"enabled", false}}});
        load(
            stage(type, all, json::object(), {{"bus", still}, {"tyre1", wheel}, {"tyre2", wheel}}));
        // The scenes differ by script, so a watch is set only where its objects were found.
        if (world->findPath("/player") && world->findPath("/Destination"))
            watchPlaced("player", "Destination");
        if (world->findPath("/Car")) watchPlaced("Car", "DestCar");
        if (world->findPath("/PlayerAnim")) watchBool("PlayerAnim", "Carrying", true);
        if (world->findPath("/bus")) {
            // The three labels must equal the step texts of level13StartingTask, the row that
            // expects them.
            watch("bus moving", [this] { return component<game::Movet>("/bus").enabled(); });
            watch("tyre1 turning",
                  [this] { return component<game::Rotationn>("/tyre1").enabled(); });
            watch("tyre2 turning",
                  [this] { return component<game::Rotationn>("/tyre2").enabled(); });
        }
    }
    static Steps allSteps(const StartCase& c) {
        Steps all;
        for (const Phase& p : c.phases) all.insert(all.end(), p.steps.begin(), p.steps.end());
        return all;
    }
};

class StartScripts : public StartScriptTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartScripts, HandBackAtTheDelayInTheScriptsOrder) {
    const StartCase& c = GetParam();
    setUpStage(c.type, allSteps(c));
    switchLevelOn();

    Steps expected;
    int played = 0;
    for (const Phase& p : c.phases) {
        SCOPED_TRACE(fmt::format("{} s", p.at));
        // Brings the total to exactly framesFor(p.at) frames since the switch-on; the steps are
        // due on the frame after that. Subtracting played turns the absolute time into the frames
        // still missing.
        step(framesFor(p.at) - played);
        EXPECT_EQ(steps, expected) << "one frame early";
        step();
        played = framesFor(p.at) + 1;
        // The list only grows, so every comparison also proves that earlier steps were neither
        // repeated nor reordered.
        expected.insert(expected.end(), p.steps.begin(), p.steps.end());
        EXPECT_EQ(steps, expected);
    }
    // Another 60 s is well past the longest delay in the table, 25 s, so an action that repeats at
    // its own interval would show up here.
    step(framesFor(60));
    EXPECT_EQ(steps, expected) << "a start script acts once";
}

INSTANTIATE_TEST_SUITE_P(Levels, StartScripts, ::testing::ValuesIn(kStartCases),
                         [](const ::testing::TestParamInfo<StartCase>& info) {
                             return std::string(info.param.type);
                         });

TEST_F(StartScriptTest, APauseHoldsTheHandBackByItsLength) {
    // Picked for its long delay, which leaves room for a pause in the middle. The name check below
    // catches a reordered table.
    const StartCase& c = kStartCases[10];
    ASSERT_STREQ(c.type, "level9StartingTask");
    setUpStage(c.type, allSteps(c));
    switchLevelOn();
    step(framesFor(10));
    world->setTimeScale(0);
    const int pausedFrames = framesFor(7.5f);
    step(pausedFrames);
    world->setTimeScale(1);
    // 10 s before the pause and 15 s after it make 25 s of game time, but 32.5 s of frames. A
    // script that counted frames or real time would have acted 7.5 s before the end of this
    // stretch.
    step(framesFor(25) - framesFor(10));
    EXPECT_TRUE(steps.empty()) << "25 s of game time have not passed yet";
    step();
    EXPECT_EQ(steps, c.phases[0].steps);
}

TEST_F(StartScriptTest, TheBusDrivesOffAtTheScenesSpeed) {
    const StartCase& c = kStartCases[1];
    ASSERT_STREQ(c.type, "level13StartingTask");
    setUpStage(c.type, allSteps(c));
    switchLevelOn();
    // The extra frame is the one that enables the bus. The position is read only afterwards, so
    // the distance covers four full frames: 4 * 0.5 = 2 units along z.
    step(framesFor(5) + 1);
    const glm::vec3 leaving = at("/bus").transform().position();
    step(4);
    EXPECT_FLOAT_EQ(at("/bus").transform().position().z - leaving.z, 4 * 0.5f)
        << "the scene's speed, per frame";
}

TEST_F(StartScriptTest, AMissingObjectStopsTheHandBackWhereItIsNeeded) {
    const Steps all = kStartCases[0].phases[0].steps;
    json scene = stage("level10StartingTask", all);
    // Only the script's reference is removed, which leaves the field empty while the rest of the
    // scene stays as it was.
    for (json& o : scene["objects"])
        if (o["name"] == "Level") o["components"][0].erase("PlayerCam");
    load(scene);
    watchPlaced("player", "Destination");
    switchLevelOn();
    step(framesFor(9) + 1);
    // PlayerCam is the fourth step in the script's order, so the first three have already happened
    // and are not undone.
    EXPECT_EQ(steps, (Steps{"joy enabled", "player placed", "player on"}));
    EXPECT_TRUE(at("/MainCam").activeSelf()) << "the steps after the missing camera do not run";
    EXPECT_TRUE(loggedContains("level10StartingTask"))
        << fmt::format("{}", fmt::join(logged, "\n"));
}

}  // namespace
}  // namespace levelscripts
