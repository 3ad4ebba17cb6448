// The game's small camera components: the eased follow camera, the shake
// that ends exactly where it began, and the billboard facing the main
// camera's way.
#include "game/player/cameras.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/render/render.h"
#include "game/game.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A world with engine and game types registered and its error messages collected. The log sink
// captures this, so a Stage must stay at the address where it was built and not be copied or
// moved.
struct Stage {
    Stage() {
        engine::registerEngineTypes();
        game::registerGameTypes();
        world.log().addSink([this](engine::LogLevel l, std::string_view m) {
            // Only the Error level is kept, so the tests that expect exactly one error are not
            // disturbed by lesser messages.
            if (l == engine::LogLevel::Error) errors.emplace_back(m);
        });
    }
    void frames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i) world.step(dt);
    }
    engine::World world;
    std::vector<std::string> errors;
};

// ---- SmoothFollowCamera ------------------------------------------------------------------

TEST(SmoothFollowCamera, CoversItsFractionOfTheWayPerPhysicsStep) {
    // Positions whose sums round: "snaps" must mean exactly target + offset.
    const glm::vec3 from{0.1f, 0.3f, 0.7f};
    const glm::vec3 targetAt{10.3f, 0.1f, -3.7f};
    const glm::vec3 offset{0.7f, 2.9f, -4.1f};
    const glm::vec3 desired = targetAt + offset;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float smoothSpeed;
        int steps;
        glm::vec3 expected;
    };
    // The speed acts as the fraction of the remaining way covered in one step, limited to 0 to 1,
    // with NaN counting as 0. For 0.5 the x coordinate goes from 0.1 towards 10.3 + 0.7 = 11, so
    // one step ends at about 5.55.
    const Case cases[] = {
        {.smoothSpeed = 1, .steps = 1, .expected = desired},
        {.smoothSpeed = 2.5f, .steps = 1, .expected = desired},  // clamped to 1
        {.smoothSpeed = 0, .steps = 3, .expected = from},        // frozen
        {.smoothSpeed = -1, .steps = 3, .expected = from},
        {.smoothSpeed = nan, .steps = 3, .expected = from},
        {.smoothSpeed = 0.5f, .steps = 1, .expected = from + (desired - from) * 0.5f},
    };
    for (const Case& c : cases) {
        Stage s;
        engine::Object* target = s.world.createObject("Car");
        target->transform().setPosition(targetAt);
        engine::Object* cam = s.world.createObject("CarCam");
        cam->transform().setPosition(from);
        // A turn that is neither identity nor aimed by the follow code, so any write to the
        // rotation would show in the comparison below.
        cam->transform().setEulerAngles({20, 180, 0});
        const glm::quat turned = cam->transform().rotation();
        auto* follow = cam->addComponent<game::SmoothFollowCamera>();
        follow->target = target;
        follow->offset = offset;
        follow->smoothSpeed = c.smoothSpeed;
        // Calling fixedUpdate directly gives an exact number of steps; stepping the world would
        // make the count depend on how frames and physics steps line up.
        for (int i = 0; i < c.steps; ++i) follow->fixedUpdate();
        EXPECT_EQ(cam->transform().position(), c.expected) << "smoothSpeed " << c.smoothSpeed;
        EXPECT_EQ(cam->transform().rotation(), turned) << "the rotation is the scene's";
    }
}

