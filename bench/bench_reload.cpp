// What a designer waits for after saving a level file while `play` shows
// it: the reload of the story build's gameplay scene (the largest: the
// shared world and all fifteen levels), with the one changed file parsed
// again. Baseline: the full reload a designer had before, closing and
// opening the game: every content file read and parsed afresh and the scene
// built in a new world (what a new process does before its window shows,
// less the start of the process and the window). The same scene loaded into
// a fresh world from content already parsed is shown beside them, to tell
// the parsing from the building.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/smoke.h"
#include "engine/content/build.h"
#include "engine/content/scene_loader.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/headless/content_reload.h"
#include "engine/save/pref_store.h"
#include "game/game.h"

namespace {

namespace fs = std::filesystem;

struct ContentCopy {
    ContentCopy() {
        engine::registerEngineTypes();
        game::registerGameTypes();
        dir = fs::temp_directory_path() / ("familyday_bench_reload_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::copy(FAMILYDAY_CONTENT_DIR, dir, fs::copy_options::recursive);
        level = dir / "prefabs" / "story" / "level_04.json";
        std::ifstream in(level);
        std::ostringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    ~ContentCopy() { fs::remove_all(dir); }
    fs::path dir, level;
    std::string text;
};

void startLevel(engine::World& world, const fs::path& dir) {
    world.setPrefs(engine::PrefStore::open(":memory:"));
    world.prefs().setInt("LevelSelected", 3);
    world.setBuild(std::make_shared<engine::Build>(engine::loadBuild(dir, "story")));
    world.loadSceneNow("GamePlay");
}

void BM_ReloadOfTheStoryGameplaySceneAfterALevelFileChanged(benchmark::State& state) {
    ContentCopy copy;
    engine::World world;
    startLevel(world, copy.dir);
    engine::headless::ContentReload reload(world, copy.dir, "story");
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A different countdown each time: the file's text changed, so it is parsed again.
        std::string text = copy.text;
        const auto at = text.find("{\"time\": 100}");
        text.replace(at, 13, "{\"time\": " + std::to_string(100 + (++n % 50)) + "}");
        std::ofstream(copy.level, std::ios::trunc) << text;
        state.ResumeTiming();
        const auto outcome = reload.reload({copy.level});
        if (!outcome.error.empty()) state.SkipWithError(outcome.error.c_str());
    }
}
BENCHMARK(BM_ReloadOfTheStoryGameplaySceneAfterALevelFileChanged)->Unit(benchmark::kMillisecond);

void BM_FullReloadOfTheStoryGameplayScene(benchmark::State& state) {
    ContentCopy copy;
    int n = 0;
    for (auto _ : state) {
        // A copy at a path never read before: nothing of it is parsed yet.
        state.PauseTiming();
        const fs::path fresh = copy.dir.string() + "_" + std::to_string(++n);
        fs::remove_all(fresh);
        fs::copy(copy.dir, fresh, fs::copy_options::recursive);
        state.ResumeTiming();
        {
            engine::World world;
            startLevel(world, fresh);
            benchmark::DoNotOptimize(world.activeScene());
        }
        state.PauseTiming();
        fs::remove_all(fresh);
        state.ResumeTiming();
    }
}
// Fixed: each copy's parsed documents stay in the process's cache.
BENCHMARK(BM_FullReloadOfTheStoryGameplayScene)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::iterations(10));

void BM_TheStoryGameplaySceneInAFreshWorld(benchmark::State& state) {
    ContentCopy copy;
    for (auto _ : state) {
        engine::World world;
        startLevel(world, copy.dir);
        benchmark::DoNotOptimize(world.activeScene());
    }
}
BENCHMARK(BM_TheStoryGameplaySceneInAFreshWorld)->Unit(benchmark::kMillisecond);

// A level as a player meets it: each level of the day starts in a fresh
// world that loads the build's gameplay scene, whose files the day's first
// level has read already (the fourth level here, its save set as the
// level's script sets it). Measured: the load repeating the build kept from
// the first level. Baseline, in the same run: the same load building every
// object from the scene's kept expansion, reading each key of the
// description, as each level did before builds were kept. Both end with the
// same world; the kept one is checked to be in use.
void levelLoad(benchmark::State& state, const char* build, const char* levelKey, bool keep) {
    engine::registerEngineTypes();
    game::registerGameTypes();
    const fs::path content = FAMILYDAY_CONTENT_DIR;
    const auto buildFile = std::make_shared<engine::Build>(engine::loadBuild(content, build));
    const auto start = [&](engine::World& world) {
        world.setPrefs(engine::PrefStore::open(":memory:"));
        world.prefs().setInt(levelKey, 3);
        world.setBuild(buildFile);
        world.loadSceneNow("GamePlay");
    };
    engine::keepBuiltScenes(keep);
    {
        engine::World first;
        start(first);
    }
    const fs::path scene = buildFile->contentRoot / buildFile->find("GamePlay")->file;
    if (keep && !engine::keepsBuiltScene(scene)) state.SkipWithError("no build of it is kept");
    for (auto _ : state) {
        engine::World world;
        start(world);
        if (!world.contentErrors().empty()) state.SkipWithError(world.contentErrors()[0].c_str());
        benchmark::DoNotOptimize(world.activeScene());
    }
    engine::keepBuiltScenes(true);
}
BENCHMARK_CAPTURE(levelLoad, classic_kept_build, "classic", "CurentLevel", true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(levelLoad, classic_baseline_built_from_expansion, "classic", "CurentLevel", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(levelLoad, story_kept_build, "story", "LevelSelected", true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(levelLoad, story_baseline_built_from_expansion, "story", "LevelSelected", false)
    ->Unit(benchmark::kMillisecond);

}  // namespace
