// Frame cost of the classic gameplay scene, logic only (headless: nothing is
// drawn), one benchmark per level: the level controller's countdown, the
// director's timeline, the animators and every other per-frame hook of the
// scene as it stands once the level has settled. Goal: under 20 µs a frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/content/build.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/save/pref_store.h"
#include "game/game.h"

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

void BM_GamePlayFrame(benchmark::State& state) {
    engine::registerEngineTypes();
    game::registerGameTypes();
    engine::World world;
    world.setPrefs(engine::PrefStore::open(":memory:"));
    world.prefs().setInt("CurentLevel", static_cast<int>(state.range(0)));
    world.setBuild(std::make_shared<engine::Build>(engine::loadBuild(contentDir(), "classic")));
    if (!world.loadSceneNow("GamePlay") || !world.contentErrors().empty()) {
        state.SkipWithError("the classic GamePlay scene did not load cleanly");
        return;
    }
    // Past the first frame's set-up and into the opening moment (or play).
    for (int i = 0; i < kSettleFrames; ++i) world.step(kFrame);
    for (auto _ : state) world.step(kFrame);
    state.SetLabel("level " + std::to_string(state.range(0)));
}
BENCHMARK(BM_GamePlayFrame)->DenseRange(0, 14)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
