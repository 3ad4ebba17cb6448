// Frame cost of the gameplay scenes, logic, physics and triggers (headless:
// nothing is drawn): a walking frame of the classic delivery level, each
// classic level's frames as its playthrough plays them, both builds' levels in
// play side by side, and both whole days played through by autoplay.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/smoke.h"
#include "engine/content/build.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/headless/autoplay.h"
#include "engine/headless/runner.h"
#include "engine/headless/script.h"
#include "engine/input/input.h"
#include "engine/physics/vehicle.h"
#include "engine/save/pref_store.h"
#include "engine/ui/ui.h"
#include "game/game.h"
#include "game/mission/game_manager.h"
#include "game/mission/level_timers.h"

namespace {

constexpr float kFrame = 1.0f / 60;

// The bench target has no content-folder definition of its own; the folder
// sits beside this file's own folder in the source tree.
std::filesystem::path contentDir() {
#ifdef FAMILYDAY_CONTENT_DIR
    return FAMILYDAY_CONTENT_DIR;
#else
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "content";
#endif
}
constexpr int kSettleFrames = 120;

// The classic GamePlay scene with that level set up and settled past its
// first frames (into the opening moment, or play).
bool startLevel(engine::World& world, int level) {
    engine::registerEngineTypes();
    game::registerGameTypes();
    world.setPrefs(engine::PrefStore::open(":memory:"));
    world.prefs().setInt("CurentLevel", level);
    world.setBuild(std::make_shared<engine::Build>(engine::loadBuild(contentDir(), "classic")));
    if (!world.loadSceneNow("GamePlay") || !world.contentErrors().empty()) return false;
    for (int i = 0; i < kSettleFrames; ++i) world.step(kFrame);
    return true;
}

}  // namespace

