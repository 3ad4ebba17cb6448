// Frame cost of the classic gameplay scene, logic only (headless: nothing is
// drawn), one benchmark per level: the level controller's countdown, the
// director's timeline, the animators and every other per-frame hook of the
// scene as it stands once the level has settled. Goal: under 20 µs a frame.
// Further down: both builds' levels in play, side by side, and both whole
// days played through by autoplay.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "engine/content/build.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/headless/autoplay.h"
#include "engine/input/input.h"
#include "engine/physics/vehicle.h"
#include "engine/save/pref_store.h"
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

void BM_GamePlayFrame(benchmark::State& state) {
    engine::World world;
    if (!startLevel(world, static_cast<int>(state.range(0)))) {
        state.SkipWithError("the classic GamePlay scene did not load cleanly");
        return;
    }
    for (auto _ : state) world.step(kFrame);
    state.SetLabel("level " + std::to_string(state.range(0)));
}
BENCHMARK(BM_GamePlayFrame)
    ->DenseRange(0, 14)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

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
    ->Repetitions(5)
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
// "game/wall" counter is game seconds per wall second. Goal: at least 500.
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
    ->MinTime(2.0);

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
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
