// Preference store costs. Reads sit on gameplay paths (scripts query progress
// every frame) and should stay under 50 ns; writes pay a commit with an fsync
// each and are measured for information only.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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

}  // namespace
