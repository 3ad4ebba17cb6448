// Frame-loop costs of the engine core. Compare pairs: component dispatch vs a
// plain loop of virtual calls; scheduled calls vs a plain calendar queue of
// the same calls; a first scene load vs parsing the same file alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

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
    for (int i = 0; i < kObjects; ++i)
        list.push_back(world.createObject("O")->addComponent<Trivial>());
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

// Calls by name as a game schedules them: every call that runs schedules its
// next one with a delay around the mean, so that the pending count holds
// while a few hundred fall due each frame.
struct Rescheduler : engine::Component {
    static inline double meanDelay = 1;
    static inline uint64_t rng = 1;
    static inline int64_t ran = 0;
    static double unit() {
        rng = rng * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(rng >> 11) * 0x1p-53;
    }
    static float nextDelay() { return static_cast<float>(meanDelay * (0.5 + unit())); }
    void Again() {
        ++ran;
        invoke("Again", nextDelay());
    }
    void Once() { ++ran; }
};

void registerSchedulerTypes() {
    engine::Registry::get()
        .add<Rescheduler>("BenchRescheduler")
        .op("Again", &Rescheduler::Again)
        .op("Once", &Rescheduler::Once);
}

constexpr float kFrame = 1.0f / 60;
constexpr int kDuePerFrame = 200;

// A world of a thousand components holding `pending` calls spread over one
// mean delay, the first of them due in the next frame.
std::vector<Rescheduler*> fillScheduler(engine::World& world, int64_t pending, double meanDelay) {
    registerSchedulerTypes();
    std::vector<Rescheduler*> comps;
    for (int i = 0; i < 1000; ++i)
        comps.push_back(world.createObject("S")->addComponent<Rescheduler>());
    Rescheduler::rng = 1;
    Rescheduler::meanDelay = meanDelay;
    for (int64_t i = 0; i < pending; ++i)
        comps[static_cast<std::size_t>(i % 1000)]->invoke(
            "Again", static_cast<float>(meanDelay * Rescheduler::unit()));
    return comps;
}

