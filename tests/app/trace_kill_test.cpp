// The trace file and the save after the program is killed at a random moment
// of a whole day's play: the trace is whole lines for every finished frame,
// and every save write it records is in the save (the save may hold later
// writes the trace had no time to record, never fewer).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/save/pref_store.h"

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, int32_t>>;

struct PrefWrite {
    std::string key;
    std::optional<int32_t> value;  // none: deleted
    int level = 0;                 // which world of the day (frame numbers start again)
    int64_t frame = 0;
    bool sameWrite(const PrefWrite& o) const { return key == o.key && value == o.value; }
};

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// How a trace may end: a run that stopped by itself (or at a stop signal)
// ends on a whole line; SIGKILL may cut the frame being written, because the
// kernel ends a write of more than a page at a page boundary once the signal
// is pending, so that frame's last line can be cut short.
enum class Ending { Whole, MayBeCut };

// The save writes a trace records, in order; fails the test on a line that
// is not a whole JSON event (besides a cut last line, where allowed).
std::vector<PrefWrite> prefWritesIn(const fs::path& trace, Ending ending = Ending::Whole) {
    std::string text = readFile(trace);
    std::vector<PrefWrite> writes;
    if (text.empty()) return writes;
    if (ending == Ending::MayBeCut)
        text.erase(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
    else
        EXPECT_EQ(text.back(), '\n') << "the trace ends inside a line";
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    int level = 0;
    int64_t lastFrame = 0;
    while (std::getline(lines, line)) {
        ++number;
        nlohmann::json e = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
        if (!e.is_object() || !e.contains("event")) {
            ADD_FAILURE() << trace << ":" << number << ": not a whole event: " << line;
            continue;
        }
        const int64_t frame = e.value("frame", int64_t{0});
        if (frame < lastFrame) ++level;
        lastFrame = frame;
        if (e["event"] != "pref") continue;
        PrefWrite w{e["key"].get<std::string>(), std::nullopt, level, frame};
        if (e.contains("value")) w.value = e["value"].get<int32_t>();
        writes.push_back(std::move(w));
    }
    return writes;
}

// The save after the first n writes of a run.
std::vector<Entries> statesAlong(const std::vector<PrefWrite>& writes) {
    std::vector<Entries> states;
    std::map<std::string, int32_t> now;
    states.emplace_back();
    for (const PrefWrite& w : writes) {
        if (w.value)
            now[w.key] = *w.value;
        else
            now.erase(w.key);
        states.emplace_back(now.begin(), now.end());
    }
    return states;
}

// A child run: the program's arguments after the save and trace options.
struct Child {
    const char* name;
    std::vector<std::string> args;
    int kills;
    // SIGKILL: nothing is written out; SIGTERM: the program stops at the end
    // of the frame and writes the save and the trace out, which then agree.
    int signal = SIGKILL;
};

class TraceAfterKill : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("familyday_trace_kill_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Starts the program on a fresh save in `run`/, with its trace.
    pid_t start(const Child& c, const fs::path& run) {
        fs::create_directories(run);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--prefs", (run / "prefs.sqlite").string(), "--trace",
                                 (run / "trace.jsonl").string()});
        std::vector<char*> argv{const_cast<char*>(FAMILYDAY_APP_PATH)};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            const int quiet =
                ::open((run / "output.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            ::execv(FAMILYDAY_APP_PATH, argv.data());
            ::_exit(127);
        }
        return child;
    }

    void killAtRandom(const Child& c);

    fs::path dir_;
};

