// Timeline playback: events fire once, in order, at the right frame; skips
// leave the skipped span out; activation tracks follow their clips and settle
// per post mode; bad timelines are refused at load with readable messages.
#include "engine/timeline/timeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/content_library.h"
#include "engine/content/scene_loader.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/engine.h"

namespace {

using engine::Object;
using engine::TimelinePlayer;
using json = nlohmann::json;
using ::testing::HasSubstr;

// The list is a function-local static, so it outlives each test and each world. SetUp clears it,
// and tests that loop over cases clear it again per case; without that, calls from an earlier case
// would show up in the next comparison.
std::vector<std::string>& journal() {
    static std::vector<std::string> j;
    return j;
}

// The operations timeline events call in these tests.
struct TimelineProbe : engine::Component {
    void Mark(std::string what) { journal().push_back(what); }
    // A null object is written down as "none" and not dereferenced, so a call that goes through
    // with an unresolved argument leaves "take none" in the journal where a test can see it.
    void Take(Object* o) { journal().push_back("take " + (o ? o->name() : std::string("none"))); }
    void Count(int n) { journal().push_back("count " + std::to_string(n)); }
    // Called with the player's own object as argument, this destroys the player while it is still
    // in the middle of firing events.
    void Destroy(Object* o) { world().destroy(o); }
    // The parameter is a component, not an object, so the path in "arg" has to lead to an object
    // that carries a TimelineProbe.
    void Poke(TimelineProbe* other) {
        journal().push_back(other ? "poke " + other->object().name() : "poke none");
    }
};

// Reads an asset the way content does, without a scene around it.
struct DirectContext : engine::LoadContext {
    // The context keeps a reference, so the object must outlive it.
    explicit DirectContext(Object& o) : object(o) {}
    void error(std::string m) override { errors.push_back(std::move(m)); }
    // Deferred callbacks are dropped and asset() below yields null, so this context suits only
    // assets that need neither while being read.
    void deferObject(const std::string&, std::function<void(Object*)>) override {}
    std::shared_ptr<const void> asset(std::type_index, const json&) override { return nullptr; }
    Object& self() override { return object; }
    Object& object;
    std::vector<std::string> errors;
};

// Four frames make one second at time scale 1, so frames(n) moves a running timeline on by n *
// 0.25 s.
constexpr float kStep = 0.25f;  // exact in binary: frame times add up without rounding

// Each test gets its own world, and two sinks turn what playback reports into plain lists: errors
// from the log, "timeline" states from the trace. Together with the journal they let a test
// compare whole sequences, so an extra or repeated entry fails as surely as a missing one.
class Timeline : public ::testing::Test {
protected:
    void SetUp() override {
        engine::registerEngineTypes();
        // The order of the op() calls is visible to users: the "has no operation" message lists
        // the operations in this order, and the refusal test compares that text. Adding, renaming
        // or moving an operation means updating that expectation.
        engine::Registry::get()
            .add<TimelineProbe>("TimelineProbe")
            .op("Mark", &TimelineProbe::Mark)
            .op("Take", &TimelineProbe::Take)
            .op("Count", &TimelineProbe::Count)
            .op("Destroy", &TimelineProbe::Destroy)
            .op("Poke", &TimelineProbe::Poke);
        journal().clear();
        world.log().addSink([this](engine::LogLevel level, std::string_view m) {
            if (level == engine::LogLevel::Error) errorsLogged.push_back(std::string(m));
        });
        // Every "timeline" trace event lands in states, including "skipped", so a test that skips
        // and also compares states has to count those entries in.
        world.trace().addSink([this](const engine::TraceEvent& e) {
            if (e.event == "timeline") states.push_back(e.fields["state"].get<std::string>());
        });
        probe = world.createObject("Probe");
        probe->addComponent<TimelineProbe>();
    }

