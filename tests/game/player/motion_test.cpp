// The motion helpers: which local axis, per second or per frame, and what a
// pause (time scale 0) does to each.
#include "game/player/motion.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>

#include "../objectives/level_scripts_fixture.h"

namespace levelscripts {
namespace {

// The two spins turn the prop about its own x or y axis with the position held; GlideZ shifts it
// along its own z axis with the rotation held.
enum class Motion { SpinX, SpinY, GlideZ };

// One component and the motion it should cause. A frame of length dt is expected to add perFrame +
// perSecond * dt, and each row leaves at least one of the two at zero, so the pause tells the two
// kinds apart.
struct MotionCase {
    const char* name;
    json component;
    Motion motion;
    float perFrame;   // degrees or units each frame, whatever the frame's length
    float perSecond;  // degrees each second of game time
};

void PrintTo(const MotionCase& c, std::ostream* os) {
    *os << c.name;
}

// Movement and Movet differ in what a missing speed means: 2 units a frame for the first, standing
// still for the second.
const MotionCase kMotion[] = {
    {.name = "Rotate",
     .component = {{"type", "Rotate"}, {"speed", 40}},
     .motion = Motion::SpinY,
     .perFrame = 0,
     .perSecond = 40},
    {.name = "RotateBackwards",
     .component = {{"type", "Rotate"}, {"speed", -40}},
     .motion = Motion::SpinY,
     .perFrame = 0,
     .perSecond = -40},
    {.name = "Rotationn",
     .component = {{"type", "Rotationn"}, {"speeed", 10}},
     .motion = Motion::SpinX,
     .perFrame = 10,
     .perSecond = 0},
    {.name = "rotation2",
     .component = {{"type", "rotation2"}, {"speeed", 10}},
     .motion = Motion::SpinY,
     .perFrame = 10,
     .perSecond = 0},
    {.name = "rotation2Backwards",
     .component = {{"type", "rotation2"}, {"speeed", -10}},
     .motion = Motion::SpinY,
     .perFrame = -10,
     .perSecond = 0},
    {.name = "MovementByDefault",
     .component = {{"type", "Movement"}},
     .motion = Motion::GlideZ,
     .perFrame = 2,
     .perSecond = 0},
    {.name = "MovementBackwards",
     .component = {{"type", "Movement"}, {"speed", -1.5}},
     .motion = Motion::GlideZ,
     .perFrame = -1.5,
     .perSecond = 0},
    {.name = "MovetByDefault",
     .component = {{"type", "Movet"}},
     .motion = Motion::GlideZ,
     .perFrame = 0,
     .perSecond = 0},
    {.name = "Movet",
     .component = {{"type", "Movet"}, {"speed", 0.5}},
     .motion = Motion::GlideZ,
     .perFrame = 0.5,
     .perSecond = 0},
};

class MotionHelpers : public LevelScriptTest, public ::testing::WithParamInterface<MotionCase> {};

// The prop starts turned a quarter about y, so its local axes are not the
// world's: local z points along world x.
TEST_P(MotionHelpers, MoveInLocalAxesPerFrameOrPerSecondThroughAPause) {
    const MotionCase& c = GetParam();
    load({{"objects", json::array({{{"name", "Prop"},
                                    {"position", {1, 2, 3}},
                                    {"rotation", {0, 90, 0}},
                                    {"components", json::array({c.component})}}})}});
    engine::Transform& prop = at("/Prop").transform();
    const glm::vec3 startPosition = prop.position();
    const glm::quat startRotation = prop.rotation();

    // The amount is the total since the start pose, not the change since the last call, and its
    // sign counts: a backwards glide must end at a lower world x.
    auto expectMoved = [&](float amount, const char* when) {
        SCOPED_TRACE(when);
        if (c.motion == Motion::GlideZ) {
            EXPECT_NEAR(glm::distance(prop.position(), startPosition + glm::vec3(amount, 0, 0)), 0,
                        1e-4f);
            EXPECT_TRUE(engine::approximatelyEqual(prop.rotation(), startRotation));
        } else {
            const glm::vec3 axis =
                c.motion == Motion::SpinX ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
            // Multiplying on the right turns about the prop's own axis. For SpinX that is not the
            // world's x, as the start rotation has already turned the prop a quarter about y.
            const glm::quat expected = startRotation * glm::angleAxis(glm::radians(amount), axis);
            EXPECT_TRUE(engine::approximatelyEqual(prop.rotation(), expected))
                << "turned " << engine::angleBetween(prop.rotation(), startRotation) << " degrees";
            EXPECT_EQ(prop.position(), startPosition);
        }
    };

    step(1);  // the first frame: start, then the first update
    // Per-frame rows ignore kStep: Rotationn gives 10 here, 40 after four frames, 80 after four
    // more while paused and 100 after the last two.
    const float firstFrame = c.perFrame + c.perSecond * kStep;
    expectMoved(firstFrame, "first frame");
    step(3);
    expectMoved(4 * firstFrame, "one second of play");
    // At time scale zero the frames still run, so per-frame rows keep moving while per-second rows
    // add nothing.
    world->setTimeScale(0);
    step(4);
    expectMoved(4 * firstFrame + 4 * c.perFrame, "four frames paused");
    world->setTimeScale(1);
    // Two half-length frames hold one kStep of time, so a per-second row gains one step's worth
    // while a per-frame row gains two.
    step(2, kStep / 2);
    expectMoved(4 * firstFrame + 4 * c.perFrame + 2 * c.perFrame + c.perSecond * kStep,
                "two frames at twice the rate");
}

INSTANTIATE_TEST_SUITE_P(Props, MotionHelpers, ::testing::ValuesIn(kMotion),
                         [](const ::testing::TestParamInfo<MotionCase>& info) {
                             // GoogleTest needs these names to be unique and made of letters,
                             // digits and underscores only.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace levelscripts
