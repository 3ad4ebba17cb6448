/*
 * Plays small scripts in a headless world and checks how each run ends, what it reports and which
 * frame it ends on. Most tests hand script text to the fixture's run(), which builds a fresh world
 * with its trace sink, runner and build, parses the text and plays it. The RunResult gives status,
 * line and message. The world and the account text built from trace events stay in the fixture
 * until the next run(), so a test can go on to look at frame counts, input, references and logged
 * lines. Component types must be registered before any script is parsed, because scripts name
 * types, fields and operations. One test needs no world and feeds hand-made trace events straight
 * to accountLine().
 */
#include "engine/headless/runner.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/content/build.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/headless/account.h"
#include "engine/save/pref_store.h"
#include "tests/engine/headless/headless_probe.h"

namespace {

using namespace engine::headless;

// The root of the test builds. The macro has to come from the compiler's command line, and
// loadBuild() gets this path together with the name of the build to load.
const std::filesystem::path kData = std::filesystem::path(FAMILYDAY_TEST_DATA_DIR) / "headless";

// A world on the "probe" build (or another), with its runner and trace kept.
class ScriptRun : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The parser looks up names such as
    // HeadlessProbe.Add while it reads a script, so without this registration those scripts would
    // be refused before a world had run a frame.
    static void SetUpTestSuite() {
        engine::registerEngineTypes();
        headlesstest::registerProbe();
    }

    // Plays one script from a clean start and leaves world_, runner_ and account_ standing for the
    // caller's own checks. A second call in the same test throws all three away, so pointers taken
    // from the earlier world must not be kept across it. The text is parsed without a build
    // vocabulary, so an unknown scene name gets past the parser and shows up as an Error of the
    // run. A script that does not parse throws ScriptParseError out of this method.
    RunResult run(const std::string& text, const std::string& build = "probe", int fps = 60) {
        runner_.reset();  // its log sink lives in the old world
        account_.clear();
        world_ = std::make_unique<engine::World>();
        // The sink goes in before the prefs, the runner and the build, so the account holds the
        // events from the very start, such as the first scene's load at frame 0. It writes into
        // account_ through this, one line for each event.
        world_->trace().addSink(
            [this](const engine::TraceEvent& e) { account_ += accountLine(e) + "\n"; });
        // Each world gets a pref store of its own. That is why the case "expect pref A 0" finds
        // the pref absent although earlier cases of the same table set A to 3.
        world_->setPrefs(engine::PrefStore::open(":memory:"));
        runner_ = std::make_unique<ScriptRunner>(*world_, fps);
        world_->setBuild(std::make_shared<engine::Build>(engine::loadBuild(kData, build)));
        return runner_->run(parseScript(text, "s.txt"));
    }

    // Declared before runner_, so that the fixture's destructor, which destroys members in reverse
    // order, takes the runner down while its world still exists. This is the same order that run()
    // keeps by hand; swapping the two members would break it.
    std::unique_ptr<engine::World> world_;
    std::unique_ptr<ScriptRunner> runner_;
    std::string account_;
};

// A leading block of set-up commands runs first, then the scene loads, then the rest. The probe
// logs -1 when it finds no Start pref, so the logged number tells which came first: 7 means the
// pref was set before the scene woke, -1 means after. In the third script the Probe scene is not
// loaded at all, so its line must be missing from the log.
TEST_F(ScriptRun, SetUpCommandsRunBeforeTheFirstSceneLoads) {
    // The probe logs the pref it sees when it wakes with its scene.
    RunResult r = run("set-pref Start 7\nexpect log \"start pref 7\"\nexpect pref Start 7\n");
    EXPECT_EQ(r.status, RunStatus::Passed) << r.message;
    // After the first other command the scene is already there.
    r = run("expect scene \"Probe\"\nset-pref Start 7\nexpect log \"start pref -1\"\n");
    EXPECT_EQ(r.status, RunStatus::Passed) << r.message;
    // A load among the set-up replaces the build's first scene.
    r = run("load \"Menu\"\nexpect scene \"Menu\"\nexpect not log \"start pref -1\"\n");
    EXPECT_EQ(r.status, RunStatus::Passed) << r.message;
}

