// The story day's level clock: what the countdown label shows frame by
// frame, when the fail panel comes, what winning writes, and the hooks and
// helpers placed in level content around it.
#include "game/mission/level_timers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/content/scene_loader.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/headless/autoplay.h"
#include "engine/save/pref_store.h"
#include "engine/ui/ui.h"
#include "game/game.h"

namespace {

// A quarter second is a power of two, so sums such as 14 frames = 3.5 s carry no rounding. The
// exact time comparisons below depend on that; a length like 0.1 would drift.
constexpr float kFrame = 0.25f;  // exact in binary: game times add up exactly

// The level's end-of-play objects as the story gameplay scene has them: the
// object tagged "Win" with its timer switched off, the label tagged "Timr",
// both panels hidden and both in-level canvases showing.
struct TimerStage {
    // Tests build a fresh stage for each case, so the type registration here runs many times in
    // one process and has to tolerate being repeated.
    TimerStage() {
        engine::registerEngineTypes();
        game::registerGameTypes();
        // The sink keeps only errors, and it holds this stage's address, so a stage must stay
        // where it was built and not be copied or moved.
        world.log().addSink([this](engine::LogLevel l, std::string_view m) {
            if (l == engine::LogLevel::Error) errors.emplace_back(m);
        });
        engine::Object* label = world.createObject("Timer");
        label->setTag("Timr");
        text = label->addComponent<engine::Text>();
        text->setText("scene text");
        canvas1 = world.createObject("Canvas1");
        canvas2 = world.createObject("Canvas2");
        failPanel = world.createObject("Failed");
        winPanel = world.createObject("Won");
        failPanel->setActive(false);
        winPanel->setActive(false);
        win = world.createObject("WinHolder");
        win->setTag("Win");
        timer = win->addComponent<game::TimeRequiredScript>();
        // Switched off before the first frame, so a test can let frames pass without the clock
        // counting until startCountdown or a hook switches it on.
        timer->setEnabled(false);
        timer->levelfailed = failPanel;
        timer->WinPanel = winPanel;
        timer->canvas1 = canvas1;
        timer->Canvas2 = canvas2;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(kFrame);
    }
    // Sets both numbers the timer works from: time is the running clock, time2 the whole seconds
    // that the label is made of. The label is written before time2 is refreshed, so
    // sceneWholeSeconds is what the first counted frame shows.
    void startCountdown(float seconds, int sceneWholeSeconds = 0) {
        timer->time = seconds;
        timer->time2 = sceneWholeSeconds;
        timer->setEnabled(true);
    }
    bool ended() const { return failPanel->activeSelf() || winPanel->activeSelf(); }