TEST(SmoothFollowCamera, EasesInPhysicsStepsAndLagsBehindAMovingTarget) {
    Stage s;
    engine::Object* target = s.world.createObject("Car");
    engine::Object* cam = s.world.createObject("CarCam");
    auto* follow = cam->addComponent<game::SmoothFollowCamera>();
    follow->target = target;
    follow->offset = {0, 3, -6};
    s.frames(120);  // two seconds: long since caught up
    EXPECT_LT(glm::length(cam->transform().position() - glm::vec3(0, 3, -6)), 1e-4f);
    target->transform().setPosition({10, 0, 0});
    s.frames(3);  // 0.05 s: two or three physics steps
    const float x = cam->transform().position().x;
    // The target jumped 10 units, so the bounds accept 5% to 50% of the way. That range is wide
    // enough to hold whether two or three physics steps fell into the three frames.
    EXPECT_GT(x, 0.5f);
    EXPECT_LT(x, 5.0f) << "an eased follow, not a snap";
    s.world.setTimeScale(0);
    s.frames(30);
    EXPECT_EQ(cam->transform().position().x, x) << "no physics steps in a pause";
}

TEST(SmoothFollowCamera, WithoutATargetStaysAndSaysSoOnce) {
    Stage s;
    engine::Object* cam = s.world.createObject("CarCam");
    cam->transform().setPosition({1, 2, 3});
    cam->addComponent<game::SmoothFollowCamera>();
    // Ten frames span about 0.17 s and so several physics steps, which shows that the error is
    // reported once and not on each step.
    s.frames(10);
    EXPECT_EQ(cam->transform().position(), glm::vec3(1, 2, 3));
    ASSERT_EQ(s.errors.size(), 1u);
    EXPECT_NE(s.errors[0].find("\"target\""), std::string::npos) << s.errors[0];
}

// ---- CameraShake ------------------------------------------------------------------------

