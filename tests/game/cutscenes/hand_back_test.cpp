// Handing control back after a level script's cutscene: the wait counts
// from the first time the component's object is switched on, a pause holds
// it, and switching the object off during it ends it for good.
#include "game/cutscenes/hand_back.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../objectives/level_scripts_fixture.h"

namespace levelscripts {
namespace {

// The steps in phases[0] are compared right after the first frame. Later phases need rising times
// at least a frame apart, because the test steps by the difference between them.
struct HandBackCase {
    const char* type;
    std::vector<Phase> phases;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const HandBackCase& c, std::ostream* os) {
    *os << c.type;
}

// Order within a phase matters, since the tests compare whole step lists.
const HandBackCase kHandBacks[] = {
    {.type = "playerActivation",
     .phases = {{0, {}},
                {5,
                 {"PlayerCam on", "player on", "player placed", "img off", "joy enabled",
                  "momdummy off", "maincam off", "cutScene off"}}}},
    {.type = "level2PlayerActivation",
     .phases = {{0, {}},
                {30,
                 {"joy enabled", "player on", "PlayerCam on", "MainnCam off", "player placed",
                  "dummyCarDad off", "dummyMom off"}}}},
    {.type = "onCamerScript", .phases = {{0, {"playerCam off"}}, {4, {"won"}}}},
};

class HandBackTest : public LevelScriptTest {
protected:
    // Leaves the component one frame into its run, so the tests count their waits from that frame.
    // The watches go in after the load, when the objects exist, and before the level is switched
    // on, so that first-frame steps are recorded too.
    void setUpStage(const HandBackCase& c) {
        Steps all;
        for (const Phase& p : c.phases) all.insert(all.end(), p.steps.begin(), p.steps.end());
        json scene = stage(c.type, all);
        addWinObject(scene);
        load(scene);
        if (world->findPath("/Destination")) watchPlaced("player", "Destination");
        watchWin();
        switchLevelOn();
        step();
    }
};

class HandBacks : public HandBackTest, public ::testing::WithParamInterface<HandBackCase> {};

TEST_P(HandBacks, ActAtTheEndOfTheWaitFromTheirFirstFrame) {
    const HandBackCase& c = GetParam();
    setUpStage(c);
    Steps expected = c.phases[0].steps;
    EXPECT_EQ(steps, expected);
    int played = 0;
    for (std::size_t i = 1; i < c.phases.size(); ++i) {
        const Phase& p = c.phases[i];
        SCOPED_TRACE(fmt::format("{} s", p.at));
        // For a 5 s phase this runs framesFor(5) - 0 - 1 frames and the single step below
        // completes the wait, so acting a frame early or late fails.
        step(framesFor(p.at) - played - 1);
        EXPECT_EQ(steps, expected) << "one frame early";
        step();
        played = framesFor(p.at);
        expected.insert(expected.end(), p.steps.begin(), p.steps.end());
        EXPECT_EQ(steps, expected);
    }
    // 40 s outlasts the longest wait in the table, 30 s, so a wait that started over would show up
    // as repeated steps.
    step(framesFor(40));
    EXPECT_EQ(steps, expected) << "it acts once";
}

INSTANTIATE_TEST_SUITE_P(Components, HandBacks, ::testing::ValuesIn(kHandBacks),
                         [](const ::testing::TestParamInfo<HandBackCase>& info) {
                             // This becomes part of the test name, so the types must be unique and
                             // use just letters, digits and underscores.
                             return std::string(info.param.type);
                         });

TEST_F(HandBackTest, APauseDuringTheWaitDelaysTheHandBackByItsLength) {
    // The 5 s wait is made of 2 s before the pause and 3 s after it. A clock that ignored the 4 s
    // pause would reach 6 s and fail the check for empty steps.
    const HandBackCase& c = kHandBacks[0];
    setUpStage(c);
    step(framesFor(2));
    world->setTimeScale(0);
    step(framesFor(4));
    world->setTimeScale(1);
    step(framesFor(3) - 1);
    EXPECT_TRUE(steps.empty());
    step();
    EXPECT_EQ(steps, c.phases[1].steps);
}

class Interrupted : public HandBackTest, public ::testing::WithParamInterface<HandBackCase> {};

TEST_P(Interrupted, SwitchingTheObjectOffDuringTheWaitEndsItForGood) {
    const HandBackCase& c = GetParam();
    const float wait = c.phases[1].at;
    setUpStage(c);
    step(framesFor(wait / 2));
    at("/Level").setActive(false);
    // With a 5 s wait the object is off from 2.5 s to 7.5 s, so a wait that kept running would end
    // here. The 10 s that follow leave room for one that resumes or restarts.
    step(framesFor(wait));
    at("/Level").setActive(true);
    step(framesFor(2 * wait));
    const Steps levelSwitches = {"Level off", "Level on"};
    EXPECT_EQ(steps, levelSwitches)
        << "no hand-back, and switching back on does not start the wait again";
}

// Both cases have an empty first phase, which the expected list relies on: onCamerScript would put
// its "playerCam off" ahead of the level switches.
INSTANTIATE_TEST_SUITE_P(Routines, Interrupted, ::testing::Values(kHandBacks[0], kHandBacks[1]),
                         [](const ::testing::TestParamInfo<HandBackCase>& info) {
                             return std::string(info.param.type);
                         });

}  // namespace
}  // namespace levelscripts