TEST_F(ScriptRun, ScriptsPassFailOrStopWithTheirMessage) {
    struct Case {
        const char* name;
        const char* script;
        RunStatus status;
        // The script line the run stopped at, counted from 1, or 0 for a pass.
        int line;
        const char* message;  // a part of the message ("" for passes)
    };
    // Some cases pin limits. The time scale is compared with a small tolerance: 0.50001 matches
    // 0.5 but 0.51 does not. The expired until spends 0.5 s at 60 fps, which is 30 frames, and
    // does not count the 15 frames of the wait before it. An until that already holds passes even
    // within 0. A missing object fails under "not" as well, so a misspelt name cannot make a
    // negative check pass. Where two lines would fail, the first is the one reported.
    const Case cases[] = {
        {"calls with an int",
         "call HeadlessProbe.Add 2\ncall HeadlessProbe.Add 3\nexpect log \"count 5\"",
         RunStatus::Passed, 0, ""},
        {"calls with a string",
         "call HeadlessProbe.Say \"a \\\"b\\\"\"\nexpect log \"a \\\"b\\\"\"", RunStatus::Passed, 0,
         ""},
        {"calls with an object",
         "call HeadlessProbe.Aim \"L0\"\nexpect active HeadlessProbe.target\ncall "
         "HeadlessProbe.Show false\nexpect inactive \"L0\"",
         RunStatus::Passed, 0, ""},
        {"calls with a missing object", "call HeadlessProbe.Aim \"Nobody\"", RunStatus::Failed, 1,
         "no object is named \"Nobody\""},
        {"routine operations start",
         "call HeadlessProbe.Later\nexpect not log \"later\"\nuntil log \"later\" within 1",
         RunStatus::Passed, 0, ""},
        {"urls", "call HeadlessProbe.Open \"https://x\"\nexpect url \"https://x\"",
         RunStatus::Passed, 0, ""},
        {"missing url", "call HeadlessProbe.Open \"https://x\"\nexpect url \"https://y\"",
         RunStatus::Failed, 2, "found:    opened only \"https://x\""},
        {"time scale", "call HeadlessProbe.Scale 0.5\nexpect timescale 0.50001", RunStatus::Passed,
         0, ""},
        {"time scale off", "call HeadlessProbe.Scale 0.5\nexpect timescale 0.51", RunStatus::Failed,
         2, "found:    0.5"},
        {"volume", "expect volume 1", RunStatus::Passed, 0, ""},
        {"prefs", "set-pref A 3\ndelete-pref B\nexpect pref A 3\nexpect pref B absent",
         RunStatus::Passed, 0, ""},
        {"pref value off", "set-pref A 3\nexpect pref A 4", RunStatus::Failed, 2,
         "expected: pref A 4\n  found:    3"},
        {"pref absent off", "set-pref A 3\nexpect pref A absent", RunStatus::Failed, 2,
         "found:    3"},
        {"pref missing", "expect pref A 0", RunStatus::Failed, 1, "found:    absent"},
        {"until expires", "wait 0.25\nuntil active \"Hidden\" within 0.5", RunStatus::Failed, 2,
         "s.txt:2: until active \"Hidden\" within 0.5 failed\n  expected: active \"Hidden\" within "
         "0.5 s\n"
         "  found:    /Hidden is inactive (after 0.5 s, 30 frames)"},
        {"until already true costs no frame", "until active \"Dup\"/Y within 0", RunStatus::Passed,
         0, ""},
        {"missing object fails either way", "expect not active \"Nobody\"", RunStatus::Failed, 1,
         "no object is named \"Nobody\""},
        {"inactive parent explained", "expect active /Dup/X", RunStatus::Failed, 1,
         "inactive (switched on, but its parent /Dup is off)"},
        {"scene", "expect scene \"Menu\"", RunStatus::Failed, 1, "found:    \"Probe\""},
        {"unknown scene", "wait 0.1\nload \"Nowhere\"", RunStatus::Error, 2,
         "the build \"probe\" has no scene \"Nowhere\""},
        {"content error on load", "load \"Broken\"", RunStatus::Error, 1,
         "broken.json: object /Bad: Text.text: expected a string"},
        {"content error in a frame", "call HeadlessProbe.LoadBroken\nframes 1", RunStatus::Error, 2,
         "content error"},
        {"stops at the first failure", "expect active \"Hidden\"\nexpect active \"Nobody\"",
         RunStatus::Failed, 1, "found:    /Hidden is inactive"},
        {"components on and off", "expect enabled /Screen Image\nexpect not enabled /Screen Canvas",
         RunStatus::Passed, 0, ""},
        {"a component off", "expect enabled /Screen Canvas", RunStatus::Failed, 1,
         "found:    the Canvas of /Screen is disabled"},
        {"no such component", "expect not enabled /Levels Canvas", RunStatus::Failed, 1,
         "/Levels has no Canvas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = run(c.script);
        EXPECT_EQ(r.status, c.status) << r.message;
        EXPECT_EQ(r.line, c.line);
        // Only a part of the message is compared. For the passing cases that part is empty, and
        // find("") returns 0 on any string, so the check holds whatever the message is.
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    }
}

// A value for an enumeration field is checked against the names of that enumeration while the
// script is read, so a misspelt value stops the script before any frame runs. Column 46 is the
// opening quote of "gmae": the words before it, with their spaces, take up 45 characters.
TEST_F(ScriptRun, FieldChecksOfAnEnumerationNameOneOfItsValues) {
    EXPECT_EQ(run("load \"Menu\"\nexpect field \"Intro\" TimelinePlayer.timeMode \"game\"").status,
              RunStatus::Passed);
    try {
        parseScript("expect field \"Intro\" TimelinePlayer.timeMode \"gmae\"", "s.txt");
        // Reached only when the parser accepts the line. ADD_FAILURE() records the failure and
        // lets the test continue, and without it a missing exception would go unnoticed.
        ADD_FAILURE() << "a value the enumeration lacks was read";
    } catch (const ScriptParseError& e) {
        EXPECT_NE(
            std::string(e.what()).find(
                "s.txt:1:46: TimelinePlayer.timeMode: TimelineTimeMode has no value \"gmae\""),
            std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("(its values: game, real)"), std::string::npos)
            << e.what();
    }
}

// Seconds in a script become a whole number of frames, seconds times fps rounded up, and the run
// is measured by the world's own counters.
TEST_F(ScriptRun, TimeCommandsRunWholeFramesOfRealTime) {
    struct Case {
        int fps;
        const char* script;
        int64_t frames;
    };
    // Rounding up gives 0.0001 s at 60 fps one frame, as 0.006 of a frame is still more than none,
    // while 0 s costs nothing. The rounding has to forgive floating-point noise: 0.1 at 30 fps
    // comes out a hair above 3 and must stay 3, not become 4. The 1000 fps case adds 7 counted
    // frames to 0.002 s, or 2 frames, which makes 9.
    const Case cases[] = {
        {60, "wait 1", 60},
        {30, "wait 0.1", 3},  // 0.1 * 30 is 3.0000000000000004
        {60, "wait 0.0001", 1},
        {60, "wait 0", 0},
        {1000, "frames 7\nwait 0.002", 9},
        {60, "stick 1 0 0.5", 30},
        {60, "until active \"Hidden\" within 0.5", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The result is left unchecked on purpose of the table: the last case ends as Failed,
        // because Hidden does not become active, yet it must still have used its full 30 frames.
        run(c.script, "probe", c.fps);
        // The first frame is the loaded scene's own: commands begin after it.
        EXPECT_EQ(world_->time().frameCount, 1 + c.frames);
        // Real time includes the scene's first frame too. For 3 frames at 30 fps it is 4 / 30,
        // about 0.1333 s. The tolerance of 1e-4 is far below one frame even at 1000 fps, so a
        // frame too many or too few would show.
        EXPECT_NEAR(world_->time().realTime, static_cast<double>(1 + c.frames) / c.fps, 1e-4);
    }
}

// The commands hold, release and type take no frame themselves. They change the input, and
// components see the change in the next frame, which is why a "frames 1" stands between each
// command and the log line it causes. The stick command does run frames, 6 of them for 0.1 s at 60
// fps, and then lets the stick go, so "stick 0,0" is logged only one frame later.
TEST_F(ScriptRun, InputReachesComponentsInTheNextFrames) {
    RunResult r =
        run("stick 1 -0.5 0.1\nexpect log \"stick 1,-0.5\"\nexpect not log \"stick 0,0\"\nframes "
            "1\nexpect log \"stick 0,0\"\n"
            "hold Fire2\nexpect not log \"Fire2 down\"\nframes 1\nexpect log \"Fire2 down\"\n"
            "release Fire2\nframes 1\nexpect log \"Fire2 up\"\n"
            "type \"ab\"\nframes 1\nexpect log \"typed ab\"\n");
    EXPECT_EQ(r.status, RunStatus::Passed) << r.message;
    // The stick went back to rest only after the frames it was held for.
    EXPECT_EQ(world_->input().stick(), glm::vec2(0));
}

// Checks the two halves of a reference apart: reading it gives a ScriptRef without looking at the
// world, and resolveRef() finds the object in the world as it is at that moment. The reference
// therefore holds no object of its own and can be resolved again after the world has changed.
TEST_F(ScriptRun, ReferencesResolveWhenTheyRun) {
    // Brings up the Probe scene and leaves world_ in place for the direct calls below; the result
    // itself does not matter here.
    run("frames 1");
    struct Case {
        const char* ref;
        const char* path;    // the object's path, or "" when none
        const char* whyNot;  // part of the reason when none
    };
    // Indexes count from 0, so /Levels/#1/#0 is the first child of the second child, /Levels/L1/A.
    // A leading slash starts at the scene roots, a quoted name searches the scene, and Type.field
    // starts from the object the field holds. When a step fails, the reason names that step:
    // target is /Levels/L1, one ".." reaches /Levels, and the second ".." fails because a root has
    // no parent. L2 is equally close to L0 and L1, so both are offered.
    const Case cases[] = {
        {"\"L1\"", "/Levels/L1", ""},
        {"\"L1\"/B", "/Levels/L1/B", ""},
        {"\"Manager\"/\"Odd name\"", "/Manager/Odd name", ""},
        {"/Levels/#1/#0", "/Levels/L1/A", ""},
        {"/Levels/L1/..", "/Levels", ""},
        {"/Levels/Only", "/Levels/Only", ""},  // the second root of that name
        {"HeadlessProbe.target", "/Levels/L1", ""},
        {"HeadlessProbe.target/#1", "/Levels/L1/B", ""},
        {"\"Dup\"/Y", "/Dup/Y", ""},  // the active one of two
        {"HeadlessProbe.target/../..", "", "/Levels has no parent"},
        {"\"Dup\"/X", "", "/Dup has no child \"X\""},
        {"/Levels/#5", "", "/Levels has no child #5 (it has 2)"},
        {"/Nope", "", "no scene root is named \"Nope\""},
        {"\"Nobody\"/A", "", "no object is named \"Nobody\""},
        // Near misses name the nearest names.
        {"\"Levls\"", "", "no object is named \"Levls\" (did you mean \"Levels\"?)"},
        {"\"manager\"/#0", "", "no object is named \"manager\" (did you mean \"Manager\"?)"},
        {"/Level/L1", "", "no scene root is named \"Level\" (did you mean \"Levels\"?)"},
        {"/Levels/L2", "", "/Levels has no child \"L2\" (did you mean \"L0\" or \"L1\"?)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        ArgReader reader(tokenizeLine(c.ref, 1), 0, 1, "");
        ScriptRef ref = reader.ref();
        // Reading and describing must give back the same text, because failure messages and step
        // names quote references through describe().
        EXPECT_EQ(ref.describe(), c.ref);
        RefResolution res = resolveRef(*world_, ref);
        if (*c.path) {
            // A fatal check, since the next line dereferences the object. It leaves the whole
            // test, so the cases after it do not run.
            ASSERT_NE(res.object, nullptr) << res.whyNot;
            EXPECT_EQ(res.object->path(), c.path);
        } else {
            EXPECT_EQ(res.object, nullptr);
            EXPECT_NE(res.whyNot.find(c.whyNot), std::string::npos) << res.whyNot;
        }
    }
    // Resolved again each time: retargeting the field moves the reference.
    auto* probe = world_->findObjectOfType<headlesstest::HeadlessProbe>();
    ArgReader reader(tokenizeLine("HeadlessProbe.target", 1), 0, 1, "");
    ScriptRef ref = reader.ref();
    probe->target = world_->findObject("Hidden");
    EXPECT_EQ(resolveRef(*world_, ref).object, world_->findObject("Hidden"));
    // An empty field is reported as a reason in whyNot, just like a missing object, and not as a
    // crash or an exception.
    probe->target = nullptr;
    EXPECT_NE(resolveRef(*world_, ref).whyNot.find("refers to nothing"), std::string::npos);
}

// All of these scripts play in the Menu scene. The message alone is compared and not the line,
// because the load put in front moves every line of the case down by one.
TEST_F(ScriptRun, ButtonsTextsAndTimelines) {
    struct Case {
        const char* script;
        RunStatus status;
        const char* message;
    };
    // A press is refused with a reason when the object has no Button, when the button is not
    // interactable, or when a parent is off: HideButton switches the panel off, so PanelButton
    // inside it can no longer be pressed. The timeline cases depend on IntroCut starting with the
    // scene and being over by 1.5 s. The first of them therefore waits up to 2 s for its end, and
    // the last finds nothing playing.
    const Case cases[] = {
        {"press \"HideButton\"\nexpect inactive /Canvas/Panel\npress \"ShowButton\"\nexpect active "
         "\"Inner\"\n"
         "expect text /Canvas/Title \"Shown\"",
         RunStatus::Passed, ""},
        {"press \"Locked\"", RunStatus::Failed,
         "found:    the Button on /Canvas/Locked is not interactable"},
        {"press \"Title\"", RunStatus::Failed, "found:    /Canvas/Title has no Button"},
        {"press \"HideButton\"\npress \"PanelButton\"", RunStatus::Failed,
         "found:    object /Canvas/Panel/PanelButton is not active in the hierarchy"},
        {"expect text \"Title\" \"Bye\"", RunStatus::Failed,
         "expected: text \"Title\" \"Bye\"\n  found:    /Canvas/Title shows \"Hello\""},
        {"expect text \"Panel\" \"x\"", RunStatus::Failed, "/Canvas/Panel has no Text"},
        {"expect interactable \"HideButton\"\nexpect not-interactable \"Locked\"",
         RunStatus::Passed, ""},
        {"expect interactable \"Locked\"", RunStatus::Failed,
         "found:    /Canvas/Locked is not interactable"},
        {"expect timeline \"IntroCut\"\nuntil not timeline \"IntroCut\" within 2\nexpect not "
         "timeline \"IntroCut\"",
         RunStatus::Passed, ""},
        {"expect timeline \"Other\"", RunStatus::Failed, "found:    playing only \"IntroCut\""},
        {"wait 1.5\nexpect timeline \"IntroCut\"", RunStatus::Failed,
         "found:    no timeline playing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        RunResult r = run(std::string("load \"Menu\"\n") + c.script);
        EXPECT_EQ(r.status, c.status) << r.message;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    }
}

// Shows what an added command may do inside one script line: resolve references, run frames
// itself, and end the run with an expected and a found text. A plain return means the step
// succeeded.
TEST_F(ScriptRun, ExtraCommandsMayRunFramesUntilDone) {
    // A command in the style of `walk-to`: frames until its goal, or a failure.
    ScriptCommands::get().addCommand(
        {"test-await-active", "test-await-active REF", [](ArgReader& r) {
             ScriptRef ref = r.ref();
             // The step captures ref by value because it is run later, after the reading function
             // and its local variables are gone.
             return makeStep("test-await-active " + ref.describe(), [ref](RunContext& run) {
                 for (int i = 0; i < 10; ++i) {
                     // The goal is looked at before each frame, so one that already holds costs no
                     // frame. A null object counts as not there yet and the loop keeps going,
                     // which lets a script wait for an object that appears later.
                     if (auto res = run.tryResolve(ref);
                         res.object && res.object->activeInHierarchy())
                         return;
                     run.frame();
                 }
                 run.fail("to reach " + ref.describe(), "not reached in 10 frames");
             });
         }});
    RunResult r = run("test-await-active \"L1\"\ntest-await-active \"Hidden\"");
    EXPECT_EQ(r.status, RunStatus::Failed);
    EXPECT_EQ(r.line, 2);
    EXPECT_NE(r.message.find("expected: to reach \"Hidden\"\n  found:    not reached in 10 frames"),
              std::string::npos)
        << r.message;
    // L1 is active from the start, so the first line adds nothing; Hidden stays off and uses up
    // all 10 turns of the loop.
    EXPECT_EQ(world_->time().frameCount, 1 + 10);  // after the scene's first frame
}

// Follows one failing run through its account. The set-pref is recorded at frame 0 before the
// scene loads, even though the probe then logs -1, as it reads another pref. The call comes after
// the scene's first frame, f1 at 1/60 s or 0.017 s. The wait of 0.5 s adds 30 frames, giving f31
// and 31/60 s or 0.517 s.
TEST_F(ScriptRun, TheAccountShowsCommandsEventsLogsAndTheFailure) {
    run("set-pref A 3\ncall HeadlessProbe.Say \"hi\"\nwait 0.5\ncall HeadlessProbe.Scale 0\nexpect "
        "pref A 4");
    const char* lines[] = {
        "[  0.000s f0] > line 1: set-pref A 3\n",
        "[  0.000s f0] pref A = 3\n",
        "[  0.000s f0] scene \"Probe\" loaded\n",
        "[  0.000s f0] info: start pref -1\n",
        "[  0.017s f1] > line 2: call HeadlessProbe.Say \"hi\"\n",
        "[  0.017s f1] call HeadlessProbe.Say(hi) on /Manager (script)\n",
        "[  0.017s f1] info: hi\n",
        "[  0.517s f31] > line 4: call HeadlessProbe.Scale 0\n",
        "[  0.517s f31] timescale = 0\n",
        "[  0.517s f31] FAILED line 5: expected pref A 4; found 3\n",
        "[  0.517s f31] run ended: failed at line 5 after 31 frames, 0.517 s of game time\n",
    };
    // The listed lines must occur in this order, but others may stand between them, such as the
    // one for the wait. Each search starts where the last line was found. When a line is missing,
    // the position stays put, so the lines after it are still checked and reported one by one.
    std::size_t at = 0;
    for (const char* l : lines) {
        std::size_t found = account_.find(l, at);
        EXPECT_NE(found, std::string::npos) << l << "in:\n" << account_;
        if (found != std::string::npos) at = found;
    }
}

// Formatting depends on the event alone, so no world or runner is set up. The same function makes
// the account text in the fixture.
TEST(HeadlessAccount, EventsReadAsLines) {
    struct Case {
        const char* event;
        // An ordered_json keeps its keys in the order they were written, where plain
        // nlohmann::json would sort them. This matters for events that are printed as a list of
        // key=value pairs.
        nlohmann::ordered_json fields;
        const char* line;
    };
    // Times are cut to three decimals, so 2.5171 reads 2.517 and 0.0167 reads 0.017. A float value
    // of 0.3f must print as 0.3 and not with the extra digits it gains as a double. One frame is
    // written in the singular. A pref key with a space in it is quoted. The ad event has two
    // forms: with format, unit and state it reads as a phrase with the error in brackets,
    // otherwise its fields are listed as they are.
    const Case cases[] = {
        {"scene", {{"name", "GamePlay"}}, "[  2.517s f151] scene \"GamePlay\" loaded"},
        {"text",
         {{"path", "/Canvas/Timer"}, {"text", "1:59"}},
         "[  2.517s f151] text /Canvas/Timer = \"1:59\""},
        {"call",
         {{"call", "GameManager.Next"}, {"on", "/GameManager"}, {"via", "binding"}},
         "[  2.517s f151] call GameManager.Next on /GameManager (binding)"},
        {"active", {{"path", "/A"}, {"active", false}}, "[  2.517s f151] active /A = false"},
        {"run-ended",
         {{"status", "passed"}, {"frames", 151}, {"gameTime", 2.25}},
         "[  2.517s f151] run ended: passed after 151 frames, 2.250 s of game time"},
        {"run-ended",
         {{"status", "failed"}, {"line", 2}, {"frames", 1}, {"gameTime", 0.0167}},
         "[  2.517s f151] run ended: failed at line 2 after 1 frame, 0.017 s of game time"},
        {"timescale", {{"value", 0.3f}}, "[  2.517s f151] timescale = 0.3"},
        {"pref",
         {{"key", "Level 2"}, {"deleted", true}},
         "[  2.517s f151] pref \"Level 2\" deleted"},
        {"log", {{"level", "warning"}, {"message", "careful"}}, "[  2.517s f151] warning: careful"},
        {"timeline",
         {{"player", "/Dir"}, {"asset", "Granny1"}, {"state", "started"}},
         "[  2.517s f151] timeline \"Granny1\" started on /Dir"},
        {"ad",
         {{"kind", "banner"}, {"shown", true}},
         "[  2.517s f151] ad kind=\"banner\" shown=true"},
        {"ad",
         {{"format", "interstitial"},
          {"unit", "I"},
          {"state", "load-failed"},
          {"error", "No fill (code 204)"}},
         "[  2.517s f151] ad interstitial \"I\" load-failed (No fill (code 204))"},
        {"analytics",
         {{"sdk", "web"}, {"name", "Pause"}},
         "[  2.517s f151] analytics web \"Pause\""},
    };
    for (const Case& c : cases) {
        engine::TraceEvent e;
        e.t = 2.5171;
        e.frame = 151;
        e.event = c.event;
        e.fields = c.fields;
        EXPECT_EQ(accountLine(e), c.line);
    }
}

// A "Name" several objects share: the first check says which one it took,
// once a run; failures name the object they looked at.
TEST_F(ScriptRun, AnAmbiguousNameWarnsOnceAndFailuresNameTheResolvedPath) {
    // The name is checked three times so that a warning given at every check would show up more
    // than once. The last check is the one that fails, and its message has to name /Dup, the
    // object actually looked at, not the name the script used.
    RunResult r = run(
        "load \"Menu\"\nexpect active \"Dup\"\nexpect active \"Dup\"\nexpect not active \"Dup\"\n");
    EXPECT_EQ(r.status, RunStatus::Failed);
    EXPECT_NE(r.message.find("found:    /Dup is active"), std::string::npos) << r.message;
    const std::string warning =
        "warning: \"Dup\" names 2 objects; using /Dup (1 other shares the name)";
    const std::size_t at = account_.find(warning);
    EXPECT_NE(at, std::string::npos) << account_;
    // Searching again from one character further on finds a second copy of the warning if there is
    // one.
    EXPECT_EQ(account_.find(warning, at + 1), std::string::npos) << account_;
    // One name alone gives no warning.
    EXPECT_EQ(run("load \"Menu\"\nexpect active \"Title\"\n").status, RunStatus::Passed);
    // run() emptied the account, so the warning of the run before cannot be found here.
    EXPECT_EQ(account_.find("names"), std::string::npos) << account_;

    struct Case {
        const char* script;
        const char* found;
    };
    const Case cases[] = {
        {.script = "expect inactive \"Title\"", .found = "found:    /Canvas/Title is active"},
        {.script = "expect text \"Title\" \"Bye\"",
         .found = "found:    /Canvas/Title shows \"Hello\""},
        {.script = "expect interactable \"Locked\"",
         .found = "found:    /Canvas/Locked is not interactable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        r = run(std::string("load \"Menu\"\n") + c.script);
        EXPECT_EQ(r.status, RunStatus::Failed);
        EXPECT_NE(r.message.find(c.found), std::string::npos) << r.message;
    }
    // A log line is matched whole and exactly; a near one is named.
    r = run("expect log \"Start Pref -1\"");
    EXPECT_NE(
        r.message.find("found:    not logged (1 line logged; did you mean \"start pref -1\"?)"),
        std::string::npos)
        << r.message;
}

// Checks of where things are, how an animator stands, what ran and what a
// field holds, in a small yard: each holds once and fails once as a real
// fault would show.
TEST_F(ScriptRun, WorldConditionsHoldOrFailWithWhatTheyFound) {
    struct Case {
        const char* script;
        RunStatus status;
        const char* message;  // a part of the failure ("" for passes)
    };
    // Positions and rotations are taken in the world, so Latch, a child of Gate, has its own full
    // coordinates. Without "within", 0.04 m off still matches and 0.1 m does not; "within 0.2"
    // widens that. Angles are compared as rotations, so 450 degrees equals 90, and 85 against 90
    // is 5 degrees off, inside a limit of 6. A passed "expect called" uses up the calls it saw:
    // one Ping satisfies one check and the next one fails.
    const Case cases[] = {
        {"expect position \"Gate\" 1 0 2.04\nexpect position \"Latch\" 1 1 2", RunStatus::Passed,
         ""},
        {"expect position \"Gate\" 1 0 2.1", RunStatus::Failed,
         "found:    /Gate is at (1.000, 0.000, 2.000), 0.100 m away"},
        {"expect position \"Gate\" 1 0 2.1 within 0.2", RunStatus::Passed, ""},
        {"expect rotation \"Gate\" 0 90 0\nexpect rotation \"Latch\" 0 450 0", RunStatus::Passed,
         ""},
        {"expect rotation \"Gate\" 0 0 0", RunStatus::Failed, "90.00 degrees away"},
        {"expect rotation \"Gate\" 0 85 0 within 6", RunStatus::Passed, ""},
        {"expect near \"Gate\" \"Post\" 3", RunStatus::Passed, ""},
        {"expect near \"Latch\" \"Post\" 3", RunStatus::Failed,
         "found:    /Gate/Latch and /Post are 3.162 m apart"},
        {"expect animator \"Worker\" Idle\ncall Animator.SetTrigger \"Go\"\nuntil animator "
         "\"Worker\" Jump within 0.1",
         RunStatus::Passed, ""},
        {"expect animator \"Worker\" Jump", RunStatus::Failed,
         "found:    the animator of /Worker is in \"Idle\""},
        {"expect not animator \"Worker\" Jmup", RunStatus::Failed,
         "has no state \"Jmup\" (did you mean \"Jump\"?)"},
        {"expect not animator \"Post\" Idle", RunStatus::Failed, "/Post has no Animator"},
        {"expect animator-param \"Worker\" Speed 1.5\nexpect animator-param \"Worker\" Carrying "
         "false",
         RunStatus::Passed, ""},
        {"expect animator-param \"Worker\" Carrying true", RunStatus::Failed,
         "found:    \"Carrying\" of the animator of /Worker is false"},
        {"expect not animator-param \"Worker\" Carrying 1", RunStatus::Failed,
         "\"Carrying\" of the animator of /Worker is true or false, so 1 never matches"},
        {"expect not animator-param \"Worker\" Speed true", RunStatus::Failed,
         "\"Speed\" of the animator of /Worker is a number, so true never matches"},
        {"expect animator-param \"Worker\" speed 1.5", RunStatus::Failed,
         "no parameter \"speed\" (did you mean \"Speed\"?)"},
        {"expect not called HeadlessProbe.Ping\ncall HeadlessProbe.Ping\nexpect called "
         "HeadlessProbe.Ping",
         RunStatus::Passed, ""},
        {"call HeadlessProbe.Ping\nexpect called HeadlessProbe.Ping\nexpect called "
         "HeadlessProbe.Ping",
         RunStatus::Failed, "found:    HeadlessProbe.Ping did not run since the last check"},
        {"expect field \"Worker\" HeadlessProbe.count 103\nexpect field \"Worker\" "
         "HeadlessProbe.target \"/Post\"\n"
         "expect field \"Worker\" Animator.speed 1",
         RunStatus::Passed, ""},
        {"call HeadlessProbe.Add 2\nexpect field \"Worker\" HeadlessProbe.count 103",
         RunStatus::Failed, "found:    HeadlessProbe.count of /Worker is 105"},
        {"expect field \"Post\" HeadlessProbe.count 3", RunStatus::Failed,
         "/Post has no HeadlessProbe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Every case gets its own freshly loaded Yard, so the Worker's count is 103 at the start
        // of each. The case that adds 2 finds 105 and leaves nothing behind for the next.
        RunResult r = run(std::string("load \"Yard\"\n") + c.script);
        EXPECT_EQ(r.status, c.status) << r.message;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    }
}

// These lines are refused by the parser alone, without a world. The field named in the script
// decides which values are acceptable, so a comparison that could not come out true is an error
// when read and not a surprise late in a long run.
TEST_F(ScriptRun, WorldConditionsRefuseBadArgumentsWhenRead) {
    struct Case {
        const char* line;
        const char* message;
    };
    // Number limits come in layers. 1e309 does not fit a double and is refused as a value, quoted
    // as typed. 1e39 fits a double but not a 32-bit float, so the field refuses it and it is
    // printed back as 1e+39. An integer field takes up to 2147483647, and one more is refused. For
    // arrays the message adds the place inside the value: [1,true] fails at [1]. In [[[[1,2]]]]
    // the outermost array has one element where two are needed, so it is refused there.
    const Case cases[] = {
        {"expect position \"Gate\" 1 0",
         "expected the world position: z, found the end of the line"},
        {"expect position \"Gate\" 1 0 2 within -1",
         "expected a distance in metres that is not negative"},
        {"expect near \"A\" \"B\" -1", "expected a distance in metres that is not negative"},
        {"expect called HeadlessProbe.Pign",
         "HeadlessProbe has no operation \"Pign\" (did you mean \"Ping\"?)"},
        {"expect called Ping", "expected Type.operation, found 'Ping'"},
        {"expect field \"W\" HeadlessProbe.cuont 3",
         "HeadlessProbe has no field \"cuont\" (did you mean \"count\"?)"},
        {"expect field \"W\" Animator.controller 1",
         "Animator.controller holds an asset path or object, which a script "
         "cannot compare"},
        {"expect animator-param \"W\" Speed fast",
         "expected a value: true, false or a number, found 'fast'"},
        // A value of another kind than the field's could never match, and its `not` would always
        // hold.
        {"expect field \"W\" Button.interactable 1",
         "Button.interactable: expected true or false, found the number 1"},
        {"expect not field \"W\" HeadlessProbe.count true",
         "HeadlessProbe.count: expected an integer, found true"},
        {"expect field \"W\" HeadlessProbe.count 1.5", "expected an integer, found the number 1.5"},
        {"expect field \"W\" HeadlessProbe.startLoads 3",
         "expected a string (in quotes), found the number 3"},
        {"expect field \"W\" HeadlessProbe.target 3",
         "expected a reference to an object (its path, or null), found "
         "the number 3"},
        {"expect field \"W\" Image.color 1",
         "expected an array of 4 numbers (r, g, b, a), found the number 1"},
        {"expect field \"W\" TimelinePlayer.timeMode 0",
         "expected a TimelineTimeMode name, found the number 0"},
        // Checked against the field's kind all the way down, and against what the field can hold.
        {"expect field \"W\" Canvas.referenceSize [[[[1,2]]]]",
         "1:39: Canvas.referenceSize: expected an array of 2 numbers, found an array of 1 "
         "elements"},
        {"expect field \"W\" Canvas.referenceSize [[1],2]",
         "expected an array of 2 numbers, found an array of 1 elements at [0]"},
        {"expect field \"W\" Canvas.referenceSize [1,true]",
         "expected an array of 2 numbers, found true at [1]"},
        {"expect field \"W\" Canvas.referenceSize [1,1e39]",
         "found the number 1e+39 at [1] (out of range for a 32-bit float)"},
        {"expect field \"W\" Canvas.referenceSize [1e309,1]",
         "1:39: expected a value (an array of 2 numbers), found the number 1e309 (out of range "
         "for a number)"},
        {"expect field \"W\" Image.color [1,2,3]",
         "expected an array of 4 numbers (r, g, b, a), found an array of 3 elements"},
        {"expect field \"W\" HeadlessProbe.count 2147483648",
         "1:38: HeadlessProbe.count: expected an integer from -2147483648 to 2147483647, found the "
         "number 2147483648"},
        {"expect field \"W\" HeadlessProbe.count -2147483649",
         "expected an integer from -2147483648 to 2147483647, found the number -2147483649"},
        {"expect field \"W\" Animator.speed 1e39",
         "Animator.speed: expected a number, found the number 1e+39 (out of range for a 32-bit "
         "float)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        try {
            parseScript(c.line, "s.txt");
            ADD_FAILURE() << "parsed";
        } catch (const ScriptParseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Right after a scene switch the next check already sees what the new
// scene's first frame set up (here: the Yard's probe adds 100 to its count
// when it starts), whether the script loaded it or waited for it.
TEST_F(ScriptRun, UntilSceneAndLoadHoldUntilTheNewScenesFirstFrameRan) {
    struct Case {
        const char* script;
        int64_t frame;  // the frame the check ran after
    };
    // The frame numbers show the cost of a switch. A load as the first command replaces the
    // build's first scene, so only Yard's first frame runs: 1. After a wait it is Probe's first
    // frame, 30 for the 0.5 s and Yard's first frame: 32. When the game switches by itself, the
    // until returns two frames after Probe's first, at 3, with the 100 already added to the count.
    // The Ping case still passes at frame 8 because the hold is bounded.
    const Case cases[] = {
        {.script = "load \"Yard\"\nexpect field \"Worker\" HeadlessProbe.count 103", .frame = 1},
        {.script = "wait 0.5\nload \"Yard\"\nexpect field \"Worker\" HeadlessProbe.count 103",
         .frame = 32},
        {.script = "call HeadlessProbe.GoTo \"Yard\"\nuntil scene \"Yard\" within 1\n"
                   "expect field \"Worker\" HeadlessProbe.count 103",
         .frame = 3},
        // A scene that is already there costs no frame.
        {.script = "until scene \"Probe\" within 1\nexpect scene \"Probe\"", .frame = 1},
        // Scenes that load each other on every first frame hold a load only so long.
        {.script = "load \"Ping\"\nexpect scene \"Ping\"", .frame = 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        RunResult r = run(c.script);
        EXPECT_EQ(r.status, RunStatus::Passed) << r.message;
        EXPECT_EQ(world_->time().frameCount, c.frame);
    }
}

}  // namespace
