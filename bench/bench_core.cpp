// Frame-loop costs of the engine core. Compare pairs: component dispatch vs a
// plain loop of virtual calls; scene loading vs parsing the same file alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/content/content_library.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace {

struct Trivial : engine::Component {
    int counter = 0;
    float speed = 1;
    engine::Ref<engine::Object> target;
    void update() override { ++counter; }
    void Tick() { ++counter; }
    engine::Routine Forever() {
        for (;;) {
            ++counter;
            co_await engine::wait::frame();
        }
    }
};

void registerBenchTypes() {
    engine::Registry::get()
        .add<Trivial>("BenchTrivial")
        .field("counter", &Trivial::counter)
        .field("speed", &Trivial::speed)
        .field("target", &Trivial::target)
        .op("Tick", &Trivial::Tick);
}

constexpr int kObjects = 10000;

// The baseline: a hand-written loop of virtual calls over the very same
// components. Speculative devirtualisation is off for it because the engine's
// loop, in another translation unit, cannot see the concrete type either.
__attribute__((noinline, optimize("no-devirtualize-speculatively"))) void plainLoop(
    const std::vector<engine::Component*>& list) {
    for (engine::Component* c : list) c->update();
}

void BM_PlainVirtualLoop(benchmark::State& state) {
    registerBenchTypes();
    engine::World world;
    std::vector<engine::Component*> list;
    for (int i = 0; i < kObjects; ++i) list.push_back(world.createObject("O")->addComponent<Trivial>());
    for (auto _ : state) {
        plainLoop(list);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PlainVirtualLoop);

void BM_FrameDispatch10k(benchmark::State& state) {
    registerBenchTypes();
    engine::World world;
    for (int i = 0; i < kObjects; ++i) world.createObject("O")->addComponent<Trivial>();
    world.step(1.0f / 60);
    for (auto _ : state) {
        world.step(1.0f / 60);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_FrameDispatch10k);

void BM_ScheduledCallDispatch(benchmark::State& state) {
    registerBenchTypes();
    engine::World world;
    std::vector<Trivial*> comps;
    for (int i = 0; i < 1000; ++i) comps.push_back(world.createObject("O")->addComponent<Trivial>());
    const engine::OpInfo* op = comps[0]->type().findOp("Tick");
    constexpr int kCalls = 100000;
    double now = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kCalls; ++i)
            world.scheduler().schedule(*comps[static_cast<std::size_t>(i % 1000)], *op, now + (i % 977) * 1e-3, 0, {});
        now += 2;
        state.ResumeTiming();
        world.scheduler().dispatch(world, now);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_ScheduledCallDispatch)->Unit(benchmark::kMillisecond);

void BM_RoutineResume(benchmark::State& state) {
    registerBenchTypes();
    engine::World world;
    for (int i = 0; i < kObjects; ++i) {
        auto* t = world.createObject("O")->addComponent<Trivial>();
        // Their update is the dispatch measured above; switch it off here.
        t->setEnabled(false);
        t->startRoutine(t->Forever());
    }
    for (auto _ : state) {
        world.step(1.0f / 60);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_RoutineResume);

std::string bigSceneText() {
    nlohmann::json objects = nlohmann::json::array();
    for (int g = 0; g < 100; ++g) {
        nlohmann::json group = {{"name", "Group" + std::to_string(g)}, {"children", nlohmann::json::array()}};
        for (int i = 0; i < 99; ++i) {
            group["children"].push_back(
                {{"name", "Item" + std::to_string(i)},
                 {"position", {i, g, 0.5}},
                 {"components",
                  {{{"type", "BenchTrivial"}, {"speed", 2.5}, {"target", "../#" + std::to_string((i + 1) % 99)}}}}});
        }
        objects.push_back(group);
    }
    return nlohmann::json({{"objects", objects}}).dump(1);
}

std::filesystem::path writeBigScene() {
    auto path = std::filesystem::temp_directory_path() / "familyday-bench-scene.json";
    std::ofstream(path) << bigSceneText();
    return path;
}

void BM_ParseScene10kJsonOnly(benchmark::State& state) {
    auto path = writeBigScene();
    for (auto _ : state) {
        auto j = engine::parseJsonFile(path);
        benchmark::DoNotOptimize(j);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ParseScene10kJsonOnly)->Unit(benchmark::kMillisecond);

void BM_LoadScene10k(benchmark::State& state) {
    registerBenchTypes();
    auto path = writeBigScene();
    engine::World world;
    for (auto _ : state) {
        if (!world.loadSceneFile(path, "Big")) state.SkipWithError("scene failed to load");
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_LoadScene10k)->Unit(benchmark::kMillisecond);

}  // namespace
