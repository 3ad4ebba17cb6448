// The cutscene director and its entry points: which timeline a story moment
// plays, how the views switch, what the skip buttons are bound to, who owns
// the director slot, and the enable/disable events of cutscene objects.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/content/scene_loader.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/timeline/timeline.h"
#include "engine/ui/ui.h"
#include "game/cutscenes/timeline_controller.h"
#include "game/cutscenes/timeline_manager.h"
#include "game/game.h"

namespace {

using engine::Object;
using engine::TimelinePlayer;
using game::Cutscene;
using game::TimelineController;
using game::TimelineManager;
using json = nlohmann::json;
using Calls = std::vector<std::string>;

constexpr float kStep = 0.25f;  // exact in binary, so skip positions compare exactly
// The positions in the tests derive from this length: the late event sits at 3.5 s and the end
// event at 4.0 s. The director's skip lands at 3.0 s and the controller's own skip at 3.8 s. At
// kStep a full play takes 16 frames.
constexpr double kDuration = 4.0;

// One list for the whole process, since content calls reach the probe without knowing the test.
// The Stage constructor clears it, so a test must build its Stage before anything it wants to find
// here.
Calls& journal() {
    static Calls j;
    return j;
}

// What content calls in these tests: every call leaves a line in the journal.
struct CutsceneProbe : engine::Component {
    void Mark(std::string what) { journal().push_back(std::move(what)); }
};

// One entry of a content event list, also usable as a timeline event once a "time" is added. The
// path is absolute because the probe stands at the root of the world, outside "/Level".
json mark(const std::string& what) {
    return {{"target", "/Probe"}, {"call", "CutsceneProbe.Mark"}, {"arg", what}};
}

// Timeline "T<i>": one event inside its last second, one at its very end.
json timeline(const std::string& name) {
    // 3.5 s lies between the two skip targets: after the director's skip to 3.0 s this event still
    // fires, after the controller's skip to 3.8 s it is passed over. The journal thus tells the
    // two skips apart.
    json late = mark("late " + name);
    late["time"] = kDuration - 0.5;
    json end = mark("end " + name);
    end["time"] = kDuration;
    return {{"name", name}, {"duration", kDuration}, {"events", {late, end}}};
}

json object(const std::string& name, json components = json::array(), bool active = true) {
    return {{"name", name}, {"active", active}, {"components", std::move(components)}};
}

// The default of 21 timelines gives the indices 0 to 20, so GranySleep, the highest moment used
// here, has an entry of its own. Switching a skip flag off leaves the key out of the content, so
// the reference stays unset.
struct SceneOptions {
    int timelines = 21;
    bool directorSkip = true;
    bool controllerSkip = true;
};

// One gameplay scene under "/Level": the director, its shared player and
// skip button, the view objects, the cutscene objects and the action button
// with its own override timeline and skip button.
class Stage {
public:
    // Types have to be registered before the level is built, because the loader finds components
    // and operations by their registered names. This runs again for every Stage in the process, so
    // the registration must bear being repeated.
    explicit Stage(const SceneOptions& options = {}) {
        engine::registerEngineTypes();
        game::registerGameTypes();
        engine::Registry::get()
            .add<CutsceneProbe>("CutsceneProbe")
            .op("Mark", &CutsceneProbe::Mark);
        journal().clear();
        // The sink keeps a pointer to this Stage, so the Stage must not be moved or copied.
        // Collecting the messages lets a test demand that no error was logged, or exactly which
        // ones.
        world.log().addSink([this](engine::LogLevel level, std::string_view m) {
            if (level == engine::LogLevel::Error) errors.emplace_back(m);
            if (level == engine::LogLevel::Warning) warnings.emplace_back(m);
        });
        world.createObject("Probe")->addComponent<CutsceneProbe>();

        json timelines = json::array();
        for (int i = 0; i < options.timelines; ++i)
            timelines.push_back(timeline("T" + std::to_string(i)));
        // The "../" paths lead to siblings of the director under "/Level". "Both" is in the show
        // list and the hide list, which makes the order of the two visible. CurrentCutscene gets a
        // value up front so that a play overwriting it would be noticed.
        json director = {{"type", "TimelineManager"},
                         {"CutsceneCamera", "../CutCam"},
                         {"playableDirector", "../Shared"},
                         {"Custscens", timelines},
                         {"CurrentCutscene", "Lunch"},
                         {"AllCutscenesAssets", "../Cutscenes"},
                         {"CutscenesShowObject", {"../ShowA", "../Both"}},
                         {"CutscenesHideObjects", {"../HideA", "../Both"}},
                         {"Player", "../Hero"}};
        if (options.directorSkip) director["SkipButton"] = "../Skip";
        json controller = {{"type", "TimelineController"},
                           {"OverideThisTimeline", timeline("Override")}};
        if (options.controllerSkip) controller["SkipButton"] = "../OwnSkip";

        // C0 starts switched off and C1 has a child of its own, so a test can tell switching off
        // direct children from walking the whole tree.
        json cutscenes = object("Cutscenes");
        cutscenes["children"] = {object("C0", json::array(), false), object("C1"), object("C2")};
        cutscenes["children"][1]["children"] = {object("Inner")};

        json level = object("Level");
        level["children"] = {
            object("Shared", {{{"type", "TimelinePlayer"}}}),
            object("Other", {{{"type", "TimelinePlayer"}}}),
            object("Skip", {{{"type", "Button"}, {"onClick", {mark("content skip")}}}}),
            object("OwnSkip", {{{"type", "Button"}}}),
            // References inside the level are relative: it is built off-scene.
            // Content state before Init: deliberately neither view.
            object("CutCam", {{{"type", "Camera"}}}, true),
            object("Hero", {{{"type", "Animator"}}}, false),
            object("HideA", json::array(), true),
            object("ShowA", json::array(), false),
            object("Both", json::array(), true),
            cutscenes,
            object("Director", {director}),
            object("ActionBtn", {controller}),
        };
        // With no parent given the level becomes a root object, which is what the "/Level/" prefix
        // in at() relies on. The message after the check is evaluated only on failure, so front()
        // is not reached with an empty list.
        auto loadErrors = engine::instantiateObject(world, level, nullptr, "stage.json", &root);
        EXPECT_TRUE(loadErrors.empty()) << loadErrors.front();
        // A constructor cannot use the ASSERT macros, because they return from the function. The
        // exception ends the test here instead of letting it go on with a null root.
        if (!root) throw std::runtime_error("stage did not load");
    }