    // A root "Player" object with a TimelinePlayer holding `timeline` inline.
    std::vector<std::string> tryMakePlayer(const json& timeline,
                                           json extraFields = json::object()) {
        // The asset value is either a timeline object written inline or a string, which is taken
        // as a file path under the content root.
        json component = {{"type", "TimelinePlayer"}, {"asset", timeline}};
        // update() overwrites keys that are already there, so extraFields can replace "type" or
        // "asset" as well as add fields such as "timeMode".
        component.update(extraFields);
        json description = {{"name", "Player"}, {"components", json::array({component})}};
        Object* created = nullptr;
        auto errors = engine::instantiateObject(world, description, nullptr, "test.json", &created);
        // player is assigned only when an object was built. After a refused load it keeps its
        // former value, so tests that build several players set it to null first.
        if (created) player = created->getComponent<TimelinePlayer>();
        return errors;
    }
    TimelinePlayer& makePlayer(const json& timeline, json extraFields = json::object()) {
        auto errors = tryMakePlayer(timeline, std::move(extraFields));
        EXPECT_TRUE(errors.empty()) << errors.front();
        // A reference has to be returned, so there is no way to carry on without a player. The
        // exception ends the test as a failure here and avoids a null dereference later.
        if (!player) throw std::runtime_error("no player");
        return *player;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(kStep);
    }
    // The target is an absolute path to the probe made in SetUp, so these events work wherever the
    // player sits in the scene.
    static json mark(double time, const std::string& what) {
        return {
            {"time", time}, {"target", "/Probe"}, {"call", "TimelineProbe.Mark"}, {"arg", what}};
    }
    // Events "e0".."e4" at 0..4 s on a 4 s timeline.
    static json fiveEvents() {
        json events = json::array();
        for (int i = 0; i <= 4; ++i) events.push_back(mark(i, "e" + std::to_string(i)));
        return {{"name", "Five"}, {"duration", 4.0}, {"events", events}};
    }

