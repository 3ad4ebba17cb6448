// The queue of calls by name keeps one order (due time, then order of
// scheduling) wherever a call waited before it fell due: in the next frames,
// minutes ahead or further, scheduled early or late, run frame by frame or
// in one long step.
#include <algorithm>

#include "core_fixture.h"

using namespace coretest;

namespace {

struct Noter : engine::Component {
    std::string id = "?";
    Noter* victim = nullptr;
    std::string strike;  // what Strike does to the victim
    void Note(int i) { journal().push_back(id + std::to_string(i)); }
    void Tick() { journal().push_back(id + "-tick"); }
    void Strike() {
        journal().push_back(id + "-strike");
        if (strike == "cancel by name")
            victim->cancelInvoke("Note");
        else if (strike == "cancel all")
            victim->cancelInvoke();
        else if (strike == "destroy component")
            world().destroy(victim);
        else if (strike == "destroy object")
            world().destroy(&victim->object());
    }
};

class SchedulerOrder : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        engine::Registry::get()
            .add<Noter>("Noter")
            .op("Note", &Noter::Note)
            .op("Strike", &Noter::Strike)
            .op("Tick", &Noter::Tick);
        a = world->createObject("A")->addComponent<Noter>();
        a->id = "a";
        b = world->createObject("B")->addComponent<Noter>();
        b->id = "b";
        note = a->type().findOp("Note");
    }
    void schedule(Noter* c, double due, int id) {
        world->scheduler().schedule(*c, *note, due, 0, id);
    }
    Noter* a = nullptr;
    Noter* b = nullptr;
    const engine::OpInfo* note = nullptr;
};

TEST_F(SchedulerOrder, CallsRunByDueTimeThenOrderOfSchedulingHoweverTimeAdvances) {
    struct Stepping {
        const char* name;
        float frame;  // real seconds
        float timeScale;
    };
    const Stepping steppings[] = {
        {.name = "frames of a second", .frame = 1.0f / 60, .timeScale = 60},
        {.name = "frames shorter than a slice", .frame = 1.0f / 250, .timeScale = 1},
        {.name = "one step past every call", .frame = 2000, .timeScale = 1},
        {.name = "steps longer than the ring", .frame = 400, .timeScale = 1},
    };
    for (const Stepping& s : steppings) {
        SCOPED_TRACE(s.name);
        SetUp();
        world->setTimeScale(s.timeScale);
        struct Planned {
            double due;
            int id;
        };
        std::vector<Planned> planned;
        int next = 0;
        auto plan = [&](double due) {
            planned.push_back({due, next});
            schedule(next % 2 ? a : b, due, next);
            ++next;
        };
        // Due times that repeat, sit on slice edges, lie far beyond the ring
        // and come in no order; some are scheduled once time has moved on,
        // for the same times as calls scheduled long before them.
        const double dues[] = {700.0, 1.0,     0.5,      300.015625, 200.0, 1.0, 2.0,
                               256.0, 1200.25, 0.015625, 300.015625, 200.0, 2.0};
        for (double due : dues) plan(due);
        for (int i = 0; i < 300; ++i)
            plan(1.0 + (i * 7919 % 300) * (1.0 / 64) + (i % 5 == 0 ? 1e-9 : 0.0));
        world->step(0.01f / s.timeScale);  // a frame before anything is due
        EXPECT_TRUE(journal().empty());
        for (double due : dues)
            if (due > 1) plan(due);
        for (int i = 0; i < 400000 && world->scheduler().size() > 0; ++i) world->step(s.frame);
        EXPECT_EQ(world->scheduler().size(), 0u);
        std::stable_sort(planned.begin(), planned.end(),
                         [](const Planned& x, const Planned& y) { return x.due < y.due; });
        std::vector<std::string> expected;
        for (const Planned& p : planned)
            expected.push_back((p.id % 2 ? "a" : "b") + std::to_string(p.id));
        EXPECT_EQ(journal(), expected);
    }
}

TEST_F(SchedulerOrder, ACallDueEarlierInTheSameFrameStopsTheVictimsLaterCalls) {
    const char* strikes[] = {"cancel by name", "cancel all", "destroy component", "destroy object"};
    for (const char* strike : strikes) {
        SCOPED_TRACE(strike);
        SetUp();
        a->victim = b;
        a->strike = strike;
        // One frame's burst: the victim's calls are due before and after the strike.
        for (int i = 0; i < 600; ++i) schedule(i % 2 ? a : b, 0.001 + i * 1e-5, i);
        world->scheduler().schedule(*a, *a->type().findOp("Strike"), 0.001 + 300.5e-5, 0, {});
        b->invoke("Note", 100, engine::Value(9999));  // long after: goes as well
        world->step(1.0f / 60);
        std::vector<std::string> expected;
        for (int i = 0; i < 600; ++i) {
            if (i == 301) expected.push_back("a-strike");
            if (i % 2 || i < 301) expected.push_back((i % 2 ? "a" : "b") + std::to_string(i));
        }
        EXPECT_EQ(journal(), expected);
        frames(60 * 101, 1.0f / 60);
        EXPECT_EQ(journal().size(), expected.size());
        EXPECT_EQ(world->scheduler().size(), 0u);
    }
}

TEST_F(SchedulerOrder, ARepeatFasterThanTheFrameHoldsUpNoOtherCall) {
    a->invokeRepeating("Tick", 0, 0.001f);
    b->invoke("Tick", 0.01f);
    world->step(1.0f / 60);
    // The repeat's next run is scheduled from a call: it waits for the next
    // frame, and the other call due in this one still runs in it.
    EXPECT_EQ(journal(), (std::vector<std::string>{"a-tick", "b-tick"}));
    world->step(1.0f / 60);
    EXPECT_EQ(journal(), (std::vector<std::string>{"a-tick", "b-tick", "a-tick"}));
}

TEST_F(SchedulerOrder, CancelledCallsDoNotPileUp) {
    // A game that schedules a far-off call and cancels it again, over and over.
    for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 100; ++i) a->invoke("Note", 10 + round + i * 3.0f, engine::Value(i));
        a->cancelInvoke("Note");
        b->invoke("Note", 0.01f, engine::Value(round));
        world->step(1.0f / 60);
    }
    EXPECT_FALSE(a->isInvoking());
    EXPECT_LE(world->scheduler().queued(), 200u) << "cancelled calls are dropped as they pile up";
    std::vector<std::string> expected;
    for (int round = 0; round < 200; ++round) expected.push_back("b" + std::to_string(round));
    EXPECT_EQ(journal(), expected);
}

}  // namespace
