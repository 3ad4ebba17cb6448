// The finale scripts of the story levels: who shows the button, the switch
// to the closing cutscene in the script's order, and the win through the
// level timer exactly when the cutscene is over, held back by a pause.
#include "game/objectives/level_finale_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level_scripts_fixture.h"

namespace levelscripts {
namespace {

// Runs the story levels' finale scripts on a generated stage and compares the recorded switches,
// in order, with a table. A row says what starts the script and what it has switched by which
// second. setUpStage builds and loads the stage from the row, begin plays the first frame and any
// button press, and the tests then step the clock to the win. The shared steps list collects what
// happened, so it is cleared wherever preparation would otherwise show up in it. The last drive's
// script has a test of its own, because it does not win by itself.
enum class Start { FirstFrame, PlayerButton, CarButton };

// For a FirstFrame row, button and op are null and must not be read. The first phase is at 0 s and
// the times rise from there.
struct FinaleCase {
    const char* type;
    Start start;
    const char* button;  // shown by the volume, pressed by the player
    const char* op;      // what the scene binds to it
    std::vector<Phase> phases;
};

// GoogleTest finds this by argument lookup and prints the script's name for a failed row instead
// of the raw bytes of the struct.
void PrintTo(const FinaleCase& c, std::ostream* os) {
    *os << c.type;
}

// The order of rows matters, since tests below pick rows 4 to 7 by index. The step texts must
// match the recorder's wording exactly: "on" and "off" for objects, "enabled" and "disabled" for
// canvases and images. They also set the stage, as "MainCam on" makes MainCam start switched off.
const FinaleCase kFinales[] = {
    {.type = "level7selectionTask",
     .start = Start::PlayerButton,
     .button = "button1",
     .op = "onClickbtn",
     .phases =
         {{0, {"PlayerAnim Carrying false", "wallPainting on", "frameinHand off", "button1 off"}},
          {2, {"Animcamera on", "playerCamera off"}},
          {4, {"won"}}}},
    {.type = "level2curscene2Manager",
     .start = Start::PlayerButton,
     .button = "button",
     .op = "onClickBtn",
     .phases = {{0,
                 {"PlayerCam off", "player off", "MainCam on", "cutScene1 off", "cutScene2 on",
                  "timeline1 off", "timeline2 on", "joy disabled", "button off"}},
                {16, {"won"}}}},
    {.type = "level3Task2",
     .start = Start::FirstFrame,
     .button = nullptr,
     .op = nullptr,
     .phases = {{0, {}},
                {3, {"girl off", "boy off", "playerCam off", "timeline on"}},
                {32, {"won"}}}},
    {.type = "level10AgainTimeline",
     .start = Start::FirstFrame,
     .button = nullptr,
     .op = nullptr,
     .phases = {{0, {"joy disabled", "playerCam off", "MainCam on", "timeline on"}}, {5, {"won"}}}},
    {.type = "level11FinalCUUUT",
     .start = Start::FirstFrame,
     .button = nullptr,
     .op = nullptr,
     .phases = {{0, {"mainCam on", "playerCam off", "cutScene on"}}, {4, {"won"}}}},
    {.type = "level12FinalCut",
     .start = Start::CarButton,
     .button = "button",
     .op = "onClickBtn",
     .phases = {{0, {"mainCamera on", "Cutscene on", "driveCamera off", "button disabled"}},
                {12, {"won"}}}},
    {.type = "level13FinalCut",
     .start = Start::CarButton,
     .button = "button",
     .op = "onClickBtn",
     .phases = {{0,
                 {"button disabled", "car off", "mainCam on", "cutsceneNew on", "DriveCan off",
                  "DriveCam off"}},
                {10, {"won"}}}},
    {.type = "level14FinalTask",
     .start = Start::PlayerButton,
     .button = "btn",
     .op = "onClickBtn",
     .phases = {{0,
                 {"btn disabled", "timline1 off", "player off", "PlayerCam off", "MainCam on",
                  "joy disabled", "timeline2 on"}},
                {35, {"won"}}}},
};

class FinaleTest : public LevelScriptTest {
protected:
    void setUpStage(const FinaleCase& c) {
        Steps all;
        // Steps of later phases are needed too, because stage derives the starting states from the
        // whole list.
        for (const Phase& p : c.phases) all.insert(all.end(), p.steps.begin(), p.steps.end());
        std::map<std::string, json> extra;
        if (c.button) extra[c.button] = buttonCalling(std::string(c.type) + "." + c.op);
        json scene = stage(c.type, all, json::object(), extra);
        addWinObject(scene);
        load(scene);
        // No row lists "button on", so stage leaves the button showing. It has to start hidden for
        // begin to see the visitor bring it up.
        if (c.button) at(std::string("/") + c.button).setActive(false);
        if (world->findPath("/PlayerAnim")) {
            // Carrying is set to true before the watch is added. A watch whose condition already
            // holds is noted at the next poll, which would put the step in the wrong place.
            component<engine::Animator>("/PlayerAnim").setBool("Carrying", true);
            watchBool("PlayerAnim", "Carrying", false);
        }
        watchWin();
        switchLevelOn();
    }
    // The first frame, or the visitor walking or driving in and pressing.
    void begin(const FinaleCase& c) {
        // This is the script's first frame. For a FirstFrame row it already performs phase 0, so
        // those steps must be kept and the function returns before it touches the null button.
        step();
        if (c.start == Start::FirstFrame) return;
        const std::string button = std::string("/") + c.button;
        enter(c.start == Start::PlayerButton ? "Driver" : "Walker");
        EXPECT_FALSE(shown(button)) << "the wrong visitor shows no button";
        enter(c.start == Start::PlayerButton ? "Walker" : "Driver");
        ASSERT_TRUE(shown(button));
        // Drops the "button on" left by the visitor, so that phase 0 starts with the press.
        steps.clear();
        ASSERT_TRUE(press(button)) << component<engine::Button>(button).whyNotClickable();
        // The press happens between frames, so a watched change that no later switch has flushed
        // is picked up here.
        poll();
    }
};

class Finales : public FinaleTest, public ::testing::WithParamInterface<FinaleCase> {};

TEST_P(Finales, SwitchToTheClosingCutsceneThenWinWhenItIsOver) {
    const FinaleCase& c = GetParam();
    setUpStage(c);
    begin(c);
    Steps expected = c.phases[0].steps;
    EXPECT_EQ(steps, expected);
    int played = 0;
    for (std::size_t i = 1; i < c.phases.size(); ++i) {
        const Phase& p = c.phases[i];
        SCOPED_TRACE(fmt::format("{} s", p.at));
        // Steps to one frame before the phase, then plays that frame alone. For
        // level7selectionTask, 2 s is 8 frames: 7, a check, then 1. The phase at 4 s is frame 16,
        // so 16 - 8 - 1 = 7 more come first.
        step(framesFor(p.at) - played - 1);
        EXPECT_EQ(steps, expected) << "one frame early";
        step();
        played = framesFor(p.at);
        expected.insert(expected.end(), p.steps.begin(), p.steps.end());
        EXPECT_EQ(steps, expected);
    }
    EXPECT_EQ(fieldTarget("temp"), &at("/Win")) << "temp keeps the object the win went through";
}

INSTANTIATE_TEST_SUITE_P(Levels, Finales, ::testing::ValuesIn(kFinales),
                         [](const ::testing::TestParamInfo<FinaleCase>& info) {
                             return std::string(info.param.type);
                         });

TEST_F(FinaleTest, APauseDuringTheClosingCutsceneDelaysTheWinByItsLength) {
    const FinaleCase& c = kFinales[7];
    // Guards the index above: a reordered table stops the test here instead of timing another
    // script.
    ASSERT_STREQ(c.type, "level14FinalTask");
    setUpStage(c);
    begin(c);
    step(framesFor(20));
    // At time scale 0 the next 48 frames add no game time. The 80 frames before and 60 after make
    // 140 frames of 0.25 s, which is the 35 s of the row.
    world->setTimeScale(0);
    step(framesFor(12));
    world->setTimeScale(1);
    step(framesFor(15) - 1);
    EXPECT_FALSE(contains(steps, "won")) << "35 s of game time have not passed yet";
    step();
    EXPECT_TRUE(contains(steps, "won"));
}

TEST_F(FinaleTest, WithoutAnActiveWinObjectTheLevelStaysInTheCutscene) {
    const FinaleCase& c = kFinales[4];
    ASSERT_STREQ(c.type, "level11FinalCUUUT");
    setUpStage(c);
    at("/Win").setActive(false);
    // Switching Win off was itself recorded, and begin does not clear the list for a FirstFrame
    // row.
    steps.clear();
    begin(c);
    // 10 s goes well past the 4 s at which this row would otherwise win.
    step(framesFor(10));
    EXPECT_EQ(steps, c.phases[0].steps) << "no win";
    EXPECT_EQ(fieldTarget("temp"), nullptr);
    EXPECT_TRUE(at("/cutScene").activeSelf());
    EXPECT_TRUE(loggedContains("no active object tagged \"Win\""))
        << fmt::format("{}", fmt::join(logged, "\n"));
}

// Before the press the button comes and goes with the car; after it, the
// object still does but its picture stays hidden.
class ByCar : public FinaleTest, public ::testing::WithParamInterface<FinaleCase> {};

// Driver is a visitor separate from the script's own "car" object, so it can still come and go
// after level13FinalCut has switched that object off.
TEST_P(ByCar, TheButtonFollowsTheCarAndIsPressedOnce) {
    setUpStage(GetParam());
    step();
    enter("Driver");
    EXPECT_TRUE(shown("/button"));
    leave("Walker");
    EXPECT_TRUE(shown("/button")) << "someone else leaving";
    leave("Driver");
    EXPECT_FALSE(shown("/button"));
    enter("Driver");
    ASSERT_TRUE(press("/button"));
    leave("Driver");
    EXPECT_FALSE(shown("/button"));
    enter("Driver");
    EXPECT_TRUE(shown("/button"));
    EXPECT_FALSE(press("/button"));
}

INSTANTIATE_TEST_SUITE_P(Levels, ByCar, ::testing::Values(kFinales[5], kFinales[6]),
                         [](const ::testing::TestParamInfo<FinaleCase>& info) {
                             return std::string(info.param.type);
                         });

// ---- level15FinalTask ---------------------------------------------------------------------

TEST_F(LevelScriptTest, TheLastDrivesVolumeSwapsTheDrivingControlsForItsButton) {
    const Steps cut = {"driveCam off", "MainCam on", "Cutscene1 off", "cutscene2 on"};
    Steps all = cut;
    // Listed only so that stage starts the button hidden. The press itself is compared with cut,
    // which leaves it out.
    all.push_back("button on");
    json scene = stage("level15FinalTask", all, json::object(),
                       {{"button", buttonCalling("level15FinalTask.onClick")}});
    // With a working Win object and its watch in place, a win would be noted, so its absence below
    // means something.
    addWinObject(scene);
    load(scene);
    watchWin();
    switchLevelOn();
    step();

    enter("Walker");
    EXPECT_TRUE(steps.empty()) << "only the car counts";
    enter("Driver");
    EXPECT_EQ(steps, (Steps{"button on", "DriveCanvas off"}));
    leave("Walker");
    leave("Driver");
    EXPECT_EQ(steps, (Steps{"button on", "DriveCanvas off", "button off", "DriveCanvas on"}));

    enter("Driver");
    // Forgets the swap of controls made on entering, leaving just what the press does.
    steps.clear();
    ASSERT_TRUE(press("/button"));
    EXPECT_EQ(steps, cut);
    step(framesFor(60));
    EXPECT_EQ(steps, cut) << "this finale does not win by itself";
    EXPECT_TRUE(press("/button")) << "its button stays up";
    // The list was not cleared after the first press, so a switch made by the second would appear
    // as an extra entry.
    EXPECT_EQ(steps, cut) << "a second press changes nothing further";
}

}  // namespace
}  // namespace levelscripts