    // The world owns the objects and components that the pointers below refer to. They stay usable
    // only while the stage lives and the object has not been destroyed.
    engine::World world;
    std::vector<std::string> errors;
    engine::Text* text;
    engine::Object *canvas1, *canvas2, *failPanel, *winPanel, *win;
    game::TimeRequiredScript* timer;
};

// ---- the countdown ----------------------------------------------------------------

TEST(TimeRequiredScript, LabelShowsThePreviousFramesWholeSeconds) {
    // For time 65 and time2 0, frame 1 writes "0:00" and then takes the clock to 64.75, so frame 2
    // writes "1:04". Frame 4 ends on exactly 64, which frame 5 still shows as "1:04"; frame 5 ends
    // on 63.75, and frame 6 gives "1:03".
    struct Case {
        float time;
        int time2;                        // as the scene sets it
        std::vector<std::string> labels;  // after each frame of 0.25 s
    };
    // Fractions are cut towards zero, not rounded down, which is why values between 0 and -1 also
    // read as "0:00" instead of a negative second. The 600 row checks that minutes can take two
    // digits.
    const Case cases[] = {
        // The first frame shows the scene's value; then the clock, one frame late.
        {.time = 65, .time2 = 0, .labels = {"0:00", "1:04", "1:04", "1:04", "1:04", "1:03"}},
        {.time = 65, .time2 = 65, .labels = {"1:05", "1:04", "1:04"}},
        {.time = 600, .time2 = 600, .labels = {"10:00", "9:59"}},
        {.time = 125.5f, .time2 = 0, .labels = {"0:00", "2:05", "2:05", "2:04"}},
        // 0:00 holds while the time falls from 1 to -1.
        {.time = 1,
         .time2 = 1,
         .labels = {"0:01", "0:00", "0:00", "0:00", "0:00", "0:00", "0:00", "0:00", "0:00"}},
    };
    for (const Case& c : cases) {
        // A new stage per case, since the clock, the label and the time scale all carry state over
        // from a finished countdown.
        TimerStage s;
        s.startCountdown(c.time, c.time2);
        for (std::size_t i = 0; i < c.labels.size(); ++i) {
            s.frames(1);
            EXPECT_EQ(s.text->text(), c.labels[i]) << "time " << c.time << ", frame " << i + 1;
        }
        EXPECT_TRUE(s.errors.empty());
    }
}

TEST(TimeRequiredScript, FailPanelComesHalfASecondAfterTheTimeReachesMinusOne) {
    struct Case {
        float time;
        double failsAt;  // game time of the first frame showing the fail panel
    };
    // The limit is tested once per frame, so a length that is not a multiple of 0.25 overshoots.
    // From 0.3 the clock reads -0.95 after five frames and -1.2 after six, so the limit is met at
    // 1.5 s and the panel comes at 2.0 s.
    const Case cases[] = {
        {.time = 2, .failsAt = 3.5},     // -1 reached at 3.0
        {.time = 0.3f, .failsAt = 2.0},  // -1.2 at 1.5: the first frame at or below -1
        {.time = 0, .failsAt = 1.5},     // a level without a length still runs out
    };
    for (const Case& c : cases) {
        TimerStage s;
        s.frames(1);  // a switched-off timer does not count
        // The idle frame has already moved game time on, so times are measured from here and not
        // from zero.
        const double from = s.world.time().gameTime;
        s.startCountdown(c.time);
        // Bounded by frames as well: the fail panel stops game time.
        for (int n = 0; !s.failPanel->activeSelf() && s.world.time().gameTime < from + 30 &&
                        n < static_cast<int>(30 / kFrame) + 2;
             ++n)
            s.frames(1);
        // Equality without a tolerance works because both sides are multiples of a quarter second.
        // The loop leaves right after the frame that raised the panel, so this is that frame's
        // time.
        EXPECT_DOUBLE_EQ(s.world.time().gameTime - from, c.failsAt) << "time " << c.time;
        EXPECT_EQ(s.world.timeScale(), 0);
        EXPECT_FALSE(s.canvas1->activeSelf());
        EXPECT_FALSE(s.canvas2->activeSelf());
        EXPECT_FALSE(s.winPanel->activeSelf());
        EXPECT_TRUE(s.timer->islevelfailed);
        // The save starts empty in a new stage, so even one stored key would show here.
        EXPECT_TRUE(s.world.prefs().entries().empty()) << "a lost level writes nothing";
    }
}

TEST(TimeRequiredScript, TimedOutClockStopsAndFailsOnlyOnce) {
    TimerStage s;
    // From 0.5 the clock reaches -1 after six frames, and the panel follows two frames later, on
    // the eighth.
    s.startCountdown(0.5f, 0);
    s.frames(8);
    ASSERT_TRUE(s.failPanel->activeSelf());
    const float frozen = s.timer->time;
    // The panel is hidden and time set running again, so a second time-out would have to raise it
    // anew. The 12 frames that follow are 3 s, six times the delay between time-out and panel.
    s.failPanel->setActive(false);
    s.world.setTimeScale(1);  // as a panel button would before reloading
    s.frames(12);
    EXPECT_FALSE(s.failPanel->activeSelf());
    EXPECT_EQ(s.timer->time, frozen);
    EXPECT_EQ(s.text->text(), "0:00");
}

// time is a float while time2 is an int, and in C++ converting a float that does not fit the int,
// or a NaN, is undefined. These lengths lie far outside the range of a 32-bit int or are no number
// at all.
TEST(TimeRequiredScript, HugeOrNonNumericLengthsNeverOverflowTheWholeSeconds) {
    struct Case {
        float time;
        bool failsAtOnce;
    };
    // At 3e12 neighbouring floats are 262144 apart, so subtracting a quarter second changes
    // nothing and the level does not run out. NaN is expected to end the level just as a hugely
    // negative length does.
    const Case cases[] = {
        {.time = 3e12f, .failsAtOnce = false},
        {.time = -3e12f, .failsAtOnce = true},
        {.time = std::numeric_limits<float>::quiet_NaN(), .failsAtOnce = true},
    };
    for (const Case& c : cases) {
        TimerStage s;
        s.startCountdown(c.time, 0);
        // Four frames are enough for a clock that is past the limit on its first frame: the panel
        // is due half a second later, on the third.
        s.frames(4);
        EXPECT_EQ(s.failPanel->activeSelf(), c.failsAtOnce) << c.time;
    }
}

// A countdown is written in a level's content; below zero it is a typo,
// refused at load naming the field, never a level lost before it starts.
TEST(Countdowns, ANegativeLengthInContentIsRefusedNamingTheField) {
    engine::registerEngineTypes();
    game::registerGameTypes();
    struct Case {
        const char* component;  // as a level file writes it
        const char* error;      // a part of the one error, or "" for none
    };
    // Zero is the boundary and is accepted in both components. In a list, entries are counted from
    // 0, so -0.5 in [60, -0.5, 90] is reported as entry 1.
    const Case cases[] = {
        {R"({"type": "TimeRequiredScript", "time": -5})",
         "TimeRequiredScript.time: must be 0 or more, found -5"},
        {R"({"type": "TimeRequiredScript", "time": 0})", ""},
        {R"({"type": "GameManager", "times": [60, -0.5, 90]})",
         "GameManager.times: entry 1 must be 0 or more, found -0.5"},
        {R"({"type": "GameManager", "times": [60, 0, 90]})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        engine::World world;
        const auto errors = engine::instantiateObject(
            world,
            nlohmann::json::parse(std::string(R"({"name": "Level", "components": [)") +
                                  c.component + "]}"),
            nullptr, "level.json");
        // The bare component sets none of its other fields, so loading may report further
        // problems. Only messages with the range wording are kept, and the counts below are about
        // those alone.
        std::vector<std::string> about;
        for (const std::string& e : errors)
            if (e.find(" or more") != std::string::npos) about.push_back(e);
        // An empty expected text means no range error. The streamed about.front() is evaluated
        // only when the expectation fails, so it is not called on an empty list.
        if (!*c.error) {
            EXPECT_TRUE(about.empty()) << about.front();
            continue;
        }
        // An assertion and not an expectation, because the lines after it read about[0].
        ASSERT_EQ(about.size(), 1u) << ::testing::PrintToString(errors);
        EXPECT_NE(about[0].find(c.error), std::string::npos) << about[0];
        EXPECT_NE(about[0].find("level.json"), std::string::npos) << about[0];
    }
}

TEST(TimeRequiredScript, RunsWithoutALabelAndSaysSo) {
    TimerStage s;
    // The timer finds its label by tag, so the tag has to go before the timer's first enabled
    // frame. The Text component itself stays and keeps the scene's wording, which shows that
    // nothing wrote to it.
    s.text->object().setTag("Untagged");
    s.startCountdown(0, 0);
    // From 0 the limit is met on frame 4 and the panel rises on frame 6. Over all these frames the
    // absent label may be reported once only, not once per frame.
    s.frames(7);
    EXPECT_TRUE(s.failPanel->activeSelf());
    EXPECT_EQ(s.text->text(), "scene text");
    ASSERT_EQ(s.errors.size(), 1u);
    EXPECT_NE(s.errors[0].find("\"Timr\""), std::string::npos) << s.errors[0];
}

TEST(TimeRequiredScript, KeepsTheScreenOn) {
    TimerStage s;
    s.startCountdown(10);
    // One frame with the timer switched on is enough for the setting to be in place.
    s.frames(1);
    EXPECT_EQ(s.world.platform().sleepTimeout, engine::Platform::kNeverSleep);
}

// ---- winning -----------------------------------------------------------------------

TEST(TimeRequiredScript, WinLevelWritesTheWonMarkerOfTheChosenLevel) {
    struct Case {
        std::optional<int> levelSelected;  // nothing: a fresh save
        const char* marker;
        int openLevel;  // "Level" after the win: the next level opens with it
    };
    // LevelSelected counts from 0 and the markers from 1, so 3 writes "Level4"; an absent key
    // counts as 0 and writes "Level1". At 14, the last level, the marker is still written but
    // "Level" is left alone, so reading it gives 0.
    const Case cases[] = {
        {.levelSelected = std::nullopt, .marker = "Level1", .openLevel = 1},
        {.levelSelected = 3, .marker = "Level4", .openLevel = 4},
        {.levelSelected = 14, .marker = "Level15", .openLevel = 0},
    };
    for (const Case& c : cases) {
        TimerStage s;
        if (c.levelSelected) s.world.prefs().setInt("LevelSelected", *c.levelSelected);
        s.startCountdown(30);
        s.frames(2);
        s.timer->WinLevel();
        // The fallback of -1 sets a missing marker apart from one stored as 0.
        EXPECT_EQ(s.world.prefs().getInt(c.marker, -1), 1) << c.marker;
        EXPECT_EQ(s.world.prefs().getInt("Level"), c.openLevel) << c.marker;
        EXPECT_TRUE(s.winPanel->activeSelf());
        EXPECT_FALSE(s.failPanel->activeSelf());
        EXPECT_FALSE(s.canvas1->activeSelf());
        EXPECT_FALSE(s.canvas2->activeSelf());
        EXPECT_EQ(s.world.timeScale(), 0);
        // The clock stands still behind the win panel: no time-out follows.
        s.frames(400);
        EXPECT_FALSE(s.failPanel->activeSelf());
    }
}

TEST(TimeRequiredScript, WinAfterTheTimeOutStillWinsOverTheFailPanel) {
    TimerStage s;
    s.world.prefs().setInt("LevelSelected", 2);
    s.startCountdown(0.5f);
    // Eight frames bring the countdown from 0.5 to the raised fail panel. Game time stands still
    // from then on, so the win must take effect in the call itself and not wait for a later frame.
    s.frames(8);
    ASSERT_TRUE(s.failPanel->activeSelf());
    s.timer->WinLevel();
    EXPECT_TRUE(s.winPanel->activeSelf());
    EXPECT_TRUE(s.failPanel->activeSelf()) << "the fail panel stays under the win panel";
    EXPECT_EQ(s.world.prefs().getInt("Level3"), 1);
}

TEST(TimeRequiredScript, WinBetweenTheTimeOutAndItsPanelHoldsThePanelBack) {
    TimerStage s;
    s.startCountdown(0);
    s.frames(4);  // -1 reached: the panel is due half a second later
    // These two checks pin the gap the test is about: islevelfailed is already set, while the
    // panel is still waiting for its half second of game time.
    ASSERT_TRUE(s.timer->islevelfailed);
    ASSERT_FALSE(s.failPanel->activeSelf());
    game::winThroughTimer(s.world);
    s.frames(10);  // the win stopped the clock, and the scheduled panel with it
    EXPECT_TRUE(s.winPanel->activeSelf());
    EXPECT_FALSE(s.failPanel->activeSelf());
}

// The clock's ends show their panels and report their outcomes once each, in
// the frame the panel goes up; autoplay's summary follows the events.
TEST(TimeRequiredScript, EachEndShowsItsPanelAndReportsItsOutcomeOnce) {
    enum Step { Win, TimeOut };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool winPanel, failPanel;
        std::vector<engine::LevelOutcome> outcomes;
        const char* summary;
    };
    // An outcome carries LevelSelected as stored, counted from 0, so 6 here belongs to the marker
    // "Level7".
    const engine::LevelOutcome won{6, true, "finale"}, timedOut{6, false, "time-out"};
    // A repeated win adds no second outcome, but a win after a time-out adds its own behind the
    // first. The summary then reads "won", although the list begins with a failure.
    const Case cases[] = {
        {"nothing yet", {}, false, false, {}, "not finished"},
        {"win", {Win}, true, false, {won}, "won"},
        {"time-out", {TimeOut}, false, true, {timedOut}, "failed"},
        {"win twice", {Win, Win}, true, false, {won}, "won"},
        {"time-out then win", {TimeOut, Win}, true, true, {timedOut, won}, "won"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimerStage s;
        s.world.prefs().setInt("LevelSelected", 6);
        s.startCountdown(0.5f);
        for (Step step : c.steps) {
            if (step == Win) s.timer->WinLevel();
            // A time-out takes eight frames from 0.5: six down to -1 and two of delay. The check
            // after seven expects no outcome at all, so TimeOut can only be a case's first step.
            if (step != TimeOut) continue;
            s.frames(7);
            EXPECT_TRUE(s.world.outcomes().empty()) << "reported with the panel, not before";
            s.frames(1);
            EXPECT_TRUE(s.failPanel->activeSelf());
        }
        EXPECT_EQ(s.winPanel->activeSelf(), c.winPanel);
        EXPECT_EQ(s.failPanel->activeSelf(), c.failPanel);
        EXPECT_EQ(s.world.outcomes(), c.outcomes);
        EXPECT_EQ(engine::headless::summariseOutcome(s.world.outcomes()), c.summary);
    }
}

TEST(WinThroughTimer, NeedsAnActiveWinObjectWithATimer) {
    struct Case {
        const char* name;
        bool tagged, active, withTimer;
        const char* message;  // part of the error; nullptr: it wins
    };
    // An inactive object gives the same message as an untagged one, because the search by tag
    // passes over inactive objects. With the object found but its timer gone, the message names
    // the component instead.
    const Case cases[] = {
        {.name = "wins", .tagged = true, .active = true, .withTimer = true, .message = nullptr},
        {.name = "untagged",
         .tagged = false,
         .active = true,
         .withTimer = true,
         .message = "tagged \"Win\""},
        {.name = "inactive",
         .tagged = true,
         .active = false,
         .withTimer = true,
         .message = "tagged \"Win\""},
        {.name = "no timer",
         .tagged = true,
         .active = true,
         .withTimer = false,
         .message = "TimeRequiredScript"},
    };
    for (const Case& c : cases) {
        TimerStage s;
        if (!c.tagged) s.win->setTag("Untagged");
        if (!c.active) s.win->setActive(false);
        // Removes only the component, so the tagged object can still be found. The frame that
        // follows lets the removal take effect before the win is tried.
        if (!c.withTimer) s.world.destroy(s.timer);
        s.frames(1);
        if (!c.message) {
            // The returned reference is the object found by its tag. The timer is still switched
            // off here, so winning does not need a running countdown.
            EXPECT_EQ(&game::winThroughTimer(s.world), s.win) << c.name;
            EXPECT_TRUE(s.winPanel->activeSelf()) << c.name;
            continue;
        }
        try {
            game::winThroughTimer(s.world);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const engine::NullReference& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.name << ": " << e.what();
        }
        // A refused win must leave no trace: the error comes before any panel is shown or any key
        // is written.
        EXPECT_FALSE(s.winPanel->activeSelf()) << c.name;
        EXPECT_TRUE(s.world.prefs().entries().empty()) << c.name;
    }
}

// ---- the hooks ----------------------------------------------------------------------

TEST(StartTime, StartsTheCountdownOnItsFirstFrame) {
    TimerStage s;
    s.timer->time = 10;
    s.frames(2);
    EXPECT_EQ(s.timer->time, 10) << "the timer waits, switched off";
    engine::Object* level = s.world.createObject("Level");
    // Deactivated before the component is added, so the hook cannot run in the next frame. This
    // ties the start of the countdown to the activation and not to the creation.
    level->setActive(false);
    level->addComponent<game::StartTime>();
    s.frames(1);
    EXPECT_EQ(s.timer->time, 10);
    level->setActive(true);
    s.frames(1);
    EXPECT_TRUE(s.timer->enabled());
    // The hook switches the timer on early enough in the frame for the timer to count in it too:
    // 10 - 0.25 = 9.75. The label is still "0:00" because time2 was left at 0 and is shown before
    // it is refreshed.
    EXPECT_EQ(s.timer->time, 9.75f) << "counting from that same frame";
    EXPECT_EQ(s.text->text(), "0:00");
}

TEST(GameEnd, WinsOnTheFirstFrameItsObjectIsActive) {
    struct Case {
        bool activeFromStart;
        int framesToWin;
    };
    const Case cases[] = {{.activeFromStart = true, .framesToWin = 1},
                          {.activeFromStart = false, .framesToWin = 3}};
    for (const Case& c : cases) {
        TimerStage s;
        s.world.prefs().setInt("LevelSelected", 6);
        engine::Object* finale = s.world.createObject("Finale");
        finale->addComponent<game::GameEnd>();
        if (!c.activeFromStart) {
            // No frame has run since the component was added, so it has not had its first one yet.
            // That comes only after the object is activated again.
            finale->setActive(false);
            s.frames(2);
            EXPECT_FALSE(s.winPanel->activeSelf());
            finale->setActive(true);
            s.frames(1);
        } else {
            s.frames(c.framesToWin);
        }
        EXPECT_TRUE(s.winPanel->activeSelf());
        EXPECT_EQ(s.world.prefs().getInt("Level7"), 1);
    }
}

TEST(GameEnd, WithoutAWinObjectReportsAndWinsNothing) {
    TimerStage s;
    s.win->setTag("Untagged");
    s.world.createObject("Finale")->addComponent<game::GameEnd>();
    // The second frame shows that the failure is reported once and not tried again each frame.
    s.frames(2);
    EXPECT_FALSE(s.winPanel->activeSelf());
    ASSERT_EQ(s.errors.size(), 1u);
    EXPECT_NE(s.errors[0].find("\"Win\""), std::string::npos) << s.errors[0];
}

TEST(Granny, WinsTenSecondsOfGameTimeLater) {
    TimerStage s;
    s.world.createObject("Granny")->addComponent<game::Granny>();
    // Granny's ten seconds start on her first frame, not when she is created. After the pause, 39
    // frames bring game time to 0.25 + 9.75 = 10.0 s, still short of 10.25 s, and the fortieth
    // reaches it.
    s.frames(1);  // first frame at 0.25 s: the win is due at 10.25 s
    s.world.setTimeScale(0);
    s.frames(100);  // a pause holds it
    s.world.setTimeScale(1);
    s.frames(39);
    EXPECT_FALSE(s.winPanel->activeSelf()) << s.world.time().gameTime;
    s.frames(1);
    EXPECT_TRUE(s.winPanel->activeSelf()) << s.world.time().gameTime;
    EXPECT_EQ(s.world.prefs().getInt("Level1"), 1);
}

// ---- level dressing -------------------------------------------------------------------

TEST(TvSystem, ScreensTakeTurnsEveryTwoSecondsAfterTheFirstTwo) {
    TimerStage s;
    engine::Object* room = s.world.createObject("TvRoom");
    auto* tv = room->addComponent<game::TvSystem>();
    std::vector<engine::Object*> screens;
    for (int i = 0; i < 5; ++i) {
        screens.push_back(s.world.createObject("Screen" + std::to_string(i), room));
        tv->Tvs.push_back(screens.back());
    }
    // Joins the indices of the screens that are switched on: "01234" means all of them, as before
    // the first switch, and a single digit means one screen alone.
    auto shown = [&] {
        std::string on;
        for (int i = 0; i < 5; ++i)
            if (screens[i]->activeSelf()) on += std::to_string(i);
        return on;
    };
    struct Case {
        double at;  // game time
        const char* shown;
    };
    // A switch comes on the first frame past 2 s since the last one (2.25 s
    // at this frame length); the fifth screen is hidden and never shown.
    const Case cases[] = {
        {.at = 2.0, .shown = "01234"}, {.at = 2.25, .shown = "0"}, {.at = 4.25, .shown = "0"},
        {.at = 4.5, .shown = "1"},     {.at = 6.75, .shown = "2"}, {.at = 9.0, .shown = "3"},
        {.at = 11.25, .shown = "0"},   {.at = 13.5, .shown = "1"},
    };
    for (const Case& c : cases) {
        // Steps until game time reaches the case's moment, so the cases must be in rising order.
        // The frame limit ends the test if something sets the time scale to 0, where the loop
        // would otherwise run forever.
        for (int n = 0; s.world.time().gameTime < c.at; ++n) {
            ASSERT_LT(n, 1000) << "game time stopped at " << s.world.time().gameTime << " s";
            s.frames(1);
        }
        EXPECT_EQ(shown(), c.shown) << "at " << c.at;
    }
    EXPECT_TRUE(s.errors.empty());
}

TEST(TvSystem, FewerThanFourScreensLeaveGapsAndSaySo) {
    TimerStage s;
    auto* tv = s.world.createObject("TvRoom")->addComponent<game::TvSystem>();
    engine::Object* only = s.world.createObject("Screen0");
    tv->Tvs.push_back(only);
    std::vector<bool> seen;
    for (int i = 0; i < 5 * 9; ++i) {  // five switches
        s.frames(1);
        // A switch falls on every ninth frame, since 9 x 0.25 = 2.25 s is the first time past 2 s.
        // Each sample is taken on the frame of a switch.
        if ((i + 1) % 9 == 0) seen.push_back(only->activeSelf());
    }
    // The turns go 0, 1, 2, 3, 0 whatever the length of the list. The single screen is on for turn
    // 0, hidden through the three turns that have no screen, and back on the fifth switch. The
    // gaps share one error.
    EXPECT_EQ(seen, (std::vector<bool>{true, false, false, false, true}));
    ASSERT_EQ(s.errors.size(), 1u);
    EXPECT_NE(s.errors[0].find("\"Tvs\""), std::string::npos) << s.errors[0];
}

TEST(ThingsRequiredOnDifferentLevels, ShowsItsThingsOnItsFirstFrame) {
    TimerStage s;
    engine::Object* level = s.world.createObject("Level");
    // The level is held back for a frame first, to show that merely having the component does not
    // reveal the things.
    level->setActive(false);
    auto* needs = level->addComponent<game::ThingsRequiredOnDifferentLevels>();
    for (const char* name : {"Broom", "Bucket"}) {
        engine::Object* thing = s.world.createObject(name);
        thing->setActive(false);
        needs->things.push_back(thing);
    }
    s.frames(1);
    EXPECT_FALSE(needs->things[0]->activeSelf());
    level->setActive(true);
    s.frames(1);
    EXPECT_TRUE(needs->things[0]->activeSelf());
    EXPECT_TRUE(needs->things[1]->activeSelf());
}

}  // namespace
