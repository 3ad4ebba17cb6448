// Preference store costs. Reads sit on gameplay paths (scripts query progress
// every frame) and should stay under 50 ns. A write committed on the spot
// pays a commit with an fsync; BM_FrameSaveStall shows what that costs the
// frame that makes it, and what is left when the writer thread commits.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/save/pref_store.h"

namespace {

// A store shaped like a real save: ~50 dotted keys.
void fillTypicalKeys(engine::PrefStore& store) {
    for (int i = 0; i < 50; ++i) {
        store.setInt("progress.chapter" + std::to_string(i / 10) + ".mission" + std::to_string(i),
                     i * 3);
    }
}

void BM_PrefStoreRead(benchmark::State& state) {
    auto store = engine::PrefStore::open(":memory:");
    fillTypicalKeys(*store);
    const std::string key = "progress.chapter2.mission27";
    for (auto _ : state) {
        benchmark::DoNotOptimize(store->getInt(key));
    }
}
BENCHMARK(BM_PrefStoreRead);

void BM_PrefStoreWrite(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("familyday-bench-prefs-" + std::to_string(getpid()));
    fs::remove_all(dir);
    {
        auto store = engine::PrefStore::open((dir / "prefs.sqlite").string());
        fillTypicalKeys(*store);
        int32_t value = 0;
        for (auto _ : state) {
            // A new value each time: writing the stored value again is skipped.
            store->setInt("progress.chapter2.mission27", ++value);
        }
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_PrefStoreWrite)->Unit(benchmark::kMicrosecond);

// The main thread's time in the save during a frame that saves, as a level
// won does (cash, the unlocked level and the current level), on a real file,
// frames 1/60 s apart as a player plays them: the writes and the end of the
// frame. Time per iteration is the mean stall; median_us and max_us as named.
// The writer thread keeps every stall short as long as a commit takes less
// than a frame; a slower disk shows in max_us.
// EachWrite is the store committing every write on the spot (the baseline);
// ByNextFrame hands the frame's writes to the writer thread.
void BM_FrameSaveStall(benchmark::State& state, engine::PrefStore::Commit commit) {
    namespace fs = std::filesystem;
    using Clock = std::chrono::steady_clock;
    const fs::path dir =
        fs::temp_directory_path() / ("familyday-bench-stall-" + std::to_string(getpid()));
    fs::remove_all(dir);
    std::vector<double> stalls;
    {
        auto store = engine::PrefStore::open((dir / "prefs.sqlite").string(),
                                             engine::PrefStore::OnDamage::MoveAside, commit);
        fillTypicalKeys(*store);
        store->flush();
        int32_t value = 0;
        auto frameStart = Clock::now();
        for (auto _ : state) {
            const auto begin = Clock::now();
            ++value;
            store->setInt("Cash", value * 300);
            store->setInt("UnlockedLevel", value);
            store->setInt("CurentLevel", value);
            store->endFrame();
            const double stall = std::chrono::duration<double>(Clock::now() - begin).count();
            state.SetIterationTime(stall);
            stalls.push_back(stall);
            // The rest of the frame goes to the game.
            frameStart += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(frameStart);
        }
        store->flush();
    }
    std::sort(stalls.begin(), stalls.end());
    if (!stalls.empty()) {
        state.counters["median_us"] = stalls[stalls.size() / 2] * 1e6;
        state.counters["max_us"] = stalls.back() * 1e6;
    }
    fs::remove_all(dir);
}
BENCHMARK_CAPTURE(BM_FrameSaveStall, EachWrite, engine::PrefStore::Commit::EachWrite)
    ->UseManualTime()
    ->Iterations(120)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FrameSaveStall, ByNextFrame, engine::PrefStore::Commit::ByNextFrame)
    ->UseManualTime()
    ->Iterations(120)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
