// The task scripts of the story levels: which visitor shows a step's button,
// what a press switches and in which order, the delays to the next step,
// and the presses that cannot happen twice.
#include "game/objectives/level_task_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/render.h"
#include "level_scripts_fixture.h"

namespace levelscripts {
namespace {

// ---- carry steps ---------------------------------------------------------------------

struct CarryCase {
    // Joined with op as "type.op" to name the call that the scene's button makes.
    const char* type;
    const char* op;  // the operation the scene binds to the step's button
    // The value the press gives to Carrying. The test starts the animator at the opposite value,
    // so that the change can be seen.
    bool pickUp;
    Steps press;  // what the press switches, in order
};

void PrintTo(const CarryCase& c, std::ostream* os) {
    *os << c.type << "." << c.op;
}

// Each script appears twice, once for picking the item up and once for putting it down. "disabled"
// stands for a component switched off while its object stays active, and "off" for the whole
// object. That difference is what the test relies on when the button object returns but cannot be
// pressed.
const CarryCase kCarry[] = {
    {.type = "breakfastTask",
     .op = "onClickButton",
     .pickUp = true,
     .press = {"buttonOncollision disabled", "breakfastOnTable off", "breakfastinHand on",
               "playerAnim Carrying true"}},
    {.type = "breakfastTask",
     .op = "onClickButton2",
     .pickUp = false,
     .press = {"buttonOncollision disabled", "breakfastOnTable on", "breakfastinHand off",
               "playerAnim Carrying false"}},
    {.type = "Level11CakepUttingOnTable",
     .op = "onClickButton",
     .pickUp = true,
     .press = {"buttonOncollision disabled", "breakfastOnTable off", "breakfastinHand on",
               "playerAnim Carrying true"}},
    {.type = "Level11CakepUttingOnTable",
     .op = "onClickButton2",
     .pickUp = false,
     .press = {"buttonOncollision disabled", "breakfastOnTable on", "breakfastinHand off",
               "playerAnim Carrying false"}},
    {.type = "pickingHappyBdayTask",
     .op = "onClickButton",
     .pickUp = true,
     .press = {"buttonOncollision disabled", "happyOnTable off", "happyInhand on",
               "playerAnim Carrying true", "ribbns on"}},
    {.type = "pickingHappyBdayTask",
     .op = "onClickButton2",
     .pickUp = false,
     .press = {"buttonOncollision disabled", "happyOnTable on", "happyInhand off",
               "playerAnim Carrying false", "ribbns on"}},
};

class CarrySteps : public LevelScriptTest, public ::testing::WithParamInterface<CarryCase> {};

// Follows one step from the visitor's arrival to the handover. The button's object and its picture
// are checked separately, because entering and leaving switch the object while the press disables
// the picture.
TEST_P(CarrySteps, ThePressHidesTheButtonForGoodAndTheNextStepFollows) {
    const CarryCase& c = GetParam();
    Steps all = c.press;
    // The next step's volume belongs in the scene from the beginning, but it is kept out of
    // c.press because it must not appear until 2 s later.
    all.push_back("nextCollider on");
    load(stage(c.type, all, json::object(),
               {{"buttonOncollision", buttonCalling(std::string(c.type) + "." + c.op)}}));
    // Hidden by hand, so that a visible button further down can only be the work of the entering
    // visitor.
    at("/buttonOncollision").setActive(false);
    // A watch for a value that already holds would have no change to report, so the animator
    // starts with the opposite one.
    component<engine::Animator>("/playerAnim").setBool("Carrying", !c.pickUp);
    watchBool("playerAnim", "Carrying", c.pickUp);
    switchLevelOn();
    step();

    // The wrong visitor goes first, while the button is still hidden; after the Walker had been
    // in, this check would prove nothing.
    enter("Driver");
    EXPECT_FALSE(shown("/buttonOncollision")) << "only the player character shows the button";
    enter("Walker");
    EXPECT_TRUE(shown("/buttonOncollision"));
    // Drops whatever the arrival recorded, so that the next comparison holds the press alone.
    steps.clear();
    ASSERT_TRUE(press("/buttonOncollision"))
        << component<engine::Button>("/buttonOncollision").whyNotClickable();
    // Reads the watches without running a frame, which shows that these switches happen within the
    // press and keeps the 2 s count below exact.
    poll();
    EXPECT_EQ(steps, c.press);

    leave("Walker");
    EXPECT_FALSE(shown("/buttonOncollision"));
    enter("Walker");
    EXPECT_TRUE(shown("/buttonOncollision")) << "the object comes back";
    // The press disabled the image, and a button without a visible image takes no click. Showing
    // the object again does not enable it, so a second visit cannot schedule the next step twice.
    EXPECT_FALSE(press("/buttonOncollision")) << "its picture does not: it cannot be pressed twice";

    // Together with the single step below this makes framesFor(2) frames since the press: nothing
    // may change up to the last but one, and both volumes swap on the last.
    step(framesFor(2) - 1);
    EXPECT_TRUE(shown("/Level"));
    EXPECT_FALSE(shown("/nextCollider"));
    step();
    EXPECT_TRUE(shown("/nextCollider")) << "the next step's volume, 2 s after the press";
    EXPECT_FALSE(shown("/Level")) << "this step's volume is gone";
}

INSTANTIATE_TEST_SUITE_P(Items, CarrySteps, ::testing::ValuesIn(kCarry),
                         [](const ::testing::TestParamInfo<CarryCase>& info) {
                             // Test names must be unique within a suite, and each script has two
                             // rows, so the operation is added to the type.
                             return std::string(info.param.type) + "_" + info.param.op;
                         });

// ---- pickandDropObjects ----------------------------------------------------------------

TEST_F(LevelScriptTest, PickAndDropShowsItsCutsceneForExactlySixAndAHalfSeconds) {
    // Everything the press does at once, in order: first the item swap, then the four switches
    // that cut to the cutscene view.
    const Steps pick = {"PlayerAnim Carrying true", "wcb disabled", "trail1 off", "trail2 on",
                        "cake1 on", "tray on", "cake2 off", "cube off", "allBtns off",
                        "nextCube on",
                        // the cutscene
                        "cutScene2 on", "Playercamera off", "mainCam on", "joy disabled"};
    // Undoes those four switches in reverse order, joystick first and cutscene last. The item swap
    // is not undone.
    const Steps back = {"joy enabled", "mainCam off", "Playercamera on", "cutScene2 off"};
    Steps all = pick;
    all.insert(all.end(), back.begin(), back.end());
    // The player's view to begin with.
    all.erase(std::find(all.begin(), all.end(), "Playercamera on"));
    load(stage("pickandDropObjects", all, json::object(),
               {{"allBtns", buttonCalling("pickandDropObjects.onClick")},
                {"wcb", json::array({{{"type", "RecordingImage"}}})}}));
    // The canvas has to be enabled first, or the script's disabling of it would not be a change
    // and "joy disabled" would be missing from the steps.
    component<engine::Canvas>("/joy").setEnabled(true);
    watchBool("PlayerAnim", "Carrying", true);
    switchLevelOn();
    step();

    ASSERT_TRUE(press("/allBtns"));
    poll();
    EXPECT_EQ(steps, pick);
    // Cleared so that the list stays empty for as long as the cutscene holds, and then contains
    // the return alone.
    steps.clear();
    // One frame short of 6.5 s. The joystick and the log line are checked here too, since both
    // belong to the return and must not come early.
    step(framesFor(6.5f) - 1);
    EXPECT_TRUE(steps.empty()) << "still in the cutscene view";
    EXPECT_FALSE(component<engine::Canvas>("/joy").enabled());
    EXPECT_FALSE(loggedContains("okay"));
    step();
    EXPECT_EQ(steps, back);
    EXPECT_TRUE(loggedContains("okay"));
}

TEST_F(LevelScriptTest, PickAndDropPutsTheCakeDown) {
    // Only cake2 is listed as a step that switches something on, since it has to begin hidden.
    // cake1 and tray begin shown, as their "off" steps in the expected list require.
    load(stage("pickandDropObjects", {"cake2 on"}, json::object(),
               {{"cube", buttonCalling("pickandDropObjects.onClick2")}}));
    component<engine::Animator>("/PlayerAnim").setBool("Carrying", true);
    watchBool("PlayerAnim", "Carrying", false);
    switchLevelOn();
    step();
    ASSERT_TRUE(press("/cube"));
    poll();
    // Polled without running a frame: putting the cake down has no delay and no cutscene, unlike
    // picking it up.
    EXPECT_EQ(steps, (Steps{"PlayerAnim Carrying false", "cake1 off", "cake2 on", "tray off"}));
}

// ---- balloonsTask ----------------------------------------------------------------------

// Two balloons: the script sits on each balloon's button; the second
// button is the first one's next.
TEST_F(LevelScriptTest, AfterTheLastBalloonTheJoystickStaysOff) {
    // Builds one balloon as a button that carries its own balloonsTask. A null next marks the last
    // balloon and is written to the scene as a JSON null, because a string cannot be made from a
    // null pointer.
    auto balloon = [](const char* name, const char* wall, const char* hand, const char* next,
                      bool shownAtStart) {
        json button = buttonCalling("balloonsTask.onClick1");
        // Points the click at the balloon itself instead of the target buttonCalling filled in;
        // this scene has no "/Level" object to receive it.
        for (json& c : button)
            if (c["type"] == "Button") c["onClick"][0]["target"] = std::string("/") + name;
        button.push_back({{"type", "balloonsTask"},
                          {"BalloonOnWall", std::string("/") + wall},
                          {"BalloonInHand", std::string("/") + hand},
                          {"nextballoonBtn", next ? json(std::string("/") + next) : json(nullptr)},
                          {"joy", "/joy"},
                          {"playerAnim", "/Player"}});
        return json{{"name", name}, {"active", shownAtStart}, {"components", button}};
    };
    // The starting picture is the reverse of the finished one: walls hidden, hands shown and the
    // second balloon hidden, so each switch is visible as a change.
    json objects = json::array({
        {{"name", "joy"}, {"components", json::array({{{"type", "RecordingCanvas"}}})}},
        {{"name", "Player"}, {"components", json::array({animator()})}},
        {{"name", "Wall1"}, {"active", false}},
        {{"name", "Hand1"}},
        {{"name", "Wall2"}, {"active", false}},
        {{"name", "Hand2"}},
        balloon("Balloon1", "Wall1", "Hand1", "Balloon2", true),
        balloon("Balloon2", "Wall2", "Hand2", nullptr, false),
    });
    load({{"objects", objects}});
    watchBool("Player", "Putting", true);
    step();
    // The scene is built without stage() and is live once loaded, so anything recorded during its
    // first frame is dropped here.
    steps.clear();

    ASSERT_TRUE(press("/Balloon1"));
    poll();
    EXPECT_EQ(steps, (Steps{"Balloon1 disabled", "joy disabled", "Player Putting true"}));
    // Set only now that Putting is true, so it reports the moment the flag falls back. The steps
    // are not cleared, and the next list therefore starts with the three from the press.
    watchBool("Player", "Putting", false);
    // The balloon goes up 3 s after its press. One frame earlier the next button must still be
    // hidden, and the frame after brings all four remaining steps together.
    step(framesFor(3) - 1);
    EXPECT_FALSE(shown("/Balloon2"));
    step();
    EXPECT_EQ(steps, (Steps{"Balloon1 disabled", "joy disabled", "Player Putting true",
                            "Player Putting false", "Wall1 on", "Hand1 off", "Balloon2 on"}));

    ASSERT_TRUE(press("/Balloon2")) << "the next balloon's button works without the joystick";
    // Exactly the delay, with no spare frame. Balloon2 has no next button, so this also covers the
    // path through the script where that reference is null.
    step(framesFor(3));
    EXPECT_TRUE(shown("/Wall2"));
    EXPECT_FALSE(shown("/Hand2"));
    EXPECT_FALSE(component<engine::Canvas>("/joy").enabled()) << "nothing gives the joystick back";
    // The first press disabled the button's image, which blocks another click although the object
    // itself was never hidden.
    EXPECT_FALSE(press("/Balloon1")) << "a balloon goes up once";
}

// ---- clothesChanging -------------------------------------------------------------------

TEST_F(LevelScriptTest, ClothesChangingAlwaysPutsOnTheFirstUniform) {
    // Three entries, so that picking the last or a random one would be noticed; the test expects
    // SchoolBlue, the first.
    const json uniforms =
        json::array({{{"name", "SchoolBlue"}}, {{"name", "SchoolRed"}}, {{"name", "Party"}}});
    json scene = stage("clothesChanging", {"nextBtn on", "btn off"}, {{"teamUniforms", uniforms}},
                       {{"btn", buttonCalling("clothesChanging.onClickClothes")}});
    // The script changes the material on its own object, so the renderer has to sit on "/Level"
    // beside it. Pyjamas is not among the uniforms, which makes any change visible.
    for (json& o : scene["objects"])
        if (o["name"] == "Level")
            o["components"].push_back({{"type", "Renderer"}, {"material", {{"name", "Pyjamas"}}}});
    load(scene);
    watchBool("player", "Check", true);
    switchLevelOn();
    step();
    ASSERT_TRUE(press("/btn"));
    poll();
    EXPECT_EQ(component<engine::Renderer>("/Level").material()->name, "SchoolBlue");
    EXPECT_EQ(steps, (Steps{"player Check true", "nextBtn on", "btn off"}));
}

// With an empty list the press must fail before its first switch: the old material stays, the next
// button stays hidden, and the log names the field.
TEST_F(LevelScriptTest, ClothesChangingWithoutUniformsSaysSoAndChangesNothing) {
    json scene = stage("clothesChanging", {"nextBtn on"}, {{"teamUniforms", json::array()}},
                       {{"btn", buttonCalling("clothesChanging.onClickClothes")}});
    for (json& o : scene["objects"])
        if (o["name"] == "Level")
            o["components"].push_back({{"type", "Renderer"}, {"material", {{"name", "Pyjamas"}}}});
    load(scene);
    switchLevelOn();
    step();
    // The result is left unchecked on purpose, as the test judges the press by what it leaves
    // behind.
    press("/btn");
    EXPECT_EQ(component<engine::Renderer>("/Level").material()->name, "Pyjamas");
    EXPECT_FALSE(shown("/nextBtn"));
    EXPECT_TRUE(loggedContains("\"teamUniforms\" has no first material"))
        << fmt::format("{}", fmt::join(logged, "\n"));
}

// ---- cutscene switches -----------------------------------------------------------------

struct SwitchCase {
    const char* type;
    const char* button;  // the object the volume shows, and whose press runs the step
    const char* op;
    Steps press;
    Steps later;  // scheduled after the press
    // Seconds from the press to the later steps; it is not read when later is empty.
    float laterAt;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.type;
}

// An object may occur in both lists: level4GameManager2 switches mainCam on with the press and off
// again 10 s later. level3Task ends by switching off "Level", the object that carries the script,
// so that step has to come last.
const SwitchCase kSwitches[] = {
    {.type = "cutscene2Manager",
     .button = "button",
     .op = "onClickBtn",
     .press = {"PlayerCam off", "player off", "cutScene2 on", "joy1 disabled", "joy2 disabled",
               "mainCam on", "button off", "dummyGranny off"},
     .later = {},
     .laterAt = 0},
    {.type = "level3Task",
     .button = "taskBtn",
     .op = "onClick",
     .press = {"clothBtn on", "newCam on", "player off", "PlayerCam off", "MainCam on",
               "joy disabled", "taskBtn off", "Level off"},
     .later = {},
     .laterAt = 0},
    {.type = "level4GameManager2",
     .button = "carEnterBtn",
     .op = "onClickBtn",
     .press = {"carEnterBtn off", "oldCutScene off", "player off", "PlayerCam off", "mainCam on",
               "newCutscene on", "Car on", "Car placed", "joy disabled"},
     .later = {"mainCam off", "driveCam on", "DriveCan on", "oldMom off", "sitMom on"},
     .laterAt = 10},
};

class CutsceneSwitches : public LevelScriptTest,
                         public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(CutsceneSwitches, TheVolumeShowsTheButtonAndThePressSwitchesToTheCutscene) {
    const SwitchCase& c = GetParam();
    Steps all = c.press;
    all.insert(all.end(), c.later.begin(), c.later.end());
    // No press list contains the button's appearance, so it is added here for the stage, which
    // then begins with the button hidden.
    all.push_back(std::string(c.button) + " on");
    load(stage(c.type, all, json::object(),
               {{c.button, buttonCalling(std::string(c.type) + "." + c.op)}}));
    // Placement is not a switch and needs a watch of its own. Only the row with a car has
    // something to place.
    if (world->findPath("/Car")) watchPlaced("Car", "DestCar");
    switchLevelOn();
    step();

    enter("Driver");
    EXPECT_FALSE(shown(std::string("/") + c.button));
    enter("Walker");
    ASSERT_TRUE(shown(std::string("/") + c.button));
    leave("Walker");
    // Unlike in the carry steps, where leaving hides the button, here it stays until it is
    // pressed.
    EXPECT_TRUE(shown(std::string("/") + c.button)) << "leaving does not hide it";
    steps.clear();
    ASSERT_TRUE(press(std::string("/") + c.button));
    poll();
    EXPECT_EQ(steps, c.press);
    // Rows with no later steps are finished; laterAt is 0 for them, and the count below would ask
    // for a frame less than none.
    if (c.later.empty()) return;
    step(framesFor(c.laterAt) - 1);
    // One frame before laterAt the list must still be the press alone; for level4GameManager2 that
    // is the last frame before 10 s.
    EXPECT_EQ(steps, c.press);
    step();
    Steps expected = c.press;
    expected.insert(expected.end(), c.later.begin(), c.later.end());
    EXPECT_EQ(steps, expected);
}

INSTANTIATE_TEST_SUITE_P(Levels, CutsceneSwitches, ::testing::ValuesIn(kSwitches),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) {
                             return std::string(info.param.type);
                         });

// This volume has no button: entering is enough to start the cutscene. The second visit shows that
// the script keeps no memory of having run.
TEST_F(LevelScriptTest, TheCounterStartsItsCutsceneEachTimeThePlayerWalksUp) {
    const Steps cut = {"cutScene on", "mainCam on", "player off", "PlayerCam off", "joy disabled"};
    load(stage("level5TaskonCounter", cut));
    switchLevelOn();
    step();
    enter("Driver");
    EXPECT_TRUE(steps.empty());
    enter("Walker");
    EXPECT_EQ(steps, cut);

    // Play comes back by other means; walking up again cuts to it again.
    for (const char* o : {"/cutScene", "/mainCam"}) at(o).setActive(false);
    // Every object goes back to its state before the cut. Left as they were, the second cut would
    // switch nothing and the steps would stay empty.
    for (const char* o : {"/player", "/PlayerCam"}) at(o).setActive(true);
    component<engine::Canvas>("/joy").setEnabled(true);
    leave("Walker");
    // Cleared after the reset and the exit, so neither can add to the list compared below.
    steps.clear();
    enter("Walker");
    EXPECT_EQ(steps, cut);
}

}  // namespace
}  // namespace levelscripts