    // Takes a path below "/Level". A missing object throws, so a mistyped path fails with its name
    // and not through a null pointer. Objects the tests create at the root of the world cannot be
    // found this way.
    Object& at(const std::string& path) {
        Object* o = world.findPath("/Level/" + path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    template <class T>
    T& get(const std::string& path) {
        T* c = at(path).getComponent<T>();
        if (!c) throw std::runtime_error("no component on " + path);
        return *c;
    }
    TimelineManager& director() { return get<TimelineManager>("Director"); }
    TimelineController& controller() { return get<TimelineController>("ActionBtn"); }
    TimelinePlayer& shared() { return get<TimelinePlayer>("Shared"); }
    engine::Button& skip() { return get<engine::Button>("Skip"); }
    // Names the timeline the player holds, or gives "" when it holds none. It says nothing about
    // whether that timeline is running, which is why tests check isPlaying() separately.
    std::string playing(const std::string& player = "Shared") {
        const engine::TimelineAsset* a = get<TimelinePlayer>(player).asset();
        return a ? a->name : "";
    }
    // A call by name, as content makes it.
    void call(engine::Component& c, const std::string& op, engine::Value arg = {}) {
        // Going through the type's operation table tests the registered name and the conversion of
        // the argument as well as the method. The ASSERT leaves only this helper, so after an
        // unknown name the calling test carries on, already marked as failed.
        const engine::OpInfo* info = c.type().findOp(op);
        ASSERT_NE(info, nullptr) << op;
        world.callOperation(c, *info, arg, "test");
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(kStep);
    }

    engine::World world;
    Object* root = nullptr;
    Calls errors;
    Calls warnings;
};

// Both entry points must give the same result. An index at or past the count falls back to the
// last entry: with 15 timelines, index 20 and index 15 both play T14. A negative index is not
// clamped to 0 but plays nothing, and so does an empty list.
TEST(CutsceneDirector, StoryMomentPicksItsTimelineAndClampsPastTheEnd) {
    struct Case {
        const char* name;
        int timelines;
        int index;
        const char* expected;  // "" when nothing may play
    };
    const Case cases[] = {
        {"first moment", 21, 0, "T0"},
        {"GranySleep with the full list", 21, static_cast<int>(Cutscene::GranySleep), "T20"},
        {"GranySleep with a short list plays its last", 15, static_cast<int>(Cutscene::GranySleep),
         "T14"},
        {"exactly the count", 15, 15, "T14"},
        {"empty list", 0, 3, ""},
        {"negative index", 21, -1, ""},
    };
    // The controller's enum entry point and the index operation content calls.
    enum class Via { ControllerPlay, IndexOperation };
    for (const Case& c : cases) {
        for (Via via : {Via::ControllerPlay, Via::IndexOperation}) {
            SCOPED_TRACE(std::string(c.name) +
                         (via == Via::ControllerPlay ? " via Play" : " via index op"));
            // A new Stage for each combination, so no timeline or listener is left from the case
            // before.
            Stage stage({.timelines = c.timelines});
            if (via == Via::ControllerPlay) {
                stage.controller().Cutscene = static_cast<Cutscene>(c.index);
                stage.call(stage.controller(), "Play");
            } else {
                stage.call(stage.director(), "PlayFromTimelines", c.index);
            }
            EXPECT_EQ(stage.playing(), c.expected);
            // The expected name is "" when nothing may play, so its first character being the
            // terminator stands for "not playing". The listener count below uses the same trick.
            EXPECT_EQ(stage.shared().isPlaying(), *c.expected != '\0');
            EXPECT_EQ(stage.skip().onClick().runtimeListenerCount(), *c.expected ? 1u : 0u)
                << "the skip button is bound only when something plays";
            EXPECT_EQ(stage.director().CurrentCutscene, Cutscene::Lunch) << "never written";
            EXPECT_TRUE(stage.errors.empty()) << stage.errors.front();
        }
    }
}

TEST(CutsceneDirector, PlaysWithoutSkipButtonAndWithoutDirectorPlaysNothing) {
    {
        // The inner block ends this Stage before the next is built. The director slot is shared by
        // the process and the first live director keeps it, so with both alive the controller in
        // the second half would reach this one.
        Stage stage({.directorSkip = false});
        stage.director().PlayFromTimelines(Cutscene::Lunch);
        EXPECT_EQ(stage.playing(), "T6");
        EXPECT_TRUE(stage.errors.empty()) << stage.errors.front();
    }
    Stage stage;
    // The controller finds its director through that slot, which empties with the director. Play
    // must then leave the shared player without a timeline and the skip button unbound, and log no
    // error.
    stage.world.destroy(&stage.at("Director"));
    stage.controller().Cutscene = Cutscene::Lunch;
    stage.call(stage.controller(), "Play");
    EXPECT_EQ(stage.playing(), "");
    EXPECT_EQ(stage.skip().onClick().runtimeListenerCount(), 0u);
    EXPECT_TRUE(stage.errors.empty())
        << "a missing director is not a crash: " << stage.errors.front();
}

TEST(CutsceneDirector, ViewSwitchFollowsTheListsWithTheShowListLast) {
    // Active state of: Hero (player), CutCam, HideA, ShowA, Both (in both lists).
    using View = std::vector<bool>;
    // Both views end with the show list. For gameplay the hide list switches "Both" on and the
    // show list then switches it off; for the cutscene it goes off first and then on. With the
    // order reversed the last value would flip in each view.
    const View gameplay = {true, false, true, false, false};
    const View cutscene = {false, true, false, true, true};
    struct Step {
        const char* op;
        engine::Value arg;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        View expected;
    };
    // The content state matches neither view: Hero is off while CutCam is on, and "Both" is on
    // while ShowA is off. A case therefore passes only if the calls set every object, and the
    // switch must work without Init before it.
    const Case cases[] = {
        {"Init from the content state", {{"Init", {}}}, gameplay},
        {"cutscene view", {{"Init", {}}, {"isTimeLine", true}}, cutscene},
        {"and back restores the gameplay view",
         {{"Init", {}}, {"isTimeLine", true}, {"isTimeLine", false}},
         gameplay},
        {"cutscene view straight from content", {{"isTimeLine", true}}, cutscene},
        {"gameplay view twice", {{"isTimeLine", false}, {"isTimeLine", false}}, gameplay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage;
        for (const Step& s : c.steps) stage.call(stage.director(), s.op, s.arg);
        View actual;
        // The order of the paths must match the order of the values in View.
        for (const char* path : {"Hero", "CutCam", "HideA", "ShowA", "Both"})
            actual.push_back(stage.at(path).activeSelf());
        EXPECT_EQ(actual, c.expected);
    }
}

TEST(CutsceneDirector, SkippingTwiceStillPlaysTheLastSecondAndTheEnd) {
    Stage stage;
    stage.director().PlayFromTimelines(Cutscene::ChildWakeUp);
    // Two frames bring the player to 0.5 s, and the press moves it to 3.0 s. One more frame makes
    // that 3.25 s, so the second press goes backwards, to 3.0 s again.
    stage.frames(2);
    ASSERT_TRUE(stage.skip().click());
    EXPECT_DOUBLE_EQ(stage.shared().time(), kDuration - 1.0);
    stage.frames(1);
    ASSERT_TRUE(stage.skip().click());
    EXPECT_DOUBLE_EQ(stage.shared().time(), kDuration - 1.0)
        << "the second press jumps back to the same spot";
    // Twelve frames are 3 s, well over the one second that is left. The late and end events must
    // each appear once, so neither press fires or loses them. Each "content skip" shows that the
    // call bound in content runs beside the listener added by the director.
    stage.frames(12);
    EXPECT_FALSE(stage.shared().isPlaying());
    EXPECT_EQ(journal(), (Calls{"content skip", "content skip", "late T1", "end T1"}));
}

TEST(CutsceneDirector, EveryPlayRebindsTheSkipButtonToTheLatestMoment) {
    Stage stage;
    engine::Button& skip = stage.skip();
    // A handler someone added earlier at run time must not survive a play.
    skip.onClick().addListener(stage.director(), [] { journal().push_back("stale"); });
    // Each play clears the run-time listeners before adding its own. If they piled up, the stale
    // handler would show in the journal and the count would be 3 after two plays. Calls bound in
    // content are kept apart and survive.
    stage.director().PlayFromTimelines(Cutscene::Lunch);
    stage.director().PlayFromTimelines(Cutscene::Water_Plant1);
    EXPECT_EQ(skip.onClick().runtimeListenerCount(), 1u);
    EXPECT_EQ(skip.onClick().bindings().size(), 1u) << "the content-bound call stays";
    ASSERT_TRUE(skip.click());
    EXPECT_EQ(stage.playing(), "T8");
    // No frame runs after the click, so the position is exactly the skip target.
    EXPECT_DOUBLE_EQ(stage.shared().time(), kDuration - 1.0);
    EXPECT_EQ(journal(), (Calls{"content skip"}));
}

TEST(CutsceneDirector, OnlyTheFirstLiveDirectorIsRegistered) {
    Stage stage;
    TimelineManager& first = stage.director();
    EXPECT_EQ(TimelineManager::Instance(), &first);

    // A second director in the same scene, with a player of its own.
    json second = object("Director2", {{{"type", "TimelineManager"},
                                        {"playableDirector", "."},
                                        {"Custscens", {timeline("Second")}}},
                                       {{"type", "TimelinePlayer"}}});
    Object* created = nullptr;
    auto errors = engine::instantiateObject(stage.world, second, nullptr, "second.json", &created);
    ASSERT_TRUE(errors.empty()) << errors.front();
    // A Ref reads as empty once its component is destroyed, where a bare pointer would dangle.
    // That lets the check further down ask whether the second director still lives, after frames
    // in which it could have been removed.
    engine::Ref<TimelineManager> other(created->getComponent<TimelineManager>());
    EXPECT_EQ(TimelineManager::Instance(), &first);

    stage.controller().Cutscene = Cutscene::KidsReturn;
    stage.controller().Play();
    stage.frames(2);
    EXPECT_EQ(stage.playing(), "T5");
    EXPECT_FALSE(created->getComponent<TimelinePlayer>()->isPlaying())
        << "the second director got the call";
    EXPECT_TRUE(other) << "the second director is left alive";

    // The slot empties with its director; a director already alive does not
    // step in, the next one created does.
    stage.world.destroy(&first.object());
    // Checked before any frame has run: the slot must be empty as soon as destroy() returns. The
    // check after the frame shows that the surviving second director does not claim it late.
    EXPECT_EQ(TimelineManager::Instance(), nullptr);
    stage.frames(1);
    EXPECT_EQ(TimelineManager::Instance(), nullptr);
    Object* third = stage.world.createObject("Director3");
    auto* next = third->addComponent<TimelineManager>();
    EXPECT_EQ(TimelineManager::Instance(), next);
}

TEST(CutsceneDirector, NextSceneDirectorTakesTheSlot) {
    TimelineManager* previous = nullptr;
    {
        // The slot is static and outlives the world, so it must not keep pointing at a director
        // whose scene has been torn down. The block's end destroys that scene.
        Stage stage;
        previous = &stage.director();
        EXPECT_EQ(TimelineManager::Instance(), previous);
    }
    EXPECT_EQ(TimelineManager::Instance(), nullptr)
        << "a director gone with its scene reads as none";
    Stage next;
    EXPECT_EQ(TimelineManager::Instance(), &next.director());
}

TEST(CutsceneDirector, PlayThisTimelineBindsTheControllersOwnSkip) {
    struct Case {
        const char* name;
        bool skipButton;
    };
    const Case cases[] = {{"with a skip button", true}, {"without a skip button", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage({.controllerSkip = c.skipButton});
        TimelineController& controller = stage.controller();
        // By name, as content calls it; twice, to see the binding is not doubled.
        const engine::Value other(
            engine::ComponentArg{stage.get<TimelinePlayer>("Other").handle()});
        stage.call(controller, "PlayThisTimeline", other);
        stage.call(controller, "PlayThisTimeline", other);
        EXPECT_EQ(stage.playing("Other"), "Override");
        EXPECT_EQ(stage.playing(), "") << "the shared player is not the controller's";
        auto& ownSkip = stage.get<engine::Button>("OwnSkip");
        stage.frames(1);
        if (c.skipButton) {
            EXPECT_TRUE(stage.errors.empty()) << stage.errors.front();
            EXPECT_EQ(ownSkip.onClick().runtimeListenerCount(), 1u);
            ASSERT_TRUE(ownSkip.click());
        } else {
            // One message for each of the two calls, compared letter by letter, so the odd
            // spelling is part of what is checked. The timeline plays all the same; only the
            // binding is left out.
            EXPECT_EQ(stage.errors, (Calls{"NoSkipButtton", "NoSkipButtton"}));
            EXPECT_EQ(ownSkip.onClick().runtimeListenerCount(), 0u);
            // Still remembered: content can skip it another way.
            controller.SkipCutscene();
        }
        // The controller skips to 0.2 s before the end, 3.8 s here, not to a full second before it
        // as the director does. Two frames add 0.5 s and pass 4.0 s, so "end" fires, while "late"
        // at 3.5 s was jumped over.
        EXPECT_DOUBLE_EQ(stage.get<TimelinePlayer>("Other").time(), kDuration - 0.2);
        stage.frames(2);
        EXPECT_EQ(journal(), (Calls{"end Override"})) << "the last 0.2 s still plays its end";
    }
}

TEST(CutsceneDirector, ControllerSkipWithoutAPlayerDoesNothing) {
    struct Case {
        const char* name;
        bool missingPlayer;  // PlayThisTimeline given none first
    };
    for (const Case& c : {Case{"never played", false}, Case{"played on a missing player", true}}) {
        SCOPED_TRACE(c.name);
        Stage stage;
        if (c.missingPlayer) {
            // A default ComponentArg refers to no component. The call has to stop with one logged
            // error and remember nothing, so that the skip afterwards has no player to act on.
            stage.call(stage.controller(), "PlayThisTimeline",
                       engine::Value(engine::ComponentArg{}));
            EXPECT_EQ(stage.errors.size(), 1u) << "a missing player stops that call";
            // Cleared so that the check below sees only what SkipCutscene itself logs.
            stage.errors.clear();
        }
        stage.call(stage.controller(), "SkipCutscene");
        EXPECT_TRUE(stage.errors.empty()) << stage.errors.front();
        EXPECT_EQ(stage.get<engine::Button>("OwnSkip").onClick().runtimeListenerCount(), 0u);
    }
}

TEST(CutsceneDirector, SetAllTimeLineAssetsSwitchesOffEveryDirectChild) {
    Stage stage;
    // C0 is off already and must stay off, while C1 and C2 really change. Inner keeps its own flag
    // and is hidden only through its parent, so switching C1 back on would bring it back.
    stage.call(stage.director(), "SetAllTimeLineAssets");
    for (const char* child : {"Cutscenes/C0", "Cutscenes/C1", "Cutscenes/C2"})
        EXPECT_FALSE(stage.at(child).activeSelf()) << child;
    EXPECT_TRUE(stage.at("Cutscenes").activeSelf());
    EXPECT_TRUE(stage.at("Cutscenes/C1/Inner").activeSelf())
        << "grandchildren keep their own state";
}

TEST(CutsceneDirector, CutsceneFieldReadsStoryMomentNames) {
    struct Case {
        json value;
        Cutscene expected;
    };
    // Names must match the enumerators exactly, including case and underscores; a plain number
    // works as well, with 11 meaning ParkEnter. cutsceneName() must give back the same name for
    // each.
    const Case cases[] = {{"dinnerTwo", Cutscene::dinnerTwo},
                          {"GranySleep", Cutscene::GranySleep},
                          {"Water_Plant1", Cutscene::Water_Plant1},
                          {11, Cutscene::ParkEnter}};
    Stage stage;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        Object* created = nullptr;
        auto errors = engine::instantiateObject(
            stage.world, object("Btn", {{{"type", "TimelineController"}, {"Cutscene", c.value}}}),
            nullptr, "btn.json", &created);
        ASSERT_TRUE(errors.empty()) << errors.front();
        EXPECT_EQ(created->getComponent<TimelineController>()->Cutscene, c.expected);
        EXPECT_STREQ(game::cutsceneName(c.expected),
                     c.value.is_string() ? c.value.get<std::string>().c_str() : "ParkEnter");
    }
    // An unknown name must be reported while loading, not quietly become some other moment. The
    // single error has to name the field and list the valid names, so that someone editing content
    // can correct it.
    auto errors = engine::instantiateObject(
        stage.world, object("Bad", {{{"type", "TimelineController"}, {"Cutscene", "Dinner2"}}}),
        nullptr, "bad.json", nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Cutscene"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("dinnerTwo"), std::string::npos)
        << "lists the valid names: " << errors[0];
}

// A cutscene object that hands its enabling and disabling to content.
class CutsceneEvents : public ::testing::Test {
protected:
    // Builds an active object at the root of the world, so with events bound the start call has
    // already run when this returns. Without them both keys are left out and the events stay
    // empty.
    engine::Component& make(bool withEvents) {
        json events = {{"type", "TimelineEvents"}};
        if (withEvents) {
            events["OnTimelineStart"] = {mark("start")};
            events["OnTimelineEnd"] = {mark("end")};
        }
        Object* created = nullptr;
        auto errors = engine::instantiateObject(stage.world, object("Scene1", {events}), nullptr,
                                                "ev.json", &created);
        EXPECT_TRUE(errors.empty()) << errors.front();
        if (!created) throw std::runtime_error("not created");
        return *created->getComponent<game::TimelineEvents>();
    }
    // The framework makes a new fixture for every test, so each one starts with its own world and
    // a cleared journal.
    Stage stage;
};

TEST_F(CutsceneEvents, EnableAndDisableInvokeTheirEvents) {
    engine::Component& events = make(true);
    EXPECT_EQ(journal(), (Calls{"start"})) << "created active";
    // Off and on again gives "end" and "start". The last "end" comes from disabling the component
    // while its object stays active, so both ways of switching off count alike.
    events.object().setActive(false);
    events.object().setActive(true);
    events.setEnabled(false);
    EXPECT_EQ(journal(), (Calls{"start", "end", "start", "end"}));
}

TEST_F(CutsceneEvents, EmptyEventsAreSkipped) {
    engine::Component& events = make(false);
    events.object().setActive(false);
    events.object().setActive(true);
    EXPECT_TRUE(journal().empty());
    EXPECT_TRUE(stage.errors.empty()) << stage.errors.front();
}

// The way content uses the pieces together: a story moment's timeline shows
// its cutscene object, whose events switch the view in and back out.
TEST_F(CutsceneEvents, TimelineShownObjectSwitchesTheViewForTheMoment) {
    // These calls do by content what the view test does by hand: enabling the component asks for
    // the cutscene view, disabling it asks for the gameplay view.
    json events = {
        {"type", "TimelineEvents"},
        {"OnTimelineStart",
         {{{"target", "/Level/Director"}, {"call", "TimelineManager.isTimeLine"}, {"arg", true}}}},
        {"OnTimelineEnd",
         {{{"target", "/Level/Director"},
           {"call", "TimelineManager.isTimeLine"},
           {"arg", false}}}}};
    json moment = timeline("Shown");
    // The clip keeps C0 active from 0 to 3.5 s, so the view has to switch back half a second
    // before the timeline itself ends.
    moment["activation"] = {
        {{"target", "/Level/Cutscenes/C0"}, {"clips", {{0.0, kDuration - 0.5}}}}};
    TimelineManager& director = stage.director();
    director.Custscens.clear();
    Object* c0 = &stage.at("Cutscenes/C0");
    // C0 is inactive at this point, so the hook under it is not enabled yet and no start event
    // fires while loading. It wakes only when the timeline shows C0.
    auto errors = engine::instantiateObject(stage.world, object("Hook", {events}), c0, "hook.json");
    ASSERT_TRUE(errors.empty()) << errors.front();
    Object* created = nullptr;
    // The holder exists only so that the loader turns the JSON into a timeline asset, which is
    // then taken from its field. As the sole entry in the director's list, it is what the clamp
    // picks for Granny1.
    errors = engine::instantiateObject(
        stage.world,
        object("Holder", {{{"type", "TimelineController"}, {"OverideThisTimeline", moment}}}),
        nullptr, "holder.json", &created);
    ASSERT_TRUE(errors.empty()) << errors.front();
    director.Custscens.push_back(created->getComponent<TimelineController>()->OverideThisTimeline);

    // Init must come first, since it sets the gameplay view. Called after the play had begun, it
    // would undo the switch made by the start event.
    director.Init();
    director.PlayFromTimelines(Cutscene::Granny1);
    stage.frames(1);
    EXPECT_TRUE(stage.at("CutCam").activeSelf());
    EXPECT_FALSE(stage.at("Hero").activeSelf());
    // Twenty frames are 5 s, which carries the play past the clip's end at 3.5 s and the
    // timeline's end at 4.0 s. Hiding C0 disables the hook, and its end event brings the gameplay
    // view back.
    stage.frames(20);
    EXPECT_FALSE(stage.at("CutCam").activeSelf());
    EXPECT_TRUE(stage.at("Hero").activeSelf());
    EXPECT_FALSE(c0->activeSelf());
    EXPECT_TRUE(stage.errors.empty()) << stage.errors.front();
}

}  // namespace
