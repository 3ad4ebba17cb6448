// The level controller in a real (small) gameplay scene: level set-up for all
// fifteen levels, the countdown and its time-out, the panels and offers, and
// the scene loads that end a level.
#include "game/mission/game_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <glm/glm.hpp>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/transform.h"
#include "engine/headless/autoplay.h"
#include "engine/render/render.h"
#include "engine/timeline/timeline.h"
#include "engine/ui/ui.h"
#include "game/cutscenes/timeline_controller.h"
#include "game/objectives/conditioner.h"
#include "gameplay_fixture.h"

namespace missiontest {
namespace {

using game::GameManager;

// The countdown text's two colours: white while at least ten seconds are left, red once the time
// has dropped below ten.
const glm::vec4 kWhite{1, 1, 1, 1};
const glm::vec4 kRed{1, 0, 0, 1};

// ---- level set-up ------------------------------------------------------------

struct SetUpCase {
    int level;
    const char* brief;
    // The text is written even when the panel stays hidden. Level 0 has a brief but expects no
    // panel on its first frame.
    bool briefShown;
    const char* cutscene;  // nullptr: none started
    // The seconds as the scene's probe saw them before the first countdown step, in the plain form
    // of formatSeconds() and not as minutes and seconds.
    const char* timerText;
};

// The briefs are compared character by character, including their spelling and the space at the
// end of level 3's, so a text corrected in one place must be corrected in the other. Level 1's
// 90.5 is the one length with a fraction and shows that it survives into the text.
const SetUpCase kSetUps[] = {
    {0, "Go and wake Chris and Sarah Up!", false, "Granny1", "60"},
    {1, "Go in the Kitchen and Ask Wang Chu to ready the BreakFast for Children!", true, nullptr,
     "90.5"},
    {2, "Go and Dress Up Chris and sara with school Uniforms", true, nullptr, "80"},
    {3, "kids are waiting for BreakFast,Go in Kitchen and serve them. ", true, nullptr, "90"},
    {4, "School Bus Has Arrived, Walk to the bus to drop your kids.", true, "SchoolBusArrived",
     "100"},
    {5, "Pick the dirty clotes from cupboard and wash them in the machine.", true,
     "Clothes_Machine", "110"},
    {6, "Take your car and go to the super market to buy some food.", true, nullptr, "120"},
    {7, "Kids are returned to home, Take your Items and get Back to Home.", true, "KidsReturn",
     "130"},
    {8, "Its Time to Watering the Plants , Take the Water Pot.", true, "Water_Plant1", "140"},
    {9, "Kids are waiting in the Car , Take them to the Park.", true, "KidsWaiting_Car", "150"},
    {10, "Parents are home now , Take kids back to home and have some family Time.", true,
     "MomDadReturn", "160"},
    {11, "Your Family is getting Bored,Lets On Tv and have fun.", true, "FamilyBored", "170"},
    {12, "Help the Kids to solve their HomeWork.", true, "HomeWorkTime", "180"},
    {13, "It's a dinner time, Your Maid is done with Cooking, Take and serve the dinner.", true,
     "DinnerOne", "190"},
    {14, "Kids are sleeping in their room, Go and sleep with them.", true, "KidsSleepingNight",
     "200"},
};

void PrintTo(const SetUpCase& c, std::ostream* os) {
    *os << "level " << c.level;
}

// Runs the same first-frame checks once per entry of kSetUps, each in a fixture of its own.
class LevelSetUp : public GamePlayTest, public ::testing::WithParamInterface<SetUpCase> {};

TEST_P(LevelSetUp, FirstFrame) {
    const SetUpCase& c = GetParam();
    GameManager& gm = startLevel(c.level);
    EXPECT_EQ(gm.currentLevel, c.level);

    // Covers all fifteen nodes, so a neighbouring level left switched on fails too. An empty path
    // stands for the level node itself.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(levelAt(i, "").activeSelf(), i == c.level) << "level node " << i;

    EXPECT_EQ(text("/Canvas/BriefPanel/Brief"), c.brief);
    EXPECT_EQ(active("/Canvas/BriefPanel"), c.briefShown);

    // Two separate facts are checked: which cutscene the controller was set to, and which asset
    // reached the timeline player. Setting the first without playing it would otherwise go
    // unnoticed.
    auto* controller = at("/Canvas/ActionBtn").getComponent<game::TimelineController>();
    const engine::TimelineAsset* played =
        at("/Director/Timeline").getComponent<engine::TimelinePlayer>()->asset();
    if (c.cutscene) {
        EXPECT_STREQ(game::cutsceneName(controller->Cutscene), c.cutscene);
        ASSERT_NE(played, nullptr) << "the controller was set but Play never reached the director";
        EXPECT_EQ(played->name, c.cutscene);
    } else {
        // The message is built only if the check fails, and played is not null in that case, so
        // reading its name here cannot dereference a null pointer.
        EXPECT_EQ(played, nullptr) << "started " << played->name;
    }
    EXPECT_FALSE(active("/Director/CutCam")) << "the director was not put into the gameplay view";

    const engine::Transform& player = at("/Player").transform();
    // Level 0 leaves the player where the scene puts it; the other levels move it to the position
    // and rotation of their child 0.
    if (c.level == 0) {
        EXPECT_TRUE(engine::approximatelyEqual(player.position(), glm::vec3(-5, 0, -5)));
    } else {
        const engine::Transform& spawn = levelAt(c.level, "0").transform();
        EXPECT_TRUE(engine::approximatelyEqual(player.position(), spawn.position()));
        EXPECT_TRUE(engine::approximatelyEqual(player.rotation(), spawn.rotation()));
    }
    const engine::Transform& car = at("/Car").transform();
    // The car's place in the scene, kept by every level but two. Level 7 moves it to child 0,
    // which is also the player's start, and level 10 to child 1.
    glm::vec3 carAt{50, 0, 50};
    if (c.level == 7) carAt = levelAt(7, "0").transform().position();
    if (c.level == 10) carAt = levelAt(10, "1").transform().position();
    EXPECT_TRUE(engine::approximatelyEqual(car.position(), carAt));
    // Level 10 must turn the car as well as move it; for level 7 the position alone is checked.
    if (c.level == 10) {
        EXPECT_TRUE(
            engine::approximatelyEqual(car.rotation(), levelAt(10, "1").transform().rotation()));
    }
    EXPECT_EQ(active("/Car/Kids"), c.level == 9 || c.level == 10);

    // Levels 13 and 14 are the night levels: they get the "Night" skybox and a blue sun, while the
    // others leave the skybox unset and the sun as the scene has it.
    const bool night = c.level >= 13;
    const auto& sky = world->service<engine::RenderSettings>().skybox();
    if (night) {
        // Fatal, because the next line reads the name through this pointer.
        ASSERT_NE(sky, nullptr);
        EXPECT_EQ(sky->name, "Night");
    } else {
        EXPECT_EQ(sky, nullptr);
    }
    EXPECT_EQ(at("/Sun").getComponent<engine::Light>()->color(),
              night ? glm::vec4(0, 0, 1, 1) : glm::vec4(1, 0.9f, 0.8f, 1));

    EXPECT_EQ(at("/Probe").getComponent<StartProbe>()->seen, c.timerText);
    // The first frame already counted down once.
    EXPECT_FLOAT_EQ(gm.Timer, levelSeconds(c.level) - kStep);
    // Catches set-up steps that log an error and carry on, which the comparisons above could miss.
    EXPECT_FALSE(loggedContains("error: ")) << fmt::format("{}", fmt::join(logged, "\n"));
}

INSTANTIATE_TEST_SUITE_P(AllLevels, LevelSetUp, ::testing::ValuesIn(kSetUps), [](const auto& info) {
    return "Level" + std::to_string(info.param.level);
});

using GameManagerTest = GamePlayTest;

TEST_F(GameManagerTest, WithoutDirectorTheLevelStillSetsUp) {
    // Has to replace the scene file before startLevel() loads it. Level 4 is a useful choice
    // because it normally starts a cutscene, so the director would really be needed.
    writeScene(gameplayScene(/*withDirector=*/false));
    GameManager& gm = startLevel(4);
    EXPECT_TRUE(loggedContains("warning: GameManager: no cutscene director"))
        << fmt::format("{}", fmt::join(logged, "\n"));
    EXPECT_TRUE(active("/Canvas/BriefPanel"));
    EXPECT_EQ(at("/Probe").getComponent<StartProbe>()->seen, "100");
    EXPECT_FLOAT_EQ(gm.Timer, 100 - kStep);
}

// The controller finds level children by index: one added above them, or
// one taken away, refuses the scene at load naming the level and index
// rather than moving the player's or the car's start. A child the content
// gives a component is known by it and may be renamed.
TEST_F(GameManagerTest, MisplacedIndexedLevelChildIsRefusedAtLoad) {
    struct Case {
        const char* what;
        int level;
        // Edits the level's JSON node in place, before the scene is written out.
        std::function<void(json& level)> change;
        // A part of the first error the load adds, not the whole message.
        const char* expected;  // nullptr: the scene loads
    };
    // Inserting "Lamp" at the top of level 10 pushes "PlayerStart" from index 0 to 1, so the check
    // finds "Lamp" at 0. In level 11 the object at index 2 is known by its Renderer: the right
    // name without one is refused, and another name with one is accepted.
    const Case cases[] = {
        {"a child added at the top", 10,
         [](json& l) {
             l["children"].insert(l["children"].begin(), json{{"name", "Lamp"}});
         },
         "level 10 (/Levels/L10) must have \"PlayerStart\" as its child #0, found \"Lamp\""},
        {"the car's start renamed", 10, [](json& l) { l["children"][1]["name"] = "CarSpot"; },
         "must have \"CarStart\" as its child #1, found \"CarSpot\""},
        {"too few children", 10, [](json& l) { l["children"] = json::array({l["children"][0]}); },
         "must have \"CarStart\" as its child #1, found none (it has 1)"},
        {"a child without the component moved to its index", 11,
         [](json& l) {
             // A bare node with the expected name goes in at index 2 and pushes the real one to 3.
             // A check by name would let this through.
             l["children"].insert(l["children"].begin() + 2, json{{"name", "TvScreenOn"}});
         },
         "level 11 (/Levels/L11) must have an object with a Renderer (the content's "
         "\"TvScreenOn\") as its child #2, found \"TvScreenOn\", which has no Renderer"},
        {"a child with its component renamed", 11,
         [](json& l) { l["children"][2]["name"] = "Screen"; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so that one case's damage does not add to the next.
        json scene = gameplayScene();
        // Iterates by reference: the change has to reach the scene itself and would be lost on a
        // copy.
        for (json& o : scene["objects"])
            if (o["name"] == "Levels") c.change(o["children"][static_cast<std::size_t>(c.level)]);
        writeScene(scene);
        // Marks where this load's errors begin, so that messages left by earlier cases are not
        // mistaken for the new one.
        const std::size_t before = world->contentErrors().size();
        if (!c.expected) {
            EXPECT_TRUE(world->loadSceneNow("GamePlay"))
                << (world->contentErrors().size() > before ? world->contentErrors()[before] : "");
            continue;
        }
        EXPECT_FALSE(world->loadSceneNow("GamePlay"));
        const auto& errors = world->contentErrors();
        ASSERT_GT(errors.size(), before);
        const std::string& first = errors[before];
        EXPECT_NE(first.find("object /GameManager: GameManager.levels: "), std::string::npos)
            << first;
        EXPECT_NE(first.find(c.expected), std::string::npos) << first;
        EXPECT_EQ(world->findPath("/Levels"), nullptr) << "nothing of the refused scene is built";
    }
}

TEST_F(GameManagerTest, StoredLevelOutOfRangeIsClampedWithAWarning) {
    struct Case {
        int32_t stored;
        int played;
    };
    // Valid levels run from 0 to 14. 15 is the first value past the end, 20 lies well beyond it
    // and -3 below the start; they play as 14, 14 and 0.
    for (Case c : {Case{20, 14}, Case{15, 14}, Case{-3, 0}}) {
        SCOPED_TRACE(c.stored);
        // Without this, the warning from an earlier case could satisfy the check below.
        logged.clear();
        prefs().setInt("CurentLevel", c.stored);
        GameManager& gm = startStored();
        EXPECT_EQ(gm.currentLevel, c.played);
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(levelAt(i, "").activeSelf(), i == c.played) << "level node " << i;
        EXPECT_TRUE(loggedContains("\"CurentLevel\" is " + std::to_string(c.stored)))
            << fmt::format("{}", fmt::join(logged, "\n"));
        // The clamp applies to the level being played. The stored number stays as it was and is
        // not overwritten with the corrected one.
        EXPECT_EQ(prefs().getInt("CurentLevel"), c.stored);
    }
}

TEST_F(GameManagerTest, MissingCountdownLengthIsReportedAndDoesNotFailTheLevel) {
    writeScene(gameplayScene(true, /*withTimes=*/false));
    startLevel(3);
    // Two seconds at 0.25 s per frame, long enough for a countdown without a length to run out if
    // the level treated it as zero time left.
    frames(8);
    EXPECT_TRUE(loggedContains("\"times\" has 0 entries, level 3 needs entry 3"))
        << fmt::format("{}", fmt::join(logged, "\n"));
    EXPECT_FALSE(active("/Canvas/Fail"));
    // A game over would have slowed the world to 0.001, so full speed confirms that none happened.
    EXPECT_EQ(world->timeScale(), 1.0f);
}

// ---- countdown -----------------------------------------------------------------

TEST_F(GameManagerTest, CountdownTextRoundsToWholeSecondsBeforeSplitting) {
    GameManager& gm = startLevel(1);
    // Stops the countdown so that the value set by hand is the one the next frame prints.
    gm.Timer_Stop();
    // Rounding comes before the split into minutes and seconds: 119.7 becomes 120 and then "2:0",
    // whereas splitting first would leave 59.7 and print "1:60". Seconds get no leading zero, so
    // 125 prints as "2:5".
    const std::pair<float, const char*> cases[] = {
        {125, "2:5"},   {59.4f, "0:59"}, {119.7f, "2:0"}, {0.4f, "0:0"},    {60, "1:0"},
        {9.5f, "0:10"}, {61.49f, "1:1"}, {3600, "60:0"},  {599.5f, "10:0"}, {0.6f, "0:1"},
    };
    for (auto [seconds, shown] : cases) {
        gm.Timer = seconds;
        frames(1);
        EXPECT_EQ(text("/Canvas/Timer"), shown) << seconds << " s";
        EXPECT_EQ(gm.Timer, seconds) << "held countdown moved";
    }
}

TEST_F(GameManagerTest, DefaultTextFormOfSeconds) {
    const std::pair<float, const char*> cases[] = {
        {120, "120"}, {90.5f, "90.5"}, {45.25f, "45.25"}, {0, "0"}, {7, "7"}};
    for (auto [seconds, shown] : cases) EXPECT_EQ(GameManager::formatSeconds(seconds), shown);
}

TEST_F(GameManagerTest, CountdownRunsOnGameTime) {
    GameManager& gm = startLevel(2);  // 80 s
    frames(3);
    // Loading has already run one frame, so four frames of 0.25 s have passed: 80 - 1 = 79.
    EXPECT_FLOAT_EQ(gm.Timer, 79);
    EXPECT_EQ(text("/Canvas/Timer"), "1:19");
    // At half speed a frame takes off 0.125 s, so the next four cost 0.5 s and leave 78.5.
    world->setTimeScale(0.5f);
    frames(4);
    EXPECT_FLOAT_EQ(gm.Timer, 78.5f);
}

TEST_F(GameManagerTest, CountdownHoldsButTextIsStillRewritten) {
    struct Hold {
        const char* name;
        std::function<void(GameManager&)> hold;
    };
    // Three independent reasons to hold the countdown: its own stop switch, the paused world, and
    // the win panel being visible, even when it was switched on directly as here.
    const Hold holds[] = {
        {"timer stopped", [](GameManager& g) { g.Timer_Stop(); }},
        {"paused", [](GameManager& g) { g.Pause(); }},
        {"win panel shown", [](GameManager& g) { g.GameWinPanel->setActive(true); }},
    };
    for (const auto& h : holds) {
        SCOPED_TRACE(h.name);
        GameManager& gm = startLevel(5);
        gm.Timer = 50;
        h.hold(gm);
        // Planted so that "0:50" can appear only if the text is rewritten while the countdown
        // stands still.
        at("/Canvas/Timer").getComponent<engine::Text>()->setText("stale");
        frames(3);
        EXPECT_EQ(gm.Timer, 50);
        EXPECT_EQ(text("/Canvas/Timer"), "0:50");
    }
}

TEST_F(GameManagerTest, TimerStartResumesAStoppedCountdown) {
    GameManager& gm = startLevel(5);
    gm.Timer = 50;
    gm.Timer_Stop();
    frames(2);
    gm.Timer_Start();
    frames(2);
    // The two stopped frames cost nothing and the two after the restart cost 0.25 s each: 50 - 0.5
    // = 49.5.
    EXPECT_FLOAT_EQ(gm.Timer, 49.5f);
}

TEST_F(GameManagerTest, LowTimeTurnsRedAndStaysRed) {
    // The limit itself does not count as low: exactly 10 stays white and 9.99 turns red.
    const std::pair<float, bool> cases[] = {{10.5f, false}, {10, false}, {9.99f, true}, {1, true}};
    for (auto [seconds, red] : cases) {
        SCOPED_TRACE(seconds);
        GameManager& gm = startLevel(1);
        gm.Timer_Stop();
        gm.Timer = seconds;
        frames(1);
        EXPECT_EQ(gm.timertxt->color(), red ? kRed : kWhite);
    }
    GameManager& gm = startLevel(1);
    gm.Timer = 5;
    frames(1);
    gm.ExtraTimeYes();
    frames(1);
    // Extra time is added to what is left: 5 - 0.25 + 30 - 0.25 = 34.5. Setting the timer to 30
    // would give 29.75 here and fail. The text stays red although plenty of time is left again.
    EXPECT_GT(gm.Timer, 30);
    EXPECT_EQ(gm.timertxt->color(), kRed);
}

TEST_F(GameManagerTest, TimeOutEndsTheLevelExactlyOnce) {
    GameManager& gm = startLevel(1);
    // The first frame leaves 0.05 s and must not end the level. The second passes zero, and the
    // timer is set to exactly 0 for the game over.
    gm.Timer = 0.3f;
    frames(1);
    EXPECT_FALSE(active("/Canvas/Fail"));
    frames(1);
    EXPECT_EQ(text("/Canvas/Timer"), "0:0");
    EXPECT_EQ(gm.Timer, 0);
    // Reads the opposite of its name: true while the time-out is still armed, false once it has
    // fired. ExtraTimeYes() sets it to true again.
    EXPECT_FALSE(gm.Gameover);
    EXPECT_TRUE(active("/Canvas/Fail"));
    EXPECT_EQ(world->masterVolume(), 0);
    EXPECT_FLOAT_EQ(world->timeScale(), 0.001f);

    // Anything a second game over would redo is put back; the countdown runs
    // on below zero and must leave it alone.
    at("/Canvas/Fail").setActive(false);
    world->setTimeScale(1);
    world->setMasterVolume(1);
    // Five more seconds take the timer from 0 to about -5, giving a repeated time-out twenty
    // chances to fire. The text must hold at "0:0" instead of showing negative time.
    frames(20);
    EXPECT_LT(gm.Timer, -4);
    EXPECT_FALSE(active("/Canvas/Fail"));
    EXPECT_EQ(world->timeScale(), 1);
    EXPECT_EQ(world->masterVolume(), 1);
    EXPECT_EQ(text("/Canvas/Timer"), "0:0");
}

// ---- extra time ----------------------------------------------------------------

TEST_F(GameManagerTest, ExtraTimeIsOfferedOnceAndRearmsTheTimeOut) {
    GameManager& gm = startLevel(3);
    // Less than one frame of 0.25 s, so the next frame is the time-out.
    gm.Timer = 0.1f;
    frames(1);
    ASSERT_TRUE(active("/Canvas/Fail"));

    gm.ExtraTimeFunction();
    EXPECT_TRUE(active("/Canvas/ExtraTime"));
    // Marks the level's one offer as used, which is what makes the second request further down
    // fail the level instead.
    EXPECT_TRUE(gm.extralivecheck);

    gm.ExtraTimeYes();
    EXPECT_FALSE(active("/Canvas/ExtraTime"));
    // The time-out left the timer at 0, so adding 30 gives exactly 30.
    EXPECT_EQ(gm.Timer, 30);
    EXPECT_TRUE(gm.Gameover);
    EXPECT_EQ(world->timeScale(), 1);
    EXPECT_EQ(world->masterVolume(), 1);
    EXPECT_TRUE(active("/Canvas/Fail"))
        << "accepting extra time leaves the fail panel to the scene";

    // Hidden by hand because accepting the extra time does not do it; otherwise the panel still
    // showing would look like a second time-out.
    at("/Canvas/Fail").setActive(false);
    gm.Timer = 0.1f;
    frames(1);
    EXPECT_TRUE(active("/Canvas/Fail")) << "the re-armed time-out did not fire";
    EXPECT_EQ(world->masterVolume(), 0);

    at("/Canvas/Fail").setActive(false);
    world->setTimeScale(1);
    // The second request shows no offer and goes straight to the fail panel, slowing the world to
    // 0.001 again.
    gm.ExtraTimeFunction();
    EXPECT_FALSE(active("/Canvas/ExtraTime")) << "a second offer in one level";
    EXPECT_TRUE(active("/Canvas/Fail"));
    EXPECT_FLOAT_EQ(world->timeScale(), 0.001f);
}

TEST_F(GameManagerTest, DecliningExtraTimeFailsTheLevel) {
    GameManager& gm = startLevel(3);
    gm.Timer = 0.1f;
    frames(1);
    gm.ExtraTimeFunction();
    // Hidden first, so that the panel seen below must come from declining and not from the earlier
    // time-out.
    at("/Canvas/Fail").setActive(false);
    gm.ExtraTimeNo();
    EXPECT_FALSE(active("/Canvas/ExtraTime"));
    EXPECT_TRUE(active("/Canvas/Fail"));
    EXPECT_FLOAT_EQ(world->timeScale(), 0.001f);
    EXPECT_EQ(gm.Timer, 0);
}

// ---- pause ---------------------------------------------------------------------

TEST_F(GameManagerTest, PauseSilencesAndFreezesResumeRestores) {
    GameManager& gm = startLevel(6);
    // Silence before the pause shows that Resume() sets the volume to 1 and does not bring back
    // the value from before.
    world->setMasterVolume(0);
    gm.Pause();
    EXPECT_TRUE(active("/Canvas/Pause"));
    EXPECT_EQ(world->timeScale(), 0);
    EXPECT_EQ(world->masterVolume(), 0);
    const float held = gm.Timer;
    frames(4);
    EXPECT_EQ(gm.Timer, held);

    gm.Resume();
    EXPECT_FALSE(active("/Canvas/Pause"));
    EXPECT_EQ(world->timeScale(), 1);
    EXPECT_EQ(world->masterVolume(), 1);
    frames(1);
    // The countdown goes on from the held value and loses one normal frame; the paused frames are
    // not made up for.
    EXPECT_FLOAT_EQ(gm.Timer, held - kStep);
}

// ---- winning -------------------------------------------------------------------

TEST_F(GameManagerTest, WinningPaysShowsThePanelAndHoldsTheCountdown) {
    struct Case {
        int level;
        bool nextShown;
    };
    // Level 14 is the last one, so its win must hide the Next button; 0 and 13 cover the first
    // level and the last that still has a successor.
    for (Case c : {Case{0, true}, Case{13, true}, Case{14, false}}) {
        SCOPED_TRACE(c.level);
        prefs().deleteAll();
        prefs().setInt("UnlockedLevel", c.level);
        GameManager& gm = startLevel(c.level);
        world->setTimeScale(0.001f);  // a win after a game over still resumes the world
        gm.LevelCompletefunction();
        EXPECT_TRUE(active("/Canvas/Win"));
        EXPECT_EQ(active("/Canvas/Win/Next"), c.nextShown);
        EXPECT_EQ(world->timeScale(), 1);
        EXPECT_EQ(prefs().getInt("Cash"), 600);
        // Holds for the last level too: winning 14 stores 15, one more than the highest playable
        // level.
        EXPECT_EQ(prefs().getInt("UnlockedLevel"), c.level + 1);
        const float held = gm.Timer;
        frames(3);
        // The world runs at full speed here, so it is the visible win panel that stops the
        // countdown, as the hold test above also shows.
        EXPECT_EQ(gm.Timer, held);
    }
}

// Each way a level ends shows its panel and reports its outcome once, in
// the frame it shows it; autoplay's summary follows the events, a win
// counting over an earlier failure as the player sees it.
TEST_F(GameManagerTest, EachEndShowsItsPanelAndReportsItsOutcomeOnce) {
    using game::LevelEnd;
    enum Step { Win, TimeOut, Water };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool winPanel, failPanel;
        // In the order reported. "time-out then win" keeps both entries, while "win twice" has one
        // because the second call reports nothing.
        std::vector<engine::LevelOutcome> outcomes;
        const char* summary;
    };
    const engine::LevelOutcome won{3, true, "finale"}, timedOut{3, false, "time-out"},
        drowned{3, false, "water"};
    const Case cases[] = {
        {"nothing yet", {}, false, false, {}, "not finished"},
        {"win", {Win}, true, false, {won}, "won"},
        {"time-out", {TimeOut}, false, true, {timedOut}, "failed"},
        {"water", {Water}, false, true, {drowned}, "failed"},
        {"win twice", {Win, Win}, true, false, {won}, "won"},
        {"time-out then win", {TimeOut, Win}, true, true, {timedOut, won}, "won"},
        {"win then water", {Win, Water}, true, true, {won, drowned}, "won"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest calls SetUp() and TearDown() once per test, not per loop pass. Calling them
        // in this order keeps the pairs matched, with the framework's own TearDown() closing the
        // last case.
        TearDown();  // a fresh world and save for each case
        SetUp();
        GameManager& gm = startLevel(3);
        for (Step step : c.steps) {
            if (step == Win) gm.LevelCompletefunction();
            if (step == TimeOut) gm.GameOver();
            if (step == Water) gm.failLevel(LevelEnd::Water);
        }
        EXPECT_EQ(active("/Canvas/Win"), c.winPanel);
        EXPECT_EQ(active("/Canvas/Fail"), c.failPanel);
        EXPECT_EQ(world->outcomes(), c.outcomes);
        EXPECT_EQ(engine::headless::summariseOutcome(world->outcomes()), c.summary);
    }
}

TEST_F(GameManagerTest, FreeCashShowsTheNewBalance) {
    struct Case {
        int32_t stored;  // -1: no balance yet
        int presses;
        const char* shown;
    };
    // Each press adds 300, and a missing balance counts as zero: two presses from nothing give
    // 600, and one press on 600 gives 900.
    for (Case c :
         {Case{-1, 1, "300"}, Case{-1, 2, "600"}, Case{600, 1, "900"}, Case{0, 1, "300"}}) {
        SCOPED_TRACE(c.shown);
        prefs().deleteAll();
        if (c.stored >= 0) prefs().setInt("Cash", c.stored);
        GameManager& gm = startLevel(2);
        for (int i = 0; i < c.presses; ++i) gm.FreeCash_Fun();
        EXPECT_EQ(text("/Canvas/Earnings"), c.shown);
        // The label and the save must agree, so a balance that was shown but not stored fails.
        EXPECT_EQ(std::to_string(prefs().getInt("Cash")), c.shown);
    }
}

// ---- scene loads ---------------------------------------------------------------

struct LoadCase {
    const char* name;
    int level;
    std::function<void(GameManager&)> press;
    const char* scene;
    bool waits;  // 2.5 s on the loading screen before the load
    // The level number stored right after the press, which is also the level the reloaded gameplay
    // scene must play.
    int curentAfter;
    int unlockedAfter;
};

// The test stores 3 as the unlocked level. Next moves to level 4 without unlocking it, whereas
// SkipYes does both and stores 4. On level 14 neither has anywhere to go, so the same level is
// loaded again and the unlocked level stays at 3.
const LoadCase kLoads[] = {
    {"Next", 3,
     [](GameManager& g) {
         // Leaves a call to Next pending, so that the direct call after it has to cancel it.
         g.invoke("Next", 1.0f);
         g.Next();
         EXPECT_FALSE(g.isInvoking("Next")) << "a pending Next would load twice";
     },
     "GamePlay", true, 4, 3},
    {"NextOnLastLevel", 14, [](GameManager& g) { g.Next(); }, "GamePlay", true, 14, 3},
    {"Restart", 3, [](GameManager& g) { g.Restart(); }, "GamePlay", true, 3, 3},
    {"Menu", 3, [](GameManager& g) { g.Menu(); }, "Main Menu", true, 3, 3},
    {"SkipYes", 3, [](GameManager& g) { g.SkipYes(); }, "GamePlay", false, 4, 4},
    {"SkipYesOnLastLevel", 14, [](GameManager& g) { g.SkipYes(); }, "GamePlay", false, 14, 3},
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name << " on level " << c.level;
}

class LevelExit : public GamePlayTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LevelExit, ShowsLoadingThenLoads) {
    const LoadCase& c = GetParam();
    prefs().setInt("UnlockedLevel", 3);
    GameManager& gm = startLevel(c.level);
    // As after a time-out: slowed and silent.
    world->setTimeScale(0.001f);
    world->setMasterVolume(0);
    // Drops the load made by startLevel(), so the list holds what the press caused.
    scenesLoaded.clear();

    c.press(gm);
    EXPECT_TRUE(active("/Canvas/Loading"));
    EXPECT_EQ(world->timeScale(), 1);
    EXPECT_EQ(prefs().getInt("CurentLevel"), c.curentAfter);
    EXPECT_EQ(prefs().getInt("UnlockedLevel"), c.unlockedAfter);

    if (c.waits) {
        // Nine frames of 0.25 s make 2.25 s, still short of the 2.5 s wait; the tenth frame
        // reaches it and loads.
        frames(9);  // 2.25 s
        EXPECT_TRUE(scenesLoaded.empty()) << "loaded before the loading screen's wait";
        EXPECT_EQ(GameManager::instance.get(), &gm);
        frames(1);
    } else {
        // Without a wait the sound must be back at the press itself. For the waiting buttons the
        // volume is checked after the load.
        EXPECT_EQ(world->masterVolume(), 1);
        frames(1);
    }
    // From here on gm refers to a controller of the replaced scene and must not be used; the
    // checks below go through instance.
    EXPECT_EQ(scenesLoaded, std::vector<std::string>{c.scene});
    EXPECT_EQ(world->masterVolume(), 1);
    EXPECT_EQ(world->timeScale(), 1);
    if (std::string(c.scene) == "GamePlay") {
        // Gives the controller of the new scene its first frame, in which it reads the stored
        // level and sets itself up.
        frames(1);
        ASSERT_TRUE(GameManager::instance);
        EXPECT_EQ(GameManager::instance->currentLevel, c.curentAfter);
        EXPECT_FALSE(active("/Canvas/Loading"));
    } else {
        EXPECT_NE(world->findObject("MenuRoot"), nullptr);
        // The menu scene has no controller, so the shared handle must be empty and not left on the
        // old one.
        EXPECT_FALSE(GameManager::instance);
    }
}

INSTANTIATE_TEST_SUITE_P(Buttons, LevelExit, ::testing::ValuesIn(kLoads),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameManagerTest, LoadingAnUnknownSceneIsLoggedAndChangesNothing) {
    GameManager& gm = startLevel(1);
    gm.startRoutine("Loading", engine::Value("No Such Scene"));
    // Covers the full 2.5 s wait, so the load has really been attempted by the time the log is
    // checked.
    frames(10);
    EXPECT_TRUE(loggedContains("Scene \"No Such Scene\" is not in the build"));
    EXPECT_EQ(GameManager::instance.get(), &gm);
}

// ---- dressing the children -----------------------------------------------------

// activeSelf of every object below a node, by path.
std::map<std::string, bool> activity(engine::Object& root) {
    std::map<std::string, bool> out;
    // A std::function, because the lambda has to call itself. The root is recorded along with its
    // descendants.
    std::function<void(engine::Object&)> walk = [&](engine::Object& o) {
        out[o.path()] = o.activeSelf();
        for (int i = 0; i < o.childCount(); ++i) walk(*o.child(i));
    };
    walk(root);
    return out;
}

std::set<std::string> changed(const std::map<std::string, bool>& before,
                              const std::map<std::string, bool>& after) {
    std::set<std::string> out;
    // Both snapshots must cover the same objects: at() throws for a path that is new in the
    // second, and a path that has disappeared is not reported.
    for (auto& [path, on] : after)
        if (before.at(path) != on) out.insert(path);
    return out;
}

TEST_F(GameManagerTest, UniformForTheFirstChildThenTheSecondCamera) {
    GameManager& gm = startLevel(2);
    // Switched off before the snapshot, so that the later switch to this camera shows up as a
    // change.
    levelAt(2, "4/1").setActive(false);
    const auto before = activity(levelAt(2, ""));
    gm.Change_Uniform(0);

    ASSERT_NE(levelAt(2, "3/0/0").getComponent<engine::Renderer>()->material(), nullptr);
    EXPECT_EQ(levelAt(2, "3/0/0").getComponent<engine::Renderer>()->material()->name, "UniformA");
    EXPECT_EQ(levelAt(2, "3/1/0").getComponent<engine::Renderer>()->material(), nullptr);
    EXPECT_TRUE(levelAt(2, "3/0").getComponent<engine::Animator>()->getBool("Checking"));
    EXPECT_FALSE(levelAt(2, "3/1").getComponent<engine::Animator>()->getBool("Checking"));

    // The switch is due after 3 s. At 2.75 s nothing may have changed, and the twelfth frame
    // brings it.
    frames(11);  // 2.75 s
    EXPECT_TRUE(changed(before, activity(levelAt(2, ""))).empty());
    frames(1);
    // Compares the full set of changes below the level node, so a side effect on any other object
    // there fails. The next two lines add which of the two cameras is on.
    EXPECT_EQ(changed(before, activity(levelAt(2, ""))),
              (std::set<std::string>{levelAt(2, "4/0").path(), levelAt(2, "4/1").path()}));
    EXPECT_FALSE(levelAt(2, "4/0").activeSelf());
    EXPECT_TRUE(levelAt(2, "4/1").activeSelf());
    EXPECT_EQ(at("/Player").getComponent<game::Conditioner>()->Customize_camPos.get(),
              &levelAt(2, "2/1"));
    // Dressing the first child is half of the task: no win, and no money in the save.
    EXPECT_FALSE(active("/Canvas/Win"));
    EXPECT_FALSE(prefs().hasKey("Cash"));
}

TEST_F(GameManagerTest, UniformForTheSecondChildWinsThreeSecondsLater) {
    GameManager& gm = startLevel(2);
    prefs().setInt("UnlockedLevel", 2);
    gm.Change_Uniform(1);
    EXPECT_EQ(levelAt(2, "3/1/0").getComponent<engine::Renderer>()->material()->name, "UniformB");
    EXPECT_EQ(levelAt(2, "3/0/0").getComponent<engine::Renderer>()->material(), nullptr);
    EXPECT_TRUE(levelAt(2, "3/1").getComponent<engine::Animator>()->getBool("Checking"));
    frames(11);
    EXPECT_FALSE(active("/Canvas/Win"));
    frames(1);
    EXPECT_TRUE(active("/Canvas/Win"));
    EXPECT_EQ(prefs().getInt("Cash"), 600);
    EXPECT_EQ(prefs().getInt("UnlockedLevel"), 3);
    // After the second child there is no camera left to move to, so the player's camera target
    // stays unset.
    EXPECT_EQ(at("/Player").getComponent<game::Conditioner>()->Customize_camPos.get(), nullptr);
}

TEST_F(GameManagerTest, UniformForAnyOtherIndexDoesNothing) {
    for (int i : {2, -1, 7}) {
        SCOPED_TRACE(i);
        GameManager& gm = startLevel(2);
        const auto before = activity(levelAt(2, ""));
        gm.Change_Uniform(i);
        // Called without a name it asks for any pending call, so neither the camera change nor the
        // win may have been scheduled.
        EXPECT_FALSE(gm.isInvoking());
        // Four seconds, beyond the 3 s after which the valid indices take effect.
        frames(16);
        EXPECT_TRUE(changed(before, activity(levelAt(2, ""))).empty());
        for (const char* p : {"3/0/0", "3/1/0"})
            EXPECT_EQ(levelAt(2, p).getComponent<engine::Renderer>()->material(), nullptr);
        EXPECT_FALSE(active("/Canvas/Win"));
    }
}

TEST_F(GameManagerTest, MissingUniformMaterialStopsOnlyThatCall) {
    GameManager& gm = startLevel(2);
    // Leaves entry 0 alone, so that dressing the second child asks for a material that is not
    // there.
    gm.UniformMaterials.resize(1);
    const engine::OpInfo* op = engine::Registry::get().of<GameManager>()->findOp("Change_Uniform");
    ASSERT_NE(op, nullptr);
    // Goes through the registered operation, as a call from scene content does, so the failure
    // must end up in the log and not stop the test.
    world->callOperation(gm, *op, engine::Value(1), "test");
    EXPECT_TRUE(loggedContains("\"UniformMaterials\" has no entry 1"))
        << fmt::format("{}", fmt::join(logged, "\n"));
    // The call has to stop before it schedules the win, or the level could be won with the child
    // undressed.
    EXPECT_FALSE(gm.isInvoking("LevelCompletefunction"));
}

// ---- car direction -------------------------------------------------------------

struct DirectionCase {
    int level;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
    bool hidesBrief;
};

TEST_F(GameManagerTest, CarDirectionPerLevel) {
    const DirectionCase cases[] = {
        {6, {"4"}, {}, false},      {7, {"3"}, {}, false}, {9, {"2"}, {"1"}, false},
        {10, {"3"}, {"2/0"}, true}, {8, {}, {}, false},    {0, {}, {}, false},
        {14, {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        GameManager& gm = startLevel(c.level);
        // Filled with the objects set to the opposite state below, so the comparison demands
        // exactly these changes and no others under "/Levels".
        std::set<std::string> expected;
        for (auto& p : c.shown) {
            levelAt(c.level, p).setActive(false);
            expected.insert(levelAt(c.level, p).path());
        }
        for (auto& p : c.hidden) {
            levelAt(c.level, p).setActive(true);
            expected.insert(levelAt(c.level, p).path());
        }
        at("/Canvas/BriefPanel").setActive(true);
        if (c.hidesBrief) expected.insert("/Canvas/BriefPanel");

        auto before = activity(at("/Levels"));
        // The brief panel lies outside "/Levels", so it is added to both snapshots by hand.
        before["/Canvas/BriefPanel"] = true;
        gm.Show_CarDrirection();
        auto after = activity(at("/Levels"));
        after["/Canvas/BriefPanel"] = active("/Canvas/BriefPanel");

        EXPECT_EQ(changed(before, after), expected);
        // The set comparison says that a flag changed but not which way; these two loops settle
        // the direction.
        for (auto& p : c.shown) EXPECT_TRUE(levelAt(c.level, p).activeSelf()) << p;
        for (auto& p : c.hidden) EXPECT_FALSE(levelAt(c.level, p).activeSelf()) << p;
    }
}

// ---- scene-called operations ---------------------------------------------------

TEST_F(GameManagerTest, SetPlayerPositionRotationCopiesTheTargetPose) {
    GameManager& gm = startLevel(4);
    engine::Object& spot = levelAt(4, "1");
    gm.SetPlayerPositionRotation(&spot);
    EXPECT_TRUE(engine::approximatelyEqual(at("/Player").transform().position(),
                                           spot.transform().position()));
    EXPECT_TRUE(engine::approximatelyEqual(at("/Player").transform().rotation(),
                                           spot.transform().rotation()));
}

TEST_F(GameManagerTest, ContentCallsEveryOperationByName) {
    const auto* type = engine::Registry::get().find("GameManager");
    ASSERT_NE(type, nullptr);
    // Scene content refers to these operations by text, so the compiler does not notice a renamed
    // or unregistered one. This list does.
    for (const char* op : {"Timer_Start",
                           "Timer_Stop",
                           "SetPlayerPositionRotation",
                           "LevelCompletefunction",
                           "LevelCompleteStuff",
                           "Next",
                           "Restart",
                           "Pause",
                           "Resume",
                           "Menu",
                           "GameOver",
                           "SkipYes",
                           "ExtraTimeFunction",
                           "ExtraTimeYes",
                           "ExtraTimeNo",
                           "FreeCash_Fun",
                           "Change_Uniform",
                           "Change_CustomizeTarget",
                           "Show_CarDrirection",
                           "Loading"})
        EXPECT_NE(type->findOp(op), nullptr) << op;
}

TEST_F(GameManagerTest, InstanceIsTheNewestControllerAndNoneOnceDestroyed) {
    GameManager& first = startLevel(1);
    EXPECT_EQ(GameManager::instance.get(), &first);
    // Ends the life of first, so the check below reads the shared handle, which must already be
    // empty without another frame having run.
    world->destroy(&first.object());
    EXPECT_FALSE(GameManager::instance);
}

}  // namespace
}  // namespace missiontest
