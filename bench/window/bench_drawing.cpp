// What drawing costs a player: a classic level drawn at 1280x720 on Mesa's
// software renderer, the time from `familyday play` to the first frame, and
// a whole day played with and without drawing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "bench/smoke.h"
#include "engine/content/build.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/headless/autoplay.h"
#include "engine/headless/output_guard.h"
#include "engine/headless/runner.h"
#include "engine/headless/script.h"
#include "engine/save/pref_store.h"
#include "engine/window/day_pictures.h"
#include "engine/window/gl.h"
#include "engine/window/gl_renderer.h"
#include "engine/window/offscreen.h"
#include "engine/window/render_view.h"
#include "game/game.h"
#include "game/progress/saved_progress.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr glm::ivec2 kScreen{1280, 720};

void registerTypes() {
    static bool done = false;
    if (done) return;
    engine::registerEngineTypes();
    game::registerGameTypes();
    done = true;
}

// Level 7, the shopping trip, holds the most that is switched on at once:
// the house, the road, the supermarket, the car and the shopping markers.
std::unique_ptr<engine::World> heaviestLevel(
    std::unique_ptr<engine::headless::ScriptRunner>& runner) {
    registerTypes();
    auto world = std::make_unique<engine::World>();
    runner = std::make_unique<engine::headless::ScriptRunner>(*world, 60);
    world->setPrefs(engine::PrefStore::open(":memory:"));
    world->setBuild(
        std::make_shared<engine::Build>(engine::loadBuild(FAMILYDAY_CONTENT_DIR, "classic")));
    runner->run(engine::headless::parseScript(
        "set-pref CurentLevel 7\ndefault-pref UnlockedLevel 7\nload \"GamePlay\"\nframes 30\n",
        "bench"));
    return world;
}

// Frames drawn to the end (glFinish), so iterations per second are frames
// per second; "cpu_ms" is our side alone: reading the world, laying out the
// screens and handing the draw calls to OpenGL.
void BM_DrawHeaviestClassicLevel(benchmark::State& state) {
    std::string whyNot;
    auto context = engine::window::OffscreenContext::create(whyNot);
    if (!context) {
        state.SkipWithError(("no off-screen context: " + whyNot).c_str());
        return;
    }
    std::unique_ptr<engine::headless::ScriptRunner> runner;
    auto world = heaviestLevel(runner);
    engine::window::FrameTarget target(kScreen.x, kScreen.y);
    engine::window::GlRenderer renderer;
    double ourSide = 0;
    std::size_t items = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        target.bind();
        const engine::window::WorldView view = engine::window::viewWorld(*world);
        renderer.draw(view, engine::window::layoutScreens(*world, kScreen), kScreen);
        ourSide += std::chrono::duration<double>(Clock::now() - start).count();
        items = view.items.size();
        glFinish();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_ms"] = ourSide * 1000 / static_cast<double>(state.iterations());
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_DrawHeaviestClassicLevel)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline of the same frame: only reading the world and laying out the
// screens, no OpenGL at all.
void BM_ReadWorldForAFrame(benchmark::State& state) {
    std::unique_ptr<engine::headless::ScriptRunner> runner;
    auto world = heaviestLevel(runner);
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine::window::viewWorld(*world));
        benchmark::DoNotOptimize(engine::window::layoutScreens(*world, kScreen));
    }
}
BENCHMARK(BM_ReadWorldForAFrame)->Unit(benchmark::kMicrosecond);

// `familyday play` started as a player starts it, closed after its first
// frame (SDL's off-screen video driver where there is no display).
void BM_PlayToFirstFrame(benchmark::State& state) {
    const std::string driver = std::getenv("DISPLAY") ? "" : "SDL_VIDEODRIVER=offscreen ";
    const std::string cmd =
        driver + "'" + FAMILYDAY_APP_PATH +
        "' play --build classic --prefs :memory: --first-frame -q >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("familyday play failed");
            return;
        }
}
BENCHMARK(BM_PlayToFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(bench::iterations(5));

// The whole classic day: headless; with two pictures a level; and drawing
// every frame at 1280x720 as `run --render` does.
class EveryFrame final : public engine::headless::LevelWatcher {
public:
    explicit EveryFrame(engine::window::RenderView& v) : view_(v) {}
    engine::headless::RunView* levelStarted(const std::string&,
                                            engine::headless::OutputGuard&) override {
        return &view_;
    }
    void levelEnded(engine::World&, const std::string&, const std::string&) override {}

private:
    engine::window::RenderView& view_;
};

engine::headless::AutoplayOptions dayOptions() {
    registerTypes();
    engine::headless::AutoplayOptions o;
    o.contentDir = FAMILYDAY_CONTENT_DIR;
    o.build = "classic";
    o.quiet = true;
    return o;
}

void BM_WholeDay(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));  // 0 headless, 1 pictures, 2 every frame
    std::string whyNot;
    std::unique_ptr<engine::window::RenderView> view;
    if (mode == 2) {
        view = engine::window::RenderView::create(kScreen, true, whyNot);
        if (!view) {
            state.SkipWithError(whyNot.c_str());
            return;
        }
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("familyday_bench_pictures_" + std::to_string(::getpid()));
    std::unique_ptr<EveryFrame> watcher;
    if (view) watcher = std::make_unique<EveryFrame>(*view);
    for (auto _ : state) {
        std::ostringstream out, err;
        engine::headless::AutoplayOptions o = dayOptions();
        o.watcher = watcher.get();
        int status = mode == 1
                         ? engine::window::runAutoplayWithPictures(o, dir, {960, 540}, out, err)
                         : engine::headless::runAutoplay(o, out, err);
        if (status != 0) {
            state.SkipWithError(err.str().c_str());
            return;
        }
    }
    std::filesystem::remove_all(dir);
    state.SetLabel(mode == 0   ? "headless"
                   : mode == 1 ? "two pictures a level"
                               : "every frame 1280x720");
}
BENCHMARK(BM_WholeDay)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
