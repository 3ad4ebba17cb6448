// Preference store costs. Reads sit on gameplay paths (scripts query progress
// every frame) and should stay under 50 ns. A write committed on the spot
// pays a commit with an fsync; BM_FrameSaveStall shows what that costs the
// frame that makes it, and what is left when the writer thread commits;
// BM_FrameSaveStallSqliteAlone is the floor for committing on the spot:
// SQLite by itself, the frame's three writes in one transaction.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/smoke.h"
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
// EachWrite is the store committing every write on the spot; Behind hands
// the frame's writes to the writer thread. Compare both with
// BM_FrameSaveStallSqliteAlone.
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
// The baseline: SQLite alone on a file set up as the store sets up its own
// (WAL, an fsync on every commit, one table keyed by name), the same three
// writes of a frame in one transaction, frames 1/60 s apart.
void BM_FrameSaveStallSqliteAlone(benchmark::State& state) {
    namespace fs = std::filesystem;
    using Clock = std::chrono::steady_clock;
    const fs::path dir =
        fs::temp_directory_path() / ("familyday-bench-sqlite-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    auto fail = [&](const char* what) {
        state.SkipWithError(what);
        sqlite3_finalize(upsert);
        sqlite3_close(db);
        fs::remove_all(dir);
    };
    if (sqlite3_open((dir / "prefs.sqlite").c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; "
                     "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) "
                     "WITHOUT ROWID;",
                     nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                           -1, &upsert, nullptr) != SQLITE_OK)
        return fail("cannot set up the SQLite file");
    auto put = [&](const char* key, int value) {
        sqlite3_bind_text(upsert, 1, key, -1, SQLITE_STATIC);
        sqlite3_bind_int(upsert, 2, value);
        const int rc = sqlite3_step(upsert);
        sqlite3_reset(upsert);
        return rc == SQLITE_DONE;
    };
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < 50; ++i)
        put(("progress.chapter" + std::to_string(i / 10) + ".mission" + std::to_string(i)).c_str(),
            i * 3);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    std::vector<double> stalls;
    int value = 0;
    auto frameStart = Clock::now();
    for (auto _ : state) {
        const auto begin = Clock::now();
        ++value;
        bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        ok = put("Cash", value * 300) && ok;
        ok = put("UnlockedLevel", value) && ok;
        ok = put("CurentLevel", value) && ok;
        ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        if (!ok) return fail("a frame's transaction failed");
        const double stall = std::chrono::duration<double>(Clock::now() - begin).count();
        state.SetIterationTime(stall);
        stalls.push_back(stall);
        frameStart += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(frameStart);
    }
    sqlite3_finalize(upsert);
    sqlite3_close(db);
    std::sort(stalls.begin(), stalls.end());
    if (!stalls.empty()) {
        state.counters["median_us"] = stalls[stalls.size() / 2] * 1e6;
        state.counters["max_us"] = stalls.back() * 1e6;
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_FrameSaveStallSqliteAlone)
    ->UseManualTime()
    ->Iterations(bench::iterations(120))
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(BM_FrameSaveStall, EachWrite, engine::PrefStore::Commit::EachWrite)
    ->UseManualTime()
    ->Iterations(bench::iterations(120))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FrameSaveStall, Behind, engine::PrefStore::Commit::Behind)
    ->UseManualTime()
    ->Iterations(bench::iterations(120))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