    engine::World world;
    Object* probe = nullptr;
    // The world owns the object behind this pointer. It is not cleared when the player is
    // destroyed, so it must not be used after that until a new player has been made.
    TimelinePlayer* player = nullptr;
    std::vector<std::string> errorsLogged;
    std::vector<std::string> states;
};

using Calls = std::vector<std::string>;

TEST_F(Timeline, EventsFireOnceInTimeOrderWithTiesInContentOrder) {
    // Listed out of order on purpose; "a" and "b" tie at 0.
    TimelinePlayer& p =
        makePlayer({{"duration", 1.0},
                    {"events", {mark(0.5, "c"), mark(0, "a"), mark(1.0, "end"), mark(0, "b")}}});
    p.play();
    EXPECT_TRUE(p.isPlaying());
    EXPECT_TRUE(journal().empty()) << "events at 0 wait for the first frame after play";
    // A step fires the events from its start time up to, but not including, its end time. The
    // second frame runs from 0.25 to 0.5 and leaves "c" alone; the third starts at 0.5 and fires
    // it. The last frame, 0.75 to 1.0, also takes "end", since no later step would reach an event
    // placed exactly at the duration.
    const Calls perFrame[] = {{"a", "b"}, {"a", "b"}, {"a", "b", "c"}, {"a", "b", "c", "end"}};
    for (const Calls& expected : perFrame) {
        frames(1);
        EXPECT_EQ(journal(), expected) << "at t=" << p.time();
    }
    EXPECT_FALSE(p.isPlaying());
    EXPECT_DOUBLE_EQ(p.time(), 1.0);
    // Another second of frames after the end shows that a finished timeline neither fires its last
    // event again nor starts over.
    frames(4);
    EXPECT_EQ(journal(), (Calls{"a", "b", "c", "end"})) << "nothing fires twice";
    EXPECT_EQ(states, (Calls{"started", "ended"}));
}

TEST_F(Timeline, SkippingLeavesOutTheSkippedSpanAndKeepsWhatFollows) {
    struct Op {
        int frames;                    // steps to run first
        std::optional<double> skipTo;  // then this setTime
    };
    struct Case {
        const char* name;
        std::vector<Op> ops;
        Calls expected;
    };
    // In "skip twice with playback between", one frame fires e0 and the skip to 1.5 drops e1.
    // Three frames then reach 2.25, firing e2 in the step that starts at 2.0, and the skip to 3.5
    // drops e3, leaving e4. In "skip back", 13 frames reach 3.25 with e0 to e3 fired, and
    // returning to 1.0 makes e1 to e3 due a second time.
    const Case cases[] = {
        {"skip to duration-1 before the first frame", {{0, 3.0}}, {"e3", "e4"}},
        {"skip after some playback", {{1, 3.0}}, {"e0", "e3", "e4"}},
        {"skip twice", {{0, 1.5}, {0, 3.0}}, {"e3", "e4"}},
        {"skip twice with playback between", {{1, 1.5}, {3, 3.5}}, {"e0", "e2", "e4"}},
        {"skip onto an event keeps it", {{1, 2.0}}, {"e0", "e2", "e3", "e4"}},
        {"skip back replays what follows",
         {{13, 1.0}},
         {"e0", "e1", "e2", "e3", "e1", "e2", "e3", "e4"}},
        {"past the end clamps to the end event", {{0, 99.0}}, {"e4"}},
        {"below zero clamps to the start", {{5, -3.0}}, {"e0", "e1", "e0", "e1", "e2", "e3", "e4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal().clear();
        // Without this reset a failed build would leave the previous case's destroyed player here,
        // and the null check in makePlayer would let it through.
        player = nullptr;
        TimelinePlayer& p = makePlayer(fiveEvents());
        p.play();
        for (const Op& op : c.ops) {
            frames(op.frames);
            if (op.skipTo) p.setTime(*op.skipTo);
        }
        // Forty frames are 10 s, more than the whole 4 s timeline, so every case runs to its end
        // wherever its last skip landed.
        frames(40);
        EXPECT_EQ(journal(), c.expected);
        EXPECT_FALSE(p.isPlaying());
        world.destroy(&p.object());
        frames(1);
    }
}

TEST_F(Timeline, SkipIsTracedAndIgnoredWhileStopped) {
    TimelinePlayer& p = makePlayer(fiveEvents());
    p.setTime(2.0);
    EXPECT_DOUBLE_EQ(p.time(), 0.0) << "nothing plays: nothing to skip";
    std::vector<std::pair<double, double>> skips;
    // This sink works beside the one from SetUp and writes to a local by reference, so the vector
    // must be alive whenever a skip is traced. The event name is tested first, so "state" is
    // looked up only on timeline events.
    world.trace().addSink([&](const engine::TraceEvent& e) {
        if (e.event == "timeline" && e.fields["state"] == "skipped")
            skips.emplace_back(e.fields["from"].get<double>(), e.fields["to"].get<double>());
    });
    p.play();
    frames(2);
    p.setTime(3.0);
    EXPECT_DOUBLE_EQ(p.time(), 3.0);
    ASSERT_EQ(skips.size(), 1u);
    // Two frames of 0.25 s were played before the skip, hence "from" is 0.5; "to" is the time
    // asked for.
    EXPECT_DOUBLE_EQ(skips[0].first, 0.5);
    EXPECT_DOUBLE_EQ(skips[0].second, 3.0);
}

TEST_F(Timeline, TimeScaleZeroHoldsGameTimeButNotRealTime) {
    struct Case {
        const char* mode;
        double timeAfter;
        Calls fired;
    };
    // Four frames bring the real-time player to exactly 1.0. e0 fires in the first step, while e1
    // at 1.0 belongs to the step that would start there, so it is not expected yet.
    const Case cases[] = {{"game", 0.0, {}}, {"real", 1.0, {"e0"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        journal().clear();
        world.setTimeScale(0);
        TimelinePlayer& p = makePlayer(fiveEvents(), {{"timeMode", c.mode}});
        p.play();
        frames(4);
        EXPECT_DOUBLE_EQ(p.time(), c.timeAfter);
        EXPECT_EQ(journal(), c.fired);
        EXPECT_TRUE(p.isPlaying());
        // The scale belongs to the world, not to the player, so it is put back before the cleanup
        // frame runs.
        world.setTimeScale(1);
        world.destroy(&p.object());
        frames(1);
    }
}

TEST_F(Timeline, ReplacingStopsTheOldOneForGood) {
    Object* cam = world.createObject("Cam");
    // Cam starts inactive so that reverting is visible: the clip switches it on, and only settling
    // the track switches it off again. The track below names no "post" mode, which is how this
    // test also covers revert as the default.
    cam->setActive(false);
    json first = {{"name", "First"},
                  {"duration", 2.0},
                  {"activation", {{{"target", "/Cam"}, {"clips", {{0, 2}}}}}},
                  {"events", {mark(0, "first 0"), mark(1.0, "first 1"), mark(2.0, "first end")}}};
    TimelinePlayer& p = makePlayer(first);
    int stopped = 0;
    p.onStopped.addListener(p, [&] { ++stopped; });
    DirectContext ctx(*probe);
    // The second timeline is read straight into an asset and handed to play(), so one player runs
    // two assets without a second component.
    auto second =
        engine::loadTimelineAsset({{"name", "Second"},
                                   {"duration", 1.0},
                                   {"events", {mark(0.5, "second"), mark(1.0, "second end")}}},
                                  ctx);
    ASSERT_NE(second, nullptr) << ctx.errors.front();
    states.clear();
    p.play();
    frames(1);
    EXPECT_TRUE(cam->activeSelf());
    p.play(second);
    EXPECT_FALSE(cam->activeSelf()) << "the replaced timeline's tracks are settled (revert)";
    EXPECT_EQ(p.asset(), second.get());
    // Ten frames are 2.5 s, enough for the second timeline to end and also long enough for "first
    // 1" and "first end" to turn up if the replaced timeline were still running.
    frames(10);
    EXPECT_EQ(journal(), (Calls{"first 0", "second", "second end"}));
    // The trace does record "stopped" for the replaced timeline, although onStopped stays silent
    // for it. Code that listens to the one must not assume it matches the other.
    EXPECT_EQ(states, (Calls{"started", "stopped", "started", "ended"}));
    EXPECT_EQ(stopped, 1) << "onStopped fires for the end, not for the replacement";
    // An explicit stop() does raise onStopped, which takes the count from 1 to 2 even though no
    // frame ran in between.
    p.play();
    p.stop();
    EXPECT_EQ(stopped, 2);
    EXPECT_FALSE(p.isPlaying());
}

TEST_F(Timeline, ActivationFollowsClipsAndSettlesPerPostMode) {
    // Active on [0.5, 1) and [1.5, 2.5) of a 2.5 s timeline; entry i is t = i * 0.25.
    const bool during[] = {false, false, true, true, false, false, true, true, true, true};
    struct Case {
        const char* post;
        bool initial;
        bool stopEarly;  // stop() at 1.75 instead of reaching the end
        bool after;
    };
    // Both ways of finishing come from inside the second clip, at 1.75 or from 2.25 into the end
    // at 2.5, so the target is active just before settling. That is why "leave" expects true
    // whatever the initial state, while "revert" expects the initial value back.
    const Case cases[] = {
        {"revert", false, false, false}, {"revert", true, false, true},
        {"revert", true, true, true},    {"active", false, false, true},
        {"active", false, true, true},   {"inactive", true, false, false},
        {"inactive", true, true, false}, {"leave", false, false, true},
        {"leave", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.post) + (c.initial ? " from active" : " from inactive") +
                     (c.stopEarly ? ", stopped" : ", ended"));
        Object* target = world.createObject("Target");
        target->setActive(c.initial);
        TimelinePlayer& p = makePlayer(
            {{"duration", 2.5},
             {"activation",
              {{{"target", "/Target"}, {"clips", {{0.5, 1.0}, {1.5, 2.5}}}, {"post", c.post}}}}});
        p.play();
        // Tracks act inside play() itself, unlike events, which wait for the first frame. A target
        // that was active at the start is therefore switched off before any step runs.
        EXPECT_FALSE(target->activeSelf()) << "applied at once at time 0";
        const int last = c.stopEarly ? 7 : 9;  // t = 1.75 or 2.25
        for (int i = 1; i <= last; ++i) {
            frames(1);
            EXPECT_EQ(target->activeSelf(), during[i]) << "at t=" << p.time();
        }
        if (c.stopEarly)
            p.stop();
        else
            frames(1);
        EXPECT_FALSE(p.isPlaying());
        EXPECT_EQ(target->activeSelf(), c.after);
        world.destroy(target);
        world.destroy(&p.object());
        frames(1);
    }
}

TEST_F(Timeline, BadTimelinesAreRefusedWithReadableMessages) {
    const json ok = mark(0, "x");
    // A valid event comes first, so the faulty one has index 1. The messages then show that the
    // position in the content is reported and that the good event causes no error of its own.
    auto withEvent = [&](json event) { return json{{"duration", 2.0}, {"events", {ok, event}}}; };
    auto withTrack = [&](json track) { return json{{"duration", 2.0}, {"activation", {track}}}; };
    struct Case {
        const char* name;
        json timeline;
        std::vector<std::string> expected;
    };
    // The expected texts are substrings, so some leave out the tail of the message, but the number
    // of errors must match exactly. The last case holds three mistakes and expects all three from
    // one load, with the unknown key reported before the events.
    const Case cases[] = {
        {"unknown type",
         withEvent({{"time", 1}, {"target", "/Probe"}, {"call", "NoSuchType.Mark"}}),
         {"event 1: unknown component type \"NoSuchType\""}},
        {"unknown operation",
         withEvent({{"time", 1}, {"target", "/Probe"}, {"call", "TimelineProbe.Nope"}}),
         {"event 1: TimelineProbe has no operation \"Nope\" (it has: Mark, Take, Count, Destroy, "
          "Poke)"}},
        {"wrong argument kind",
         withEvent({{"time", 1},
                    {"target", "/Probe"},
                    {"call", "TimelineProbe.Count"},
                    {"arg", "three"}}),
         {"event 1: TimelineProbe.Count(int) expects an integer, found the string \"three\""}},
        {"missing argument",
         withEvent({{"time", 1}, {"target", "/Probe"}, {"call", "GameObject.SetActive"}}),
         {"event 1: GameObject.SetActive expects true or false, found null"}},
        {"event beyond the duration",
         withEvent(mark(2.5, "late")),
         {"event 1: time 2.5 is outside the timeline (0 to 2 seconds)"}},
        {"event before the start",
         withEvent(mark(-1, "early")),
         {"event 1: time -1 is outside the timeline"}},
        {"event without a time",
         withEvent({{"target", "/Probe"}, {"call", "TimelineProbe.Count"}, {"arg", 1}}),
         {"event 1: \"time\" must be a number of seconds, found nothing"}},
        {"unknown event key",
         withEvent({{"time", 1},
                    {"target", "/Probe"},
                    {"call", "TimelineProbe.Count"},
                    {"arg", 1},
                    {"delay", 2}}),
         {"event 1: unknown key \"delay\" (expected time, target, call, arg)"}},
        {"prefab-root target",
         withEvent({{"time", 1}, {"target", "~/Cam"}, {"call", "TimelineProbe.Count"}, {"arg", 1}}),
         {"event 1: \"~/Cam\": paths from a prefab root (~) cannot be used in a timeline"}},
        {"no duration",
         {{"events", json::array()}},
         {"\"duration\" must be a number of seconds, 0 or more, found nothing"}},
        {"bad post mode",
         withTrack({{"target", "/Probe"}, {"clips", {{0, 1}}}, {"post", "restore"}}),
         {"activation track 0: \"post\" must be one of revert, active, inactive, leave, found the "
          "string \"restore\""}},
        {"clip beyond the duration",
         withTrack({{"target", "/Probe"}, {"clips", {{0, 1}, {1, 3}}}}),
         {"activation track 0: clip 1: [1, 3] must satisfy 0 <= start < end <= duration (2)"}},
        {"malformed clip",
         withTrack({{"target", "/Probe"}, {"clips", json::array({json::array({1})})}}),
         {"activation track 0: clip 0: expected [start, end] in seconds, found an array of 1 "
          "elements"}},
        {"track without target",
         withTrack({{"clips", json::array()}}),
         {"activation track 0: missing \"target\""}},
        {"several errors at once",
         {{"duration", 1.0},
          {"events", {mark(3, "a"), {{"time", 0}, {"target", "/Probe"}, {"call", "Mark"}}}},
          {"loop", true}},
         {"unknown key \"loop\"", "event 0: time 3 is outside",
          "event 1: \"Mark\" is not of the form Type.operation"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // tryMakePlayer leaves the pointer alone when nothing is built, so it has to be null
        // beforehand for the check at the end of the loop to mean anything.
        player = nullptr;
        auto errors = tryMakePlayer(c.timeline);
        // This has to be an ASSERT: the loop below indexes expected by position in errors and
        // would read past its end if there were more errors than expected.
        ASSERT_EQ(errors.size(), c.expected.size()) << ::testing::PrintToString(errors);
        for (std::size_t i = 0; i < errors.size(); ++i) {
            EXPECT_THAT(errors[i], HasSubstr("TimelinePlayer.asset: "));
            EXPECT_THAT(errors[i], HasSubstr(c.expected[i]));
        }
        EXPECT_EQ(player, nullptr) << "content with errors builds nothing";
    }
}

TEST_F(Timeline, AssetFilesNameTheTimelineAndAppearInErrors) {
    static int counter = 0;
    // The process id keeps test processes running side by side apart, and the counter keeps
    // repeated runs within one process apart.
    auto root =
        std::filesystem::temp_directory_path() /
        ("familyday-timeline-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(root / "timelines");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before it is loaded. The comment inside the JSON is deliberate: timeline files may contain
    // them.
    std::ofstream(root / "timelines/granny1.json") << R"({"duration": 2 /* seconds */, "events": [
        {"time": 1, "target": "/Probe", "call": "TimelineProbe.Mark", "arg": "from file"}]})";
    std::ofstream(root / "timelines/broken.json") << R"({"duration": 2, "events": [
        {"time": 1, "target": "/Probe", "call": "TimelineProbe.Mark", "arg": 5}]})";
    world.content().setRoot(root);

    TimelinePlayer& p = makePlayer("timelines/granny1.json");
    ASSERT_NE(p.asset(), nullptr);
    // The file gives no "name", so the timeline is called after the file, without folder or
    // extension.
    EXPECT_EQ(p.asset()->name, "granny1");
    EXPECT_DOUBLE_EQ(p.duration(), 2.0);
    p.play();
    frames(10);
    EXPECT_EQ(journal(), Calls{"from file"});

    auto errors = tryMakePlayer("timelines/broken.json");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(
        errors[0],
        HasSubstr("timelines/broken.json: event 0: TimelineProbe.Mark(string) expects a string"));
    // The same path is loaded a second time and must report its error again; a cached result from
    // the first attempt would come back with no errors.
    EXPECT_EQ(tryMakePlayer("timelines/broken.json").size(), 1u)
        << "a broken file is not cached as good";
    std::filesystem::remove_all(root);
}

TEST_F(Timeline, UnresolvedTargetsAreLoggedAndTheRestPlays) {
    // Each gap fails at a different point: a track target, an event target, an object argument, a
    // component argument (the player exists but has no TimelineProbe) and a parent path from a
    // root. Only "before" and "after" can be resolved.
    TimelinePlayer& p = makePlayer(
        {{"name", "Gaps"},
         {"duration", 1.0},
         {"activation", {{{"target", "/Nowhere"}, {"clips", {{0, 1}}}}}},
         {"events",
          {mark(0, "before"),
           {{"time", 0.25},
            {"target", "/Missing/Child"},
            {"call", "TimelineProbe.Mark"},
            {"arg", "lost"}},
           {{"time", 0.25}, {"target", "/Probe"}, {"call", "TimelineProbe.Take"}, {"arg", "/Gone"}},
           {{"time", 0.25}, {"target", "/Probe"}, {"call", "TimelineProbe.Poke"}, {"arg", "."}},
           {{"time", 0.5},
            {"target", ".."},
            {"call", "TimelineProbe.Mark"},
            {"arg", "a root has no parent"}},
           mark(1.0, "after")}}});
    EXPECT_TRUE(errorsLogged.empty()) << "targets resolve when playback starts";
    p.play();
    // ElementsAre fixes both number and order: tracks are resolved first, then events by index,
    // with one message per gap. All of them are logged inside play(), before any frame has run.
    EXPECT_THAT(
        errorsLogged,
        ::testing::ElementsAre(
            HasSubstr(
                "Timeline \"Gaps\" on /Player: activation track 0 target \"/Nowhere\" not found"),
            HasSubstr("event 1 target \"/Missing/Child\" not found"),
            HasSubstr("event 2 argument target \"/Gone\" not found"),
            HasSubstr("event 3 argument /Player has no TimelineProbe component"),
            HasSubstr("event 4 target \"..\" not found")));
    frames(10);
    // An event whose argument is not found is dropped and not called with null; otherwise "take
    // none" and "poke none" would stand between the two.
    EXPECT_EQ(journal(), (Calls{"before", "after"}));
    EXPECT_EQ(states, (Calls{"started", "ended"}));
}

TEST_F(Timeline, TargetsAndArgumentsResolveFromThePlayer) {
    Object* cutscene = world.createObject("Cutscene");
    // Cam is created before the player, which makes it the first child of Cutscene and so the
    // object that "/Cutscene/#0" refers to.
    world.createObject("Cam", cutscene)->addComponent<TimelineProbe>();
    // The player sits inside the cutscene, so relative paths start there.
    auto errors = engine::instantiateObject(world, json::parse(R"({"name": "Player", "components": [
        {"type": "TimelinePlayer", "asset": {"duration": 0.5, "events": [
            {"time": 0, "target": "/Probe", "call": "TimelineProbe.Take", "arg": "../Cam"},
            {"time": 0, "target": "/Probe", "call": "TimelineProbe.Take", "arg": "/Cutscene/#0"},
            {"time": 0, "target": "/Probe", "call": "TimelineProbe.Poke", "arg": "../Cam"},
            {"time": 0, "target": "../Cam", "call": "TimelineProbe.Count", "arg": 3}]}}]})"),
                                            cutscene, "test.json", nullptr);
    ASSERT_TRUE(errors.empty()) << errors.front();
    // The player was built without tryMakePlayer, so the fixture's player pointer is not set and
    // the component is looked up by path.
    auto* p = world.findPath("/Cutscene/Player")->getComponent<TimelinePlayer>();
    p->play();
    frames(3);
    // "../Cam" works as an argument even when the event's target is /Probe, so argument paths
    // start at the player and not at the target. All four events tie at 0 and fire in content
    // order.
    EXPECT_EQ(journal(), (Calls{"take Cam", "take Cam", "poke Cam", "count 3"}));
    EXPECT_TRUE(errorsLogged.empty()) << errorsLogged.front();
}