TEST(CameraShake, WandersForItsTimeThenStandsExactlyAtItsStart) {
    struct Case {
        float shakeTime;
        float magnitude;
    };
    const Case cases[] = {
        {.shakeTime = 0.5f, .magnitude = 0.05f},  // the defaults
        {.shakeTime = 1.25f, .magnitude = 0.3f},
        {.shakeTime = 0, .magnitude = 0.05f},  // over as soon as it starts
    };
    for (const Case& c : cases) {
        Stage s;
        // A fixed seed makes the random wandering the same on every run, so the check that the
        // object moved cannot pass or fail by chance.
        s.world.seed(7);
        engine::Object* phone = s.world.createObject("Mobile");
        const glm::vec3 start{1.1f, 2.3f, -3.7f};
        phone->transform().setPosition(start);
        // The shaker sits on its own object and moves the one given as mobile, so the position
        // checks look at the phone and not at the shaker.
        auto* shake = s.world.createObject("Shaker")->addComponent<game::CameraShake>();
        shake->mobile = phone;
        shake->shakeTime = c.shakeTime;
        shake->shakeMagnetude = c.magnitude;
        bool wandered = false;
        // The 1e-6 margin absorbs rounding in the summed frame times, so a total just under
        // shakeTime counts as reached. With shakeTime 0 the condition is false at once, the body
        // never runs and wandered stays false, as the check after the loop expects.
        for (int n = 0; s.world.time().gameTime < c.shakeTime - 1e-6; ++n) {
            ASSERT_LT(n, 10'000) << "game time stopped at " << s.world.time().gameTime << " s";
            s.frames(1);
            const glm::vec3 at = phone->transform().position();
            // Frames that reach the end time are left out, because the object may already be back
            // at its start by then.
            if (s.world.time().gameTime < c.shakeTime - 1e-6) wandered = wandered || at != start;
            EXPECT_EQ(at.z, start.z) << "the shake moves along x and y only";
        }
        // One more frame lets the shake notice that its time is up and restore the position. For
        // shakeTime 0 this is the first frame the component gets at all.
        s.frames(1);
        EXPECT_EQ(phone->transform().position(), start) << "shakeTime " << c.shakeTime;
        EXPECT_EQ(shake->cameraInitialPosition, start);
        EXPECT_EQ(wandered, c.shakeTime > 0) << "shakeTime " << c.shakeTime;
        s.frames(30);
        EXPECT_EQ(phone->transform().position(), start) << "it shakes once";
        EXPECT_FALSE(shake->isInvoking());
    }
}

TEST(CameraShake, StepsAreBoundedByTheMagnitude) {
    Stage s;
    s.world.seed(3);
    engine::Object* phone = s.world.createObject("Mobile");
    auto* shake = s.world.createObject("Shaker")->addComponent<game::CameraShake>();
    shake->mobile = phone;
    // The 200 frames of 0.005 s cover only 1 s, so a 10 s shake is still running at the end and
    // the jump back to the start never enters the measured steps.
    shake->shakeTime = 10;
    std::vector<glm::vec3> at;
    for (int i = 0; i < 200; ++i) {
        s.frames(1, 0.005f);
        at.push_back(phone->transform().position());
    }
    float largest = 0;
    // Differences between neighbouring frames are measured, not the distance from the start, since
    // separate steps may add up to more than one magnitude. 200 samples give 199 differences.
    for (std::size_t i = 1; i < at.size(); ++i) {
        const glm::vec3 d = at[i] - at[i - 1];
        largest = std::max({largest, std::abs(d.x), std::abs(d.y)});
    }
    EXPECT_LE(largest, shake->shakeMagnetude + 1e-6f) << "a repeat runs at most once a frame";
    // Without this check an object that never moved would satisfy the upper bound.
    EXPECT_GT(largest, 0.0f);
}

// ---- h004_findCam -----------------------------------------------------------------------

TEST(h004_findCam, FacesTheWayTheFirstMainCameraLooks) {
    Stage s;
    // Gives each camera both the MainCamera tag and a Camera component, so that either one can
    // serve as the main camera.
    auto mainCamera = [&](const char* name) {
        engine::Object* o = s.world.createObject(name);
        o->setTag("MainCamera");
        o->addComponent<engine::Camera>();
        return o;
    };
    engine::Object* first = mainCamera("PlayerCam");
    first->transform().setEulerAngles({10, 45, 0});
    engine::Object* sign = s.world.createObject("Label");
    sign->addComponent<game::h004_findCam>();
    s.frames(1);
    // Compares whole rotations with a tolerance: the sign has to share the camera's orientation,
    // which differs from turning to look at the camera's position.
    auto facing = [&](engine::Object* cam) {
        return engine::approximatelyEqual(sign->transform().rotation(),
                                          cam->transform().rotation());
    };
    EXPECT_TRUE(facing(first));
    // Turning the camera after the first frame, roll included, shows that the rotation is copied
    // again on later frames and not just when the camera is found.
    first->transform().setEulerAngles({0, 200, 5});
    s.frames(1);
    EXPECT_TRUE(facing(first));
    // Another main camera takes over; the billboard keeps the one it found.
    engine::Object* second = mainCamera("CarCam");
    second->transform().setEulerAngles({0, 90, 0});
    // Only the Camera component is switched off; its object stays active and keeps its transform.
    // A fresh search could now settle on the second camera, whose yaw of 90 is far enough from 200
    // to tell the two apart.
    first->getComponent<engine::Camera>()->setEnabled(false);
    s.frames(1);
    EXPECT_TRUE(facing(first));
    EXPECT_FALSE(facing(second));
}

TEST(h004_findCam, WithoutAMainCameraKeepsItsTurnAndSaysSo) {
    Stage s;
    engine::Object* sign = s.world.createObject("Label");
    // A yaw of 30 makes a reset to the identity rotation visible.
    sign->transform().setEulerAngles({0, 30, 0});
    const glm::quat before = sign->transform().rotation();
    sign->addComponent<game::h004_findCam>();
    s.frames(3);
    EXPECT_EQ(sign->transform().rotation(), before);
    // Three frames without a camera must leave a single error, so the message does not repeat each
    // frame.
    ASSERT_EQ(s.errors.size(), 1u);
    EXPECT_NE(s.errors[0].find("MainCamera"), std::string::npos) << s.errors[0];
}

}  // namespace
