/*
 * Checks that a recorded session can be played again exactly. The first tests cover what this
 * rests on: waits and stick axes written as text must read back as the same frames and floats, and
 * a path to an object must lead back to it. The last test joins them: it plays on one world
 * through Recording, parses the resulting script, runs it on a second, fresh world and compares
 * the two traces.
 */
#include "engine/headless/recording.h"

#include <gtest/gtest.h>

#include <charconv>

#include "engine/content/build.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/headless/script_ref.h"
#include "engine/save/pref_store.h"
#include "engine/ui/ui.h"

namespace {

using namespace engine::headless;

const std::filesystem::path kData = std::filesystem::path(FAMILYDAY_TEST_DATA_DIR) / "headless";

// from_chars ignores the locale, so a decimal point reads the same everywhere; text that is no
// number gives 0.
double parse(const std::string& s) {
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

TEST(RecordingNumbers, WaitsReadBackAsExactlyTheFramesThatWerePlayed) {
    struct Case {
        int64_t frames;
        int fps;
        const char* text;
    };
    // Seconds are cut, not rounded: 10 frames at 60 are 0.1666, written 0.16, and 0.16 * 60 = 9.6
    // must still read back as 10 frames.
    for (const Case& c : {Case{60, 60, "1"}, Case{90, 60, "1.5"}, Case{10, 60, "0.16"},
                          Case{1, 60, "0.01"}, Case{7, 30, "0.23"}})
        EXPECT_EQ(Recording::secondsFor(c.frames, c.fps), c.text) << c.frames << " at " << c.fps;
    // Every length a person plays, not only the round ones.
    for (int fps : {30, 60, 144})
        for (int64_t n = 1; n <= 20000; ++n)
            ASSERT_EQ(framesFor(parse(Recording::secondsFor(n, fps)), fps), n)
                << n << " at " << fps;
}

TEST(RecordingNumbers, StickAxesReadBackAsTheSameFloat) {
    for (float v : {1.0f, -1.0f, 0.5f, 0.70710677f, -0.70710677f, 0.123456789f, 3.0517578e-05f,
                    1e-7f, -0.99999994f})
        EXPECT_EQ(static_cast<float>(parse(Recording::axis(v))), v) << Recording::axis(v);
    // Minus zero equals zero as a float, so only comparing the text can show that the sign is
    // dropped.
    EXPECT_EQ(Recording::axis(-0.0f), "0");
    EXPECT_EQ(Recording::axis(0.5f), "0.5");
    EXPECT_EQ(Recording::axis(0.70710677f), "0.70710677");
}

TEST(PathTo, NamesEachStepAndCountsWhereAnEarlierSiblingSharesTheName) {
    engine::registerEngineTypes();
    engine::World world;
    engine::Object* root = world.createObject("Canvas");
    engine::Object* first = world.createObject("Row", root);
    engine::Object* second = world.createObject("Row", root);
    engine::Object* deep = world.createObject("Ok Button", second);
    struct Case {
        engine::Object* object;
        const char* path;
    };
    // The second Row is named by its place, #1, because the plain name would lead to the first; a
    // name with a space goes in quotes.
    for (const Case& c : {Case{root, "/Canvas"}, Case{first, "/Canvas/Row"},
                          Case{second, "/Canvas/#1"}, Case{deep, "/Canvas/#1/\"Ok Button\""}}) {
        const ScriptRef ref = pathTo(world, *c.object);
        EXPECT_EQ(ref.describe(), c.path);
        EXPECT_EQ(resolveRef(world, ref).object, c.object) << c.path;
    }
}

// A world on the test build whose trace lines are kept.
struct TracedWorld {
    TracedWorld() {
        // Kept in memory, so each world starts with empty prefs and the replay can learn of Coins
        // only from the recorded set-pref line.
        world.setPrefs(engine::PrefStore::open(":memory:"));
        runner = std::make_unique<ScriptRunner>(world, 60);
        world.setBuild(std::make_shared<engine::Build>(engine::loadBuild(kData, "test")));
    }
    void keep(const engine::TraceEvent& e) { trace += e.toJsonLine() + "\n"; }
    engine::World world;
    std::unique_ptr<ScriptRunner> runner;
    std::string trace;
};

TEST(Recording, ItsReplayIsTheSameGameByteForByte) {
    engine::registerEngineTypes();
    TracedWorld played;
    played.world.prefs().setInt("Coins", 2);
    Recording rec(*played.runner, "rec.script", {}, vocabularyOf(*played.world.build()));
    // Events reach played.trace by way of the recorder, which hands them on through setTraceOut; a
    // second sink straight to keep would store them twice.
    played.world.trace().addSink([&rec](const engine::TraceEvent& e) { rec.trace(e); });
    rec.setTraceOut([&played](const engine::TraceEvent& e) { played.keep(e); });
    ASSERT_EQ(rec.start("Menu").status, RunStatus::Passed);
    for (int i = 0; i < 200; ++i) rec.frame();
    const auto button = [&played](const char* name) -> engine::Button& {
        return *played.world.findObject(name)->getComponent<engine::Button>();
    };
    // A press while the stick is held splits the stick's line around it.
    rec.setStick({0.5f, -0.25f});
    for (int i = 0; i < 20; ++i) rec.frame();
    EXPECT_TRUE(rec.press(button("ShowButton")));
    for (int i = 0; i < 10; ++i) rec.frame();
    rec.type("12");
    rec.setStick({0, 0});
    for (int i = 0; i < 45; ++i) rec.frame();
    // Not pressable: nothing is written.
    EXPECT_FALSE(rec.press(button("Locked")));
    rec.finish();
    played.runner->traceEnd({});

    const std::string& text = rec.text();
    // The newlines at both ends make each a whole line. At 60 frames a second, 200 frames give
    // 3.33, and the stick's first 30 frames split into 20 (0.33) and 10 (0.16) around the press.
    for (const char* line :
         {"\nset-pref Coins 2\n", "\nload \"Menu\"\n", "\nwait 3.33\n", "\nstick 0.5 -0.25 0.33\n",
          "\npress /Canvas/ShowButton\n", "\nstick 0.5 -0.25 0.16\n", "\ntype \"12\"\n",
          "\nwait 0.75\n", "\n# expect scene \"Menu\"\n", "\n# expect active /Canvas/Panel\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
    EXPECT_EQ(text.find("press /Canvas/Locked"), std::string::npos) << text;

    TracedWorld replayed;
    replayed.world.trace().addSink([&replayed](const engine::TraceEvent& e) { replayed.keep(e); });
    const RunResult r = replayed.runner->run(
        parseScript(text, "rec.script", vocabularyOf(*replayed.world.build())));
    EXPECT_EQ(r.status, RunStatus::Passed) << r.message;
    EXPECT_EQ(played.trace, replayed.trace);
    // Two empty traces would also be equal, so the click and the pref must be found in one of
    // them.
    EXPECT_NE(played.trace.find("\"event\":\"click\""), std::string::npos);
    EXPECT_NE(played.trace.find("\"event\":\"pref\",\"key\":\"Coins\""), std::string::npos);
}

}  // namespace
