// Time rules: game time stops at time scale 0 and holds everything that
// counts it (scheduled calls, game-second waits); real time goes on.
#include "core_fixture.h"

using namespace coretest;
using engine::Object;

namespace {

// Drives a world frame by frame and reads what happened from the strings that routines and
// scheduled calls append to one journal. Waiter holds coroutines that suspend on engine waits, and
// plain operations that invoke() reaches by their registered names. The Timing fixture registers
// it and puts one on an object; a test then starts work, steps the world with frames() and
// compares the events in order. Frame counts stand for time at 60 frames a second, so 60 frames
// are one second at time scale 1.
struct Waiter : engine::Component {
    // The shared journal, so a test can read it after the component is gone.
    std::vector<std::string>& events = journal();
    engine::Routine GameWait() {
        co_await engine::wait::seconds(1.0);
        events.push_back("game");
    }
    engine::Routine RealWait() {
        co_await engine::wait::realSeconds(1.0);
        events.push_back("real");
    }
    engine::Routine FrameByFrame() {
        for (int i = 0; i < 3; ++i) {
            // Pushed before the wait, so frame0 appears inside startRoutine itself. After frame2
            // the routine still waits once more and needs a further frame to end.
            events.push_back("frame" + std::to_string(i));
            co_await engine::wait::frame();
        }
    }
    int flag = 0;
    engine::Routine WaitFlag() {
        // The condition reads the component through this, so the routine must not outlive it.
        co_await engine::wait::until([this] { return flag == 1; });
        events.push_back("flag");
    }
    engine::Routine SwitchOwnObjectOff() {
        co_await engine::wait::frame();
        object().setActive(false);
        events.push_back("after-switch-off");  // still runs: the routine ends at its next wait
        co_await engine::wait::frame();
        events.push_back("never");
    }
    void Tick() { events.push_back("tick"); }
    void Stop() { cancelInvoke("Tick"); }
    void Chain() {
        events.push_back("chain");
        // Queues itself again while it is being dispatched; a dispatcher that ran such a call in
        // the same frame would never finish that frame.
        invoke("Chain", 0);
    }
};

class Timing : public CoreTest {
protected:
    // The base SetUp must run first, since world is used below. FrameByFrame, WaitFlag and
    // SwitchOwnObjectOff are not registered, so tests start them by calling the member function,
    // not by name.
    void SetUp() override {
        CoreTest::SetUp();
        engine::Registry::get()
            .add<Waiter>("Waiter")
            .op("GameWait", &Waiter::GameWait)
            .op("RealWait", &Waiter::RealWait)
            .op("Tick", &Waiter::Tick)
            .op("Stop", &Waiter::Stop)
            .op("Chain", &Waiter::Chain);
        obj = world->createObject("W");
        w = obj->addComponent<Waiter>();
    }
    Object* obj = nullptr;
    Waiter* w = nullptr;
};

TEST_F(Timing, TimeScaleZeroHoldsGameWaitsAndScheduledCallsButNotRealWaits) {
    w->startRoutine(w->GameWait());
    w->startRoutine(w->RealWait());
    w->invoke("Tick", 0.5f);
    world->setTimeScale(0);
    // Two real seconds, twice what RealWait needs, while game time does not move at all.
    frames(120);
    EXPECT_EQ(w->events, (std::vector<std::string>{"real"}));
    world->setTimeScale(1);
    // The tick falls due at 0.5 s and the wait ends at 1 s, which fixes their order. The 61st
    // frame leaves room for rounding in the summed frame times.
    frames(61);
    EXPECT_EQ(w->events, (std::vector<std::string>{"real", "tick", "game"}));
}

TEST_F(Timing, GameWaitScalesWithTheTimeScale) {
    world->setTimeScale(0.5f);
    w->startRoutine(w->GameWait());
    // 119 frames at half speed make about 0.99 game seconds, just short of the wait; two more
    // bring it to about 1.008.
    frames(119);
    EXPECT_TRUE(w->events.empty()) << "1 game second at half speed takes 2 real seconds";
    frames(2);
    EXPECT_EQ(w->events, (std::vector<std::string>{"game"}));
}

TEST_F(Timing, FixedStepsCountGameTimeAndAreCappedPerFrame) {
    struct Physics : engine::Component {
        int steps = 0;
        void fixedUpdate() override { ++steps; }
    };
    engine::Registry::get().add<Physics>("PhysicsProbe");
    auto* p = obj->addComponent<Physics>();
    frames(1);  // start
    // Drops any step taken in the starting frame, so the counts below begin at zero.
    p->steps = 0;
    frames(60);  // one second at 60 fps: 50 steps of 0.02
    EXPECT_EQ(p->steps, 50);
    world->setTimeScale(0);
    frames(60);
    EXPECT_EQ(p->steps, 50);
    world->setTimeScale(1);
    // Uncapped, 5 s would ask for 250 steps of 0.02.
    world->step(5.0f);  // a stall: capped, the backlog dropped
    EXPECT_EQ(p->steps, 50 + world->time().maxFixedStepsPerFrame);
    // A frame of 1/60 s is shorter than one fixed step, so hardly any are due; a backlog that had
    // been kept would show here as up to another full cap of steps.
    frames(1);
    EXPECT_LE(p->steps, 50 + world->time().maxFixedStepsPerFrame + 2);
}

TEST_F(Timing, RoutinesResumeFrameByFrameAndOnConditions) {
    w->startRoutine(w->FrameByFrame());
    EXPECT_EQ(w->events, (std::vector<std::string>{"frame0"}))
        << "a routine runs at once to its first wait";
    frames(1);
    EXPECT_EQ(w->events.back(), "frame1");
    // More frames than needed: one reaches frame2, the next ends the routine, and the size check
    // then shows that a finished routine leaves the list.
    frames(5);
    EXPECT_EQ(w->events.back(), "frame2");
    EXPECT_EQ(world->routines().size(), 0u);

    w->events.clear();
    w->startRoutine(w->WaitFlag());
    frames(3);
    EXPECT_TRUE(w->events.empty());
    w->flag = 1;
    frames(1);
    EXPECT_EQ(w->events, (std::vector<std::string>{"flag"}));
}

TEST_F(Timing, RoutinesEndWithTheirObjectAndDoNotRestart) {
    w->startRoutine(w->GameWait());
    obj->setActive(false);
    // Switched on again with no frame in between, so the routine must end at the moment of
    // switching off and not at the next update.
    obj->setActive(true);
    frames(120);
    EXPECT_TRUE(w->events.empty()) << "switching off ends the routine for good";

    w->startRoutine(w->SwitchOwnObjectOff());
    frames(3);
    EXPECT_EQ(w->events, (std::vector<std::string>{"after-switch-off"}));

    // Needed before the next start, because startRoutine refuses a switched-off object and returns
    // 0.
    obj->setActive(true);
    w->startRoutine(w->GameWait());
    world->destroy(obj);
    frames(120);
    // Read through journal() and not w->events, as w is gone with its object.
    EXPECT_EQ(journal(), (std::vector<std::string>{"after-switch-off"}));
    EXPECT_EQ(world->routines().size(), 0u);
}

TEST_F(Timing, StoppingByHandleAndByNameOfARoutineOperation) {
    engine::RoutineId id = w->startRoutine(w->GameWait());
    // An id of 0 means that nothing was started, so stopping it would prove nothing.
    ASSERT_NE(id, 0u);
    w->stopRoutine(id);
    frames(120);
    EXPECT_TRUE(w->events.empty());
    EXPECT_NE(w->startRoutine("GameWait"), 0u);
    frames(61);
    EXPECT_EQ(w->events, (std::vector<std::string>{"game"}));
    EXPECT_EQ(w->startRoutine("Tick"), 0u) << "a plain operation is not a routine";
    EXPECT_TRUE(loggedContains("is not a routine"));
}

TEST_F(Timing, ARoutineCannotStartOnASwitchedOffObject) {
    obj->setActive(false);
    EXPECT_EQ(w->startRoutine(w->GameWait()), 0u);
    EXPECT_TRUE(loggedContains("switched off"));
}

TEST_F(Timing, ScheduledCallsByNameCancelAndRepeat) {
    w->invoke("Tick", 1.0f);
    EXPECT_TRUE(w->isInvoking("Tick"));
    w->cancelInvoke("Tick");
    EXPECT_FALSE(w->isInvoking("Tick"));
    frames(120);
    EXPECT_TRUE(w->events.empty());

    w->invokeRepeating("Tick", 0.5f, 0.5f);
    // 121 frames end at about 2.02 s: past the fourth tick at 2.0, well before the fifth at 2.5.
    frames(121);  // 0.5, 1.0, 1.5, 2.0
    EXPECT_EQ(w->events.size(), 4u);
    EXPECT_TRUE(w->isInvoking("Tick"));
    w->invoke("Stop", 0.1f);  // cancels Tick from inside a scheduled call
    // Stop falls due near 2.12 s, ahead of the tick at 2.5, and these 30 frames carry time just
    // past 2.5.
    frames(30);
    EXPECT_FALSE(w->isInvoking("Tick"));
    std::size_t n = w->events.size();
    frames(120);
    EXPECT_EQ(w->events.size(), n);
}

TEST_F(Timing, ARepeatFasterThanTheFrameHoldsBackNoOtherCall) {
    // Once a frame at most, so this repeat falls ever further behind; its
    // next run, due at once but not before the next frame, must not keep the
    // calls due after it from running.
    w->invokeRepeating("Tick", 0, 0.001f);
    w->invoke("Stop", 0.1f);
    frames(5);
    EXPECT_TRUE(w->isInvoking("Tick"));
    frames(1);  // 0.1 s at 60 frames a second
    EXPECT_FALSE(w->isInvoking("Tick")) << "the stop ran when due";
    // One tick in each of the six frames. In the sixth the tick is overdue, from long before 0.1
    // s, so it runs ahead of the stop that cancels it.
    EXPECT_EQ(w->events.size(), 6u);
    frames(10);
    EXPECT_EQ(w->events.size(), 6u);
}

TEST_F(Timing, ScheduledCallsRunOnSwitchedOffObjectsAndDieWithTheirComponent) {
    w->invoke("Tick", 0.5f);
    obj->setActive(false);
    frames(40);
    EXPECT_EQ(w->events, (std::vector<std::string>{"tick"}));

    obj->setActive(true);
    w->invoke("Tick", 0.5f);
    world->destroy(obj);
    frames(60);  // must not touch the destroyed component (ASan would see it)
    // The destroyed component's call has to leave the queue as well, not merely be skipped.
    EXPECT_EQ(world->scheduler().size(), 0u);
}

TEST_F(Timing, ACallScheduledFromACallWithNoDelayWaitsForTheNextFrame) {
    w->invoke("Chain", 0);
    frames(1);
    EXPECT_EQ(w->events.size(), 1u);
    frames(1);
    EXPECT_EQ(w->events.size(), 2u);
}

TEST_F(Timing, ABurstOfDueCallsRunsByDueTimeThenByOrderOfScheduling) {
    struct Order : engine::Component {
        std::vector<int> seen;
        void Note(int i) { seen.push_back(i); }
    };
    engine::Registry::get().add<Order>("OrderProbe").op("Note", &Order::Note);
    auto* o = obj->addComponent<Order>();
    const engine::OpInfo* note = o->type().findOp("Note");
    // Enough calls to take the bulk path; due times repeat and run backwards.
    struct Planned {
        double due;
        int id;
    };
    std::vector<Planned> planned;
    // All due within the first frame, so that one dispatch takes them all.
    for (int i = 0; i < 2000; ++i)
        planned.push_back({(1999 - i) % 37 * 1e-4 + (i % 3 == 0 ? 2e-3 : 0.0), i});
    for (const Planned& p : planned) world->scheduler().schedule(*o, *note, p.due, 0, p.id);
    frames(1);
    // The sort must be stable: equal due times then stay in order of scheduling, which is the tie
    // rule under test.
    std::stable_sort(planned.begin(), planned.end(),
                     [](const Planned& a, const Planned& b) { return a.due < b.due; });
    std::vector<int> expected;
    for (const Planned& p : planned) expected.push_back(p.id);
    EXPECT_EQ(o->seen, expected);
}

TEST_F(Timing, SchedulingAnUnknownOperationIsLoggedNotCrashed) {
    w->invoke("NoSuchThing", 1);
    EXPECT_TRUE(loggedContains("has no operation \"NoSuchThing\""));
    EXPECT_FALSE(w->isInvoking("NoSuchThing"));
}

}  // namespace