void TraceAfterKill::killAtRandom(const Child& c) {
    SCOPED_TRACE(c.name);
    // A run to the end gives every write, in order (runs repeat exactly), and
    // how long the run takes here.
    const auto began = std::chrono::steady_clock::now();
    int status = 0;
    const fs::path whole = dir_ / "whole";
    ASSERT_EQ(
        ::waitpid(start(c, whole), &status, 0) > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1,
        0);
    const auto took = std::chrono::steady_clock::now() - began;
    const std::string wholeTrace = readFile(whole / "trace.jsonl");
    const std::vector<PrefWrite> all = prefWritesIn(whole / "trace.jsonl");
    ASSERT_GT(all.size(), 20u);
    const std::vector<Entries> states = statesAlong(all);
    EXPECT_EQ(engine::PrefStore::open((whole / "prefs.sqlite").string())->entries(), states.back());
    fs::remove_all(whole);

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // Kills land anywhere in the run, or in its first second where a run is
    // slow (sanitizer builds): the checks hold at every moment.
    const int64_t window = std::min<int64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(took).count(), 1'000'000);
    std::uniform_int_distribution<int64_t> when(0, window);
    for (int i = 0; i < c.kills; ++i) {
        const fs::path run = dir_ / ("killed-" + std::to_string(i));
        const int64_t after = when(random);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", kill " + std::to_string(i) + " after " +
                     std::to_string(after) + " us");
        const pid_t child = start(c, run);
        std::this_thread::sleep_for(std::chrono::microseconds(after));
        ::kill(child, c.signal);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.signal != SIGKILL) {
            // Before the run begins (the program still starting) the signal
            // simply ends it; during the run, the run stops at a frame's end.
            // Once the run is over, its save and trace written out and closed,
            // the program is on its way out and the signal simply ends it
            // again (a shell sees 128 + the signal either way): then the trace
            // is the whole run's, byte for byte. A slow machine stretches that
            // last stretch enough for a kill to land in it.
            const bool beforeTheRun = WIFSIGNALED(status) && !fs::exists(run / "trace.jsonl");
            const bool afterTheRun =
                WIFSIGNALED(status) && readFile(run / "trace.jsonl") == wholeTrace;
            EXPECT_TRUE(beforeTheRun || afterTheRun ||
                        (WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.signal) ||
                        (WIFEXITED(status) && WEXITSTATUS(status) == 0))
                << "status " << status;
        }

        const std::vector<PrefWrite> traced = prefWritesIn(
            run / "trace.jsonl", c.signal == SIGKILL ? Ending::MayBeCut : Ending::Whole);
        ASSERT_LE(traced.size(), all.size());
        EXPECT_TRUE(
            std::equal(traced.begin(), traced.end(), all.begin(),
                       [](const PrefWrite& a, const PrefWrite& b) { return a.sameWrite(b); }))
            << "the trace differs from the whole run's";
        auto store = engine::PrefStore::open((run / "prefs.sqlite").string(),
                                             engine::PrefStore::OnDamage::Refuse);
        const Entries saved = store->entries();
        std::optional<std::size_t> held;
        for (std::size_t n = traced.size(); n < states.size() && !held; ++n)
            if (states[n] == saved) held = n;
        ASSERT_TRUE(held) << "the save does not hold the " << traced.size()
                          << " writes the trace records";
        // What the trace may lack is the writes of the frames whose commit
        // was under way at the kill, never more: a bounded number of frames
        // (the store's), the lines of every frame durable before are in the file.
        if (c.signal != SIGKILL) {
            EXPECT_EQ(*held, traced.size()) << "the save and the trace were not both written out";
        } else if (*held > traced.size()) {
            const PrefWrite& first = all[traced.size()];
            const PrefWrite& last = all[*held - 1];
            std::size_t frames = 0;
            for (std::size_t n = traced.size(); n < *held; ++n)
                if (n == traced.size() || all[n].level != all[n - 1].level ||
                    all[n].frame != all[n - 1].frame)
                    ++frames;
            EXPECT_LE(frames, engine::PrefStore::kMaxFramesBehind + 1)
                << "the save holds writes of " << frames << " frames, from level " << first.level
                << " frame " << first.frame << " to level " << last.level << " frame " << last.frame
                << " that the trace lacks";
        }
        fs::remove_all(run);
    }
}

// A few kills in every test run; by hand, as many as wanted of either day:
// FAMILYDAY_KILLS=1000 FAMILYDAY_KILL_BUILD=story familyday_tests
// --gtest_filter=TraceAfterKill.AWholeDay*
TEST_F(TraceAfterKill, AWholeDayHoldsWholeLinesAndOnlyWritesTheSaveHolds) {
    const char* kills = std::getenv("FAMILYDAY_KILLS");
    const char* build = std::getenv("FAMILYDAY_KILL_BUILD");
    const std::string day = build && *build ? build : "classic";
    killAtRandom({.name = day.c_str(),
                  .args = {"autoplay", "--build", day},
                  .kills = kills && *kills ? std::atoi(kills) : 6});
}

// The level chosen on the level selection screen is saved at once: a new
// value every frame, among the screen's many other events.
std::vector<std::string> choosingEveryFrame(const fs::path& dir) {
    const fs::path script = dir / "choose.script";
    std::ofstream out(script);
    out << "load \"Level Selection\"\n";
    for (int i = 1; i <= 800; ++i)
        out << "call LevelsManagingTrick.OnClickLevelButton " << i << "\nframes 1\n";
    return {"run", "--build", "story", "--script", script.string(), "--quiet"};
}

TEST_F(TraceAfterKill, AWriteEveryFrameHoldsWholeLinesAndOnlyWritesTheSaveHolds) {
    killAtRandom({.name = "a write every frame", .args = choosingEveryFrame(dir_), .kills = 10});
}

TEST_F(TraceAfterKill, AStopSignalWritesOutTheSaveAndTheTraceAlike) {
    killAtRandom(
        {.name = "SIGTERM", .args = choosingEveryFrame(dir_), .kills = 4, .signal = SIGTERM});
    killAtRandom({.name = "SIGINT",
                  .args = {"autoplay", "--build", "classic"},
                  .kills = 4,
                  .signal = SIGINT});
}

}  // namespace
