// Frame cost of the classic gameplay scene, logic only (headless: nothing is
// drawn), one benchmark per level: the level controller's countdown, the
// director's timeline, the animators and every other per-frame hook of the
// scene as it stands once the level has settled. Goal: under 20 µs a frame.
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
#include "engine/save/pref_store.h"
#include "game/game.h"
#include "game/mission/game_manager.h"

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
BENCHMARK(BM_GamePlayFrame)->DenseRange(0, 14)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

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
BENCHMARK(BM_GamePlayWalkingFrame)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Seconds of game time the whole day takes, read from autoplay's summary line.
double dayGameSeconds() {
    engine::headless::AutoplayOptions options;
    options.contentDir = contentDir();
    options.build = "classic";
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

// The whole day played through (fifteen fresh worlds, each level's script
// from its set-up to the win panel), with the account thrown away. The
// "game/wall" counter is game seconds per wall second. Goal: at least 500.
void BM_WholeDayAutoplay(benchmark::State& state) {
    engine::registerEngineTypes();
    game::registerGameTypes();
    const double gameSeconds = dayGameSeconds();
    if (gameSeconds <= 0) {
        state.SkipWithError("the classic day does not play through");
        return;
    }
    engine::headless::AutoplayOptions options;
    options.contentDir = contentDir();
    options.build = "classic";
    std::ostream null(nullptr);
    for (auto _ : state) {
        if (engine::headless::runAutoplay(options, null, null) != 0) {
            state.SkipWithError("the classic day failed");
            return;
        }
    }
    state.counters["game/wall"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(std::to_string(static_cast<int>(gameSeconds)) + " s of game time a day");
}
BENCHMARK(BM_WholeDayAutoplay)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