// Steps frames and reports the cost per dispatched call and the worst frame.
template <class Frame>
void timeFrames(benchmark::State& state, Frame&& frame) {
    Rescheduler::ran = 0;
    double worst = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        frame();
        worst = std::max(
            worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    const auto calls = static_cast<double>(Rescheduler::ran);
    state.SetItemsProcessed(Rescheduler::ran);
    state.counters["calls/frame"] = benchmark::Counter(calls, benchmark::Counter::kAvgIterations);
    state.counters["per_call"] =
        benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["worst_frame"] = worst;
}

// The steady state: about kDuePerFrame calls due in every frame, each of
// them scheduling its next one, whatever the number pending.
void BM_SchedulerSteady(benchmark::State& state) {
    engine::World world;
    const int64_t pending = state.range(0);
    fillScheduler(world, pending, static_cast<double>(pending) / kDuePerFrame * kFrame);
    world.step(kFrame);
    timeFrames(state, [&] { world.step(kFrame); });
    if (world.scheduler().size() != static_cast<std::size_t>(pending))
        state.SkipWithError("the pending count drifted");
}
BENCHMARK(BM_SchedulerSteady)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// The floor for the same work: a plain calendar queue of (due, order,
// component) calling the component directly, with no name, handle, argument
// or trace in between. Time is cut into slices of 1/64 s on a ring of 2^14
// slices (every delay here fits in it); a frame takes the slices it has
// reached, sorts their calls by due time and order, runs the due ones and
// keeps the rest for the next frame; a call scheduled during a frame waits
// for the next one.
class PlainCalendar {
public:
    struct Call {
        double due;
        uint64_t seq;
        Rescheduler* c;
        bool operator<(const Call& o) const { return due != o.due ? due < o.due : seq < o.seq; }
    };
    PlainCalendar() : ring_(kRing) {}
    void push(double due, Rescheduler* c) {
        const Call call{due, seq_++, c};
        const auto slice = static_cast<int64_t>(due * kSlicesPerSecond);
        if (slice <= opened_)
            late_.push_back(call);
        else
            ring_[static_cast<std::size_t>(slice) & (kRing - 1)].push_back(call);
    }
    template <class Run>
    void dispatch(double now, Run&& run) {
        const auto slice = static_cast<int64_t>(now * kSlicesPerSecond);
        bool added = !late_.empty();
        for (const Call& c : late_) open_.push_back(c);
        late_.clear();
        for (; opened_ < slice; ++opened_) {
            auto& bucket = ring_[static_cast<std::size_t>(opened_ + 1) & (kRing - 1)];
            added = added || !bucket.empty();
            for (const Call& c : bucket) open_.push_back(c);
            bucket.clear();
        }
        if (added) std::sort(open_.begin() + static_cast<std::ptrdiff_t>(at_), open_.end());
        const uint64_t horizon = seq_;
        while (at_ < open_.size() && open_[at_].due <= now && open_[at_].seq < horizon)
            run(open_[at_++]);
        if (at_ == open_.size()) {
            open_.clear();
            at_ = 0;
        }
    }

private:
    static constexpr double kSlicesPerSecond = 64;
    static constexpr std::size_t kRing = 1 << 14;
    std::vector<std::vector<Call>> ring_;
    std::vector<Call> open_, late_;  // taken out of the ring: sorted from at_ on; since
    std::size_t at_ = 0;
    int64_t opened_ = -1;
    uint64_t seq_ = 0;
};

void BM_PlainCalendarSteady(benchmark::State& state) {
    engine::World world;
    const int64_t pending = state.range(0);
    const double meanDelay = static_cast<double>(pending) / kDuePerFrame * kFrame;
    auto comps = fillScheduler(world, 0, meanDelay);
    PlainCalendar calendar;
    for (int64_t i = 0; i < pending; ++i)
        calendar.push(meanDelay * Rescheduler::unit(), comps[static_cast<std::size_t>(i % 1000)]);
    double now = kFrame;
    calendar.dispatch(now, [&](const PlainCalendar::Call& call) {
        call.c->Once();
        calendar.push(now + Rescheduler::nextDelay(), call.c);
    });
    timeFrames(state, [&] {
        now += kFrame;
        calendar.dispatch(now, [&](const PlainCalendar::Call& call) {
            call.c->Once();
            calendar.push(now + Rescheduler::nextDelay(), call.c);
        });
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_PlainCalendarSteady)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

// A burst on top of a steady state: a million calls pending, spread over
// the next minutes and scheduling their next as they run (some 80 due a
// frame), and in every frame 257 more scheduled for one and the same moment.
// The figure that counts is the frame.
void BM_SchedulerBurst257(benchmark::State& state) {
    engine::World world;
    constexpr int64_t kPending = 1000000;
    auto comps = fillScheduler(world, kPending, 200.0);
    world.step(kFrame);
    timeFrames(state, [&] {
        for (int i = 0; i < 257; ++i) comps[static_cast<std::size_t>(i * 3)]->invoke("Once", 0);
        world.step(kFrame);
    });
    if (world.scheduler().size() != kPending) state.SkipWithError("the pending count drifted");
}
BENCHMARK(BM_SchedulerBurst257)->Unit(benchmark::kMicrosecond);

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
        nlohmann::json group = {{"name", "Group" + std::to_string(g)},
                                {"children", nlohmann::json::array()}};
        for (int i = 0; i < 99; ++i) {
            group["children"].push_back({{"name", "Item" + std::to_string(i)},
                                         {"position", {i, g, 0.5}},
                                         {"components",
                                          {{{"type", "BenchTrivial"},
                                            {"speed", 2.5},
                                            {"target", "../#" + std::to_string((i + 1) % 99)}}}}});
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

// A first load, as a player's first level meets it: each time the file's
// text differs (by a comment at its end, written outside the timing), so
// that what the process keeps of a file it read before (the parse, the
// expansion) cannot answer, and the load reads, parses, expands and builds.
void BM_LoadScene10k(benchmark::State& state) {
    registerBenchTypes();
    const std::string text = bigSceneText();
    const auto path = std::filesystem::temp_directory_path() / "familyday-bench-scene-load.json";
    engine::World world;
    int load = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(path, std::ios::trunc) << text << "\n// load " << load++ << "\n";
        state.ResumeTiming();
        if (!world.loadSceneFile(path, "Big")) state.SkipWithError("scene failed to load");
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_LoadScene10k)->Unit(benchmark::kMillisecond);

}  // namespace