namespace {

// The delivery level with the physics doing its share: the player walks to
// and fro across the TV lounge, over the school bags' trigger volumes, so
// every frame has a moving body, contact tests and trigger enters and exits
// on top of the level's own hooks. Goal: a median under 25 µs a frame.
void BM_GamePlayWalkingFrame(benchmark::State& state) {
    engine::World world;
    if (!startLevel(world, static_cast<int>(state.range(0)))) {
        state.SkipWithError("the classic GamePlay scene did not load cleanly");
        return;
    }
    // Millions of frames outlast any countdown, and a failed level slows the
    // game's clock (and with it the physics) to a crawl: hold the countdown.
    game::GameManager::instance->Timer_Stop();
    // 2.5 s legs at 3 m/s: from the start by the kitchen past both bags and back.
    constexpr int kLegFrames = 150;
    int frame = 0;
    for (auto _ : state) {
        world.input().setStick({(frame / kLegFrames) % 2 == 0 ? -1.0f : 1.0f, 0});
        world.step(kFrame);
        ++frame;
    }
    state.SetLabel("level " + std::to_string(state.range(0)) + ", walking");
}
BENCHMARK(BM_GamePlayWalkingFrame)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(bench::repetitions(5))
    ->ReportAggregatesOnly(true);

// Seconds of game time the whole day takes, read from autoplay's summary line.
double dayGameSeconds(const std::string& build) {
    engine::headless::AutoplayOptions options;
    options.contentDir = contentDir();
    options.build = build;
    std::ostringstream out, err;
    if (engine::headless::runAutoplay(options, out, err) != 0) return -1;
    const std::string text = out.str();
    const std::string marker = " s of game time";
    const auto end = text.rfind(marker);
    if (end == std::string::npos) return -1;
    auto begin = text.rfind(' ', end - 1);
    begin = begin == std::string::npos ? 0 : begin + 1;
    return std::stod(text.substr(begin, end - begin));
}

const char* const kBuilds[] = {"classic", "story"};

// The whole day played through (fifteen fresh worlds, each level's script
// from its set-up to the win panel), with the account thrown away. The
// "game/wall" counter is game seconds per wall second. Goal: at least 1,500.
void BM_WholeDayAutoplay(benchmark::State& state) {
    engine::registerEngineTypes();
    game::registerGameTypes();
    const std::string build = kBuilds[state.range(0)];
    const double gameSeconds = dayGameSeconds(build);
    if (gameSeconds <= 0) {
        state.SkipWithError(("the " + build + " day does not play through").c_str());
        return;
    }
    engine::headless::AutoplayOptions options;
    options.contentDir = contentDir();
    options.build = build;
    std::ostream null(nullptr);
    for (auto _ : state) {
        if (engine::headless::runAutoplay(options, null, null) != 0) {
            state.SkipWithError(("the " + build + " day failed").c_str());
            return;
        }
    }
    state.counters["game/wall"] =
        benchmark::Counter(gameSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(build + ", " + std::to_string(static_cast<int>(gameSeconds)) +
                   " s of game time a day");
}
BENCHMARK(BM_WholeDayAutoplay)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(bench::minTime(2.0));

// A level in play, the same way in both builds: the level is set up and
// played to the point where the player has control (on foot, or at the
// wheel), the countdown is held so that millions of frames never end it,
// and then the player keeps moving: on foot to and fro in 2.5 s legs at
// full stick, across whatever trigger volumes lie on the way; at the wheel
// 3 s ahead and 3 s back with a little steer. Every frame has the level's
// logic (start scripts' and steps' hooks, timelines, animators, the
// countdown), moving bodies, contact tests and trigger checks. Goal for the
// heaviest story level: under 25 µs a frame, beside the classic levels.
bool startStoryLevel(engine::World& world, int level) {
    engine::registerEngineTypes();
    game::registerGameTypes();
    world.setPrefs(engine::PrefStore::open(":memory:"));
    world.prefs().setInt("LevelSelected", level);
    world.setBuild(std::make_shared<engine::Build>(engine::loadBuild(contentDir(), "story")));
    if (!world.loadSceneNow("GamePlay") || !world.contentErrors().empty()) return false;
    return true;
}

bool walkerLive(const engine::World& world) {
    for (auto* w : world.findObjectsOfType<engine::CharacterWalker>())
        if (w->isActiveAndEnabled()) return true;
    return false;
}

bool carInHand(const engine::World& world) {
    for (auto* v : world.findObjectsOfType<engine::Vehicle>())
        if (v->isActiveAndEnabled() && v->playerControl()) return true;
    return false;
}

void BM_PlayingFrame(benchmark::State& state) {
    const std::string build = kBuilds[state.range(0)];
    const int level = static_cast<int>(state.range(1));
    engine::World world;
    const bool story = build == "story";
    if (!(story ? startStoryLevel(world, level) : startLevel(world, level))) {
        state.SkipWithError(("the " + build + " GamePlay scene did not load cleanly").c_str());
        return;
    }
    // Up to the hand-back (the longest opening is 30 s).
    for (int i = 0; i < 60 * 40 && !walkerLive(world) && !carInHand(world); ++i) world.step(kFrame);
    const bool walking = walkerLive(world);
    if (!walking && !carInHand(world)) {
        state.SkipWithError("the player never gets control");
        return;
    }
    if (story) {
        for (auto* clock : world.findObjectsOfType<game::TimeRequiredScript>()) clock->time = 1e9f;
    } else {
        game::GameManager::instance->Timer_Stop();
    }
    constexpr int kWalkLeg = 150, kDriveLeg = 180;
    int frame = 0;
    for (auto _ : state) {
        if (walking)
            world.input().setStick({(frame / kWalkLeg) % 2 == 0 ? -1.0f : 1.0f, 0});
        else
            world.input().setStick({0.3f, (frame / kDriveLeg) % 2 == 0 ? 1.0f : -1.0f});
        world.step(kFrame);
        ++frame;
    }
    state.SetLabel(build + " level " + std::to_string(level) +
                   (walking ? ", walking" : ", driving"));
}
BENCHMARK(BM_PlayingFrame)
    ->ArgsProduct({{0, 1}, benchmark::CreateDenseRange(0, 14, 1)})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(bench::repetitions(3))
    ->ReportAggregatesOnly(true);

}  // namespace

// ---- each classic level as its playthrough plays it ------------------------------
namespace {

// What a player meets in a level: its playthrough's input replayed frame by
// frame into a fresh world, from the scene load through the first 60 s of
// play (or the level's end, if sooner), with no trace or account listening.
// The script is run once through the headless runner to record what it did
// between frames (the stick, the buttons it pressed); the replay is then
// checked against that run event for event before it is timed, so a figure
// is never taken from a level that went another way.
constexpr int64_t kPlayFrames = 60 * 60;

struct Recording {
    std::vector<glm::vec2> stick;                // by frame number, 1 ..
    std::multimap<int64_t, std::string> clicks;  // after frame N: button path
    std::vector<std::string> events;             // the run's trace, for the check
    int64_t frames = 0;
};

// Levels count from 0 in the save (CurentLevel), from 1 in file names and on screen.
std::filesystem::path playthrough(int level) {
    return contentDir() / "playthroughs" / "classic" / fmt::format("level-{:02}.script", level + 1);
}

// Trace events that the game makes; the runner's own (its commands, log
// lines it forwards, failures) are left out of the comparison.
// What the game did, not what the runner said about the script (its lines,
// failures and the end of each run: the set-up run ends where the recorded
// run goes on).
bool gameEvent(const engine::TraceEvent& e) {
    return e.event != "script" && e.event != "log" && e.event != "fail" && e.event != "run-ended";
}

std::string describe(const engine::TraceEvent& e) {
    return fmt::format("f{} {} {}", e.frame, e.event, e.fields.dump());
}

void prepareWorld(engine::World& world) {
    engine::registerEngineTypes();
    game::registerGameTypes();
    world.setBuild(std::make_shared<engine::Build>(engine::loadBuild(contentDir(), "classic")));
    world.setPrefs(engine::PrefStore::open(":memory:"));
    world.seed(0);
}

// The script's set-up commands (prefs, the scene load) run through the
// runner; the rest of the script is what the recording replays.
bool runSetup(engine::World& world, int level) {
    engine::headless::Script script = engine::headless::parseScriptFile(playthrough(level));
    engine::headless::Script setup{.file = script.file, .commands = {}, .warnings = {}};
    for (auto& c : script.commands) {
        if (!c.step->isSetup()) break;
        setup.commands.push_back(std::move(c));
    }
    engine::headless::ScriptRunner runner(world, 60);
    return runner.run(setup).status == engine::headless::RunStatus::Passed;
}

std::optional<Recording> record(int level) {
    Recording r;
    engine::World world;
    prepareWorld(world);
    world.addFrameSystem([&] {
        const int64_t f = world.time().frameCount;
        if (f > kPlayFrames) return;
        if (r.stick.size() <= static_cast<std::size_t>(f))
            r.stick.resize(static_cast<std::size_t>(f) + 1);
        r.stick[static_cast<std::size_t>(f)] = world.input().stick();
        r.frames = f;
    });
    world.trace().addSink([&](const engine::TraceEvent& e) {
        if (e.frame >= kPlayFrames) return;
        if (e.event == "click") r.clicks.emplace(e.frame, e.fields["path"].get<std::string>());
        if (gameEvent(e)) r.events.push_back(describe(e));
    });
    engine::headless::ScriptRunner runner(world, 60);
    if (runner.run(engine::headless::parseScriptFile(playthrough(level))).status !=
        engine::headless::RunStatus::Passed)
        return std::nullopt;
    return r;
}

// Plays the recording into `world` (set up, not yet stepped); `perFrame`
// wraps each step. Returns false when a recorded button cannot be pressed.
template <class Step>
bool replay(engine::World& world, const Recording& r, Step&& perFrame) {
    // Up to the recorded run's last frame: the set-up may already have
    // stepped some (a load holds until the new scene's first frame ran).
    while (world.time().frameCount < r.frames) {
        auto [from, to] = r.clicks.equal_range(world.time().frameCount);
        for (auto it = from; it != to; ++it) {
            engine::Object* o = world.findPath(it->second);
            engine::Button* b = o ? o->getComponent<engine::Button>() : nullptr;
            if (!b || !b->click()) return false;
        }
        world.input().setStick(r.stick[static_cast<std::size_t>(world.time().frameCount + 1)]);
        perFrame([&] { world.step(kFrame); });
    }
    return true;
}

// The replay gives the recorded run's events, in order, frame for frame.
std::string checkReplay(int level, const Recording& r) {
    engine::World world;
    prepareWorld(world);
    std::vector<std::string> seen;
    world.trace().addSink([&](const engine::TraceEvent& e) {
        if (e.frame < kPlayFrames && gameEvent(e)) seen.push_back(describe(e));
    });
    if (!runSetup(world, level)) return "the set-up commands failed";
    if (!replay(world, r, [](auto&& step) { step(); }))
        return "a recorded press found no clickable button";
    for (std::size_t i = 0; i < std::min(seen.size(), r.events.size()); ++i)
        if (seen[i] != r.events[i])
            return "the replay went another way at " + seen[i] + ", recorded " + r.events[i];
    if (seen.size() != r.events.size())
        return fmt::format("{} events replayed, {} recorded", seen.size(), r.events.size());
    return {};
}

struct LevelPlay {
    double meanMicros = 0;
    double worstMicros = 0;
    int64_t frames = 0;
};

// One timed replay of the level: only the frames are timed.
std::optional<LevelPlay> timePlay(int level, const Recording& r) {
    engine::World world;
    prepareWorld(world);
    if (!runSetup(world, level)) return std::nullopt;
    using Clock = std::chrono::steady_clock;
    Clock::duration total{}, worst{};
    bool ok = replay(world, r, [&](auto&& step) {
        auto t0 = Clock::now();
        step();
        auto d = Clock::now() - t0;
        total += d;
        worst = std::max(worst, d);
    });
    if (!ok) return std::nullopt;
    const double us = std::chrono::duration<double, std::micro>(total).count();
    return LevelPlay{us / static_cast<double>(r.frames),
                     std::chrono::duration<double, std::micro>(worst).count(), r.frames};
}

const Recording* recordingOf(int level, std::string& error) {
    static std::map<int, std::optional<Recording>> cache;
    static std::map<int, std::string> errors;
    if (!cache.count(level)) {
        cache[level] = record(level);
        if (!cache[level])
            errors[level] = "the playthrough does not pass";
        else
            errors[level] = checkReplay(level, *cache[level]);
    }
    error = errors[level];
    return error.empty() ? &*cache[level] : nullptr;
}

// A level's frame in play: each iteration replays the level once and counts
// as its mean frame; "worst_us" is the slowest single frame seen.
void BM_ClassicLevelPlayFrame(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    std::string error;
    const Recording* r = recordingOf(level, error);
    if (!r) {
        state.SkipWithError(("level " + std::to_string(level + 1) + ": " + error).c_str());
        return;
    }
    double worst = 0;
    for (auto _ : state) {
        std::optional<LevelPlay> play = timePlay(level, *r);
        if (!play) {
            state.SkipWithError("the replay could not press a recorded button");
            return;
        }
        state.SetIterationTime(play->meanMicros * 1e-6);
        worst = std::max(worst, play->worstMicros);
    }
    state.counters["worst_us"] = worst;
    state.counters["frames"] = static_cast<double>(r->frames);
    state.SetLabel(
        fmt::format("level {}, {:.1f} s of play", level + 1, static_cast<double>(r->frames) / 60));
}
BENCHMARK(BM_ClassicLevelPlayFrame)
    ->DenseRange(0, 14)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(bench::iterations(10));

// Every level played once an iteration. Each level's figure is the median of
// its mean frame over the rounds ("level_NN_us", NN as on screen), so that one
// round slowed by the machine does not name a level; the label names the
// heaviest by that median. The iteration time is the heaviest level's mean
// frame in that round. Goal: the heaviest under 15 us a frame.
void BM_ClassicHeaviestLevelFrame(benchmark::State& state) {
    std::vector<const Recording*> recordings;
    for (int level = 0; level < 15; ++level) {
        std::string error;
        const Recording* r = recordingOf(level, error);
        if (!r) {
            state.SkipWithError(("level " + std::to_string(level + 1) + ": " + error).c_str());
            return;
        }
        recordings.push_back(r);
    }
    std::vector<std::vector<double>> means(15);
    for (auto _ : state) {
        double heaviest = 0;
        for (int level = 0; level < 15; ++level) {
            std::optional<LevelPlay> play =
                timePlay(level, *recordings[static_cast<std::size_t>(level)]);
            if (!play) {
                state.SkipWithError("the replay could not press a recorded button");
                return;
            }
            means[static_cast<std::size_t>(level)].push_back(play->meanMicros);
            heaviest = std::max(heaviest, play->meanMicros);
        }
        state.SetIterationTime(heaviest * 1e-6);
    }
    std::size_t top = 0;
    std::vector<double> medians;
    for (auto& m : means) {
        if (m.empty()) return;
        std::sort(m.begin(), m.end());
        const std::size_t n = m.size();
        medians.push_back(n % 2 ? m[n / 2] : (m[n / 2 - 1] + m[n / 2]) / 2);
        if (medians.back() > medians[top]) top = medians.size() - 1;
        state.counters[fmt::format("level_{:02}_us", medians.size())] = medians.back();
    }
    state.SetLabel(fmt::format("heaviest: level {}, {:.2f} us a frame (median of {} rounds)",
                               top + 1, medians[top], means[0].size()));
}
BENCHMARK(BM_ClassicHeaviestLevelFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(bench::iterations(5));

}  // namespace

// ---- the whole day on a save file ---------------------------------------------------
namespace {

// BM_WholeDayAutoplay on a real save: a fresh SQLite file in a temporary
// folder for each day (autoplay refuses a save that holds progress), with
// the analytics log beside it, as `familyday autoplay --prefs FILE` runs it.
// Goals: at least 1,000 game seconds per wall second for the classic day,
// 3,000 for the story day.
void BM_WholeDayOnSaveFile(benchmark::State& state) {
    engine::registerEngineTypes();
    game::registerGameTypes();
    const std::string build = kBuilds[state.range(0)];
    const double gameSeconds = dayGameSeconds(build);
    if (gameSeconds <= 0) {
        state.SkipWithError(("the " + build + " day does not play through").c_str());
        return;
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / fmt::format("familyday-bench-day-{}", ::getpid());
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    engine::headless::AutoplayOptions options;
    options.contentDir = contentDir();
    options.build = build;
    std::ostream null(nullptr);
    int day = 0;
    for (auto _ : state) {
        const std::filesystem::path save = dir / fmt::format("day-{}", day++) / "prefs.sqlite";
        state.PauseTiming();
        std::filesystem::create_directories(save.parent_path(), ec);
        state.ResumeTiming();
        options.prefsPath = save.string();
        if (engine::headless::runAutoplay(options, null, null) != 0) {
            state.SkipWithError(("the " + build + " day failed on a save file").c_str());
            break;
        }
        state.PauseTiming();
        std::filesystem::remove_all(save.parent_path(), ec);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(dir, ec);
    state.counters["game/wall"] =
        benchmark::Counter(gameSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(build + ", " + std::to_string(static_cast<int>(gameSeconds)) +
                   " s of game time a day, on a file");
}
BENCHMARK(BM_WholeDayOnSaveFile)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(bench::minTime(2.0));

}  // namespace