TEST_F(Timeline, PlaybackPausesWhileThePlayerIsSwitchedOff) {
    TimelinePlayer& p = makePlayer(fiveEvents());
    p.play();
    frames(5);  // t = 1.25
    p.object().setActive(false);
    // Eight frames are 2 s, which would carry a running player from 1.25 past e2 and e3. Neither
    // fires, and they are still due after it is switched on again.
    frames(8);
    EXPECT_DOUBLE_EQ(p.time(), 1.25);
    EXPECT_TRUE(p.isPlaying());
    EXPECT_EQ(journal(), (Calls{"e0", "e1"}));
    p.object().setActive(true);
    frames(20);
    EXPECT_EQ(journal(), (Calls{"e0", "e1", "e2", "e3", "e4"}));
}

TEST_F(Timeline, AnEventThatInterruptsItsOwnPlayerEndsTheStepCleanly) {
    struct Case {
        const char* name;
        json interrupt;        // fires at 0.5, before "tie" at the same time
        bool playingAfter;     // right after the interrupting frame
        Calls firedAfterMore;  // after 20 more frames (the player switched back on if it still
                               // exists)
    };
    // The cases differ in what becomes of "tie", due at the same 0.5. Switching off only pauses,
    // so it fires after the object is switched on again. The skip to 0.9 puts it in the span left
    // out, so only "end" remains. Stopping or destroying the player ends playback, and nothing
    // more fires.
    const Case cases[] = {
        {"switches its object off",
         {{"time", 0.5}, {"target", "."}, {"call", "GameObject.SetActive"}, {"arg", false}},
         true,
         {"tie", "end"}},
        {"stops it", {{"time", 0.5}, {"target", "."}, {"call", "TimelinePlayer.Stop"}}, false, {}},
        {"skips it",
         {{"time", 0.5}, {"target", "."}, {"call", "TimelinePlayer.SetTime"}, {"arg", 0.9}},
         true,
         {"end"}},
        {"destroys it",
         {{"time", 0.5}, {"target", "/Probe"}, {"call", "TimelineProbe.Destroy"}, {"arg", "."}},
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal().clear();
        player = nullptr;
        makePlayer(
            {{"duration", 1.0}, {"events", {c.interrupt, mark(0.5, "tie"), mark(1.0, "end")}}});
        // A Ref tests false once its component is destroyed, so it can be asked whether the player
        // survived. The raw pointer o is used only in the branch where it did.
        engine::Ref<TimelinePlayer> p = player;
        Object* o = &player->object();
        p->play();
        // Two frames reach 0.5 without firing anything there; the third starts at 0.5, and the
        // interrupt comes before "tie" because it is listed first.
        frames(3);  // reaches 0.75: the interrupt fires in this frame
        EXPECT_TRUE(journal().empty()) << "nothing after the interrupt fires in the same step";
        EXPECT_EQ(p && p->isPlaying(), c.playingAfter);
        if (p) {
            // This matters only for the case that switched its object off; for the others the
            // object is already active.
            o->setActive(true);
            frames(20);
            EXPECT_FALSE(p->isPlaying());
            world.destroy(o);
        } else {
            frames(20);
            EXPECT_EQ(world.findPath("/Player"), nullptr);
        }
        EXPECT_EQ(journal(), c.firedAfterMore);
        frames(1);
    }
    EXPECT_TRUE(errorsLogged.empty()) << errorsLogged.front();
}

TEST_F(Timeline, PlayOnAwakeStartsOnceWhenFirstEnabled) {
    TimelinePlayer& p = makePlayer(fiveEvents(), {{"playOnAwake", true}});
    // Nothing has called play() here: the player started while its object was being built.
    EXPECT_TRUE(p.isPlaying());
    frames(2);
    p.object().setActive(false);
    p.object().setActive(true);
    frames(1);
    // Two frames before the switch and one after make 0.75; a restart would give 0.25 and a second
    // "started" in the trace.
    EXPECT_DOUBLE_EQ(p.time(), 0.75) << "switching on again resumes, it does not restart";
    EXPECT_EQ(states, Calls{"started"});

    player = nullptr;
    TimelinePlayer& idle = makePlayer(fiveEvents());
    frames(2);
    EXPECT_FALSE(idle.isPlaying());
    // The duration comes from the loaded asset, so it can be read without ever playing.
    EXPECT_DOUBLE_EQ(idle.duration(), 4.0);
}

}  // namespace
