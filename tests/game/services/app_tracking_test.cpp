// When the tracking-consent step runs: its delay after the first frame, on
// game time, or never when it is left to be started by hand.
#include "game/services/app_tracking.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/core/world.h"
#include "engine/engine.h"
#include "game/game.h"

namespace {

// Measures when the consent step starts and finishes by listening to "tracking-consent" trace
// events while a world is stepped by hand. The component's settings are changed between its
// creation and the first frame, which is when its delay begins. Frames of 0.25 s are exact in
// binary, so game times can be compared with ==.
constexpr float kFrame = 0.25f;

TEST(AppTrackingTest, TheConsentStepStartsItsDelayAfterTheFirstFrameOnGameTime) {
    struct Case {
        const char* name;
        float delay;
        bool manual;
        float timeScale;
        bool byHand;                     // another component starts ShowTracking at once
        std::optional<double> startsAt;  // game time; the first frame is at 0.25
    };
    // The start is the first frame plus the delay: 0.25 + 9 = 9.25. A delay of 0 still costs one
    // frame, giving 0.5. Started by hand, the step skips the delay and begins at 0.25.
    const Case cases[] = {
        {"defaults", 9, false, 1, false, 9.25},
        {"a shorter delay", 2, false, 1, false, 2.25},
        {"no delay", 0, false, 1, false, 0.5},
        {"manual", 9, true, 1, false, std::nullopt},
        {"manual, started by hand", 9, true, 1, true, 0.25},
        {"paused", 9, false, 0, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::registerEngineTypes();
        game::registerGameTypes();
        engine::World world;
        std::vector<std::pair<std::string, double>> steps;
        // The game time is read as the event arrives, so it is the time of the frame that caused
        // it.
        world.trace().addSink([&](const engine::TraceEvent& e) {
            if (e.event == "tracking-consent")
                steps.emplace_back(e.fields["state"].get<std::string>(), world.time().gameTime);
        });
        auto* tracking = world.createObject("Tracking")->addComponent<game::AppTracking>();
        tracking->DelayInTracking = c.delay;
        tracking->Manual = c.manual;
        // At scale 0 game time stands still, so in the paused case the delay never ends however
        // many frames follow.
        world.setTimeScale(c.timeScale);
        EXPECT_EQ(game::AppTracking::Instance().get(), tracking);
        world.step(kFrame);
        // The routine runs up to its first wait inside this call, so "started" is recorded before
        // the next frame.
        if (c.byHand) tracking->startRoutine("ShowTracking");
        // 60 frames are 15 s, well past the longest start at 9.25.
        for (int i = 0; i < 60; ++i) world.step(kFrame);

        if (!c.startsAt) {
            EXPECT_TRUE(steps.empty());
            continue;
        }
        // One start and one finish: a second run of the step would show here.
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_EQ(steps[0].first, "started");
        EXPECT_EQ(steps[0].second, *c.startsAt);
        // Its 0.01 s wait ends on the next frame.
        EXPECT_EQ(steps[1].first, "finished");
        EXPECT_EQ(steps[1].second, *c.startsAt + kFrame);
    }
}

TEST(AppTrackingTest, AStepStillWaitingDiesWithItsObject) {
    engine::registerEngineTypes();
    game::registerGameTypes();
    engine::World world;
    // Counts every consent event, whatever its state.
    int started = 0;
    world.trace().addSink(
        [&](const engine::TraceEvent& e) { started += e.event == "tracking-consent"; });
    engine::Object* holder = world.createObject("Tracking");
    holder->addComponent<game::AppTracking>();
    // Two seconds, which is inside the 9 s delay, so the object is destroyed while the step is
    // still waiting.
    for (int i = 0; i < 8; ++i) world.step(kFrame);
    world.destroy(holder);
    // Goes on to 17 s of game time, past the 9.25 at which the step would have started.
    for (int i = 0; i < 60; ++i) world.step(kFrame);
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(game::AppTracking::Instance());
}

}  // namespace
