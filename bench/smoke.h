// A smoke run of the benchmarks (scripts/test sets FAMILYDAY_BENCH_SMOKE)
// shows that each one builds and runs to its end, not what it measures:
// the counts a benchmark fixes for its figure (iterations, repetitions, a
// minimum time) then shrink to the least that still runs its whole body,
// as --benchmark_min_time does for the benchmarks that fix none. Outside a
// smoke run they are what the benchmark asks for.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace bench {

inline bool smokeRun() {
    static const bool smoke = std::getenv("FAMILYDAY_BENCH_SMOKE") != nullptr;
    return smoke;
}

inline benchmark::IterationCount iterations(benchmark::IterationCount n) {
    return smokeRun() ? 1 : n;
}
inline int repetitions(int n) {
    return smokeRun() ? 1 : n;
}
inline double minTime(double seconds) {
    return smokeRun() ? 0.001 : seconds;
}

}  // namespace bench
