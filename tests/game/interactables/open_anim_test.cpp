// The door animation driver: where doors swing and drawers slide, how fast
// they ease, and what the two messages do.
#include "game/interactables/open_anim.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>

#include "scene_fixture.h"

namespace {

using scenetest::json;
using Type = game::h004_openAnim_S::enumType;
using Dir = game::h004_openAnim_S::enumDir;

// Three different non-zero numbers, so a swapped axis or a jump to the origin cannot go unnoticed.
constexpr glm::vec3 kRest{1, 2, 3};
// Each side has its own length, which shows which one sets the way: 0.9 / 1.2 = 0.75 along z and
// 0.6 / 1.2 = 0.5 along x.
constexpr glm::vec3 kBox{0.6f, 0.3f, 0.9f};  // the drawer's box collider

// One thing inside a cupboard that is itself moved and turned by 90 degrees. Motion worked out in
// world space instead of the parent's would miss the expected poses.
class DriverTest : public scenetest::SceneTest {
protected:
    // Loads a fresh scene on every call, so references from an earlier call must not be used
    // afterwards. Kind and direction are set before the first frame runs.
    game::h004_openAnim_S& make(Type type, Dir dir) {
        load(json::array(
            {{{"name", "Cupboard"},
              {"position", {5, 0, 0}},
              {"rotation", {0, 90, 0}},
              {"children",
               json::array({{{"name", "Thing"},
                             {"position", {kRest.x, kRest.y, kRest.z}},
                             {"components", json::array({{{"type", "BoxCollider"},
                                                          {"size", {kBox.x, kBox.y, kBox.z}}},
                                                         {{"type", "h004_openAnim_S"}}})}}})}}}));
        auto& d = *at("/Cupboard/Thing").getComponent<game::h004_openAnim_S>();
        d.Type = type;
        d.Direction = dir;
        world->step(0.01f);  // the rest pose is taken on the first frame
        return d;
    }
    // Looked up by path on each call, because make replaces the scene.
    engine::Transform& thing() { return at("/Cupboard/Thing").transform(); }
    // What the door finder sends: the goal flips, then the motion starts.
    void openNow() {
        at("/Cupboard/Thing").sendMessage("sandAnimOpen");
        at("/Cupboard/Thing").sendMessage("sandAnimOn", true);
    }
};

// A frame covers twice its length of the way, so 0.5 s gives exactly the whole of it. The 2 s
// frame would give four times the way and must be held at the target instead of shooting past.
TEST_F(DriverTest, AFrameOfHalfASecondLandsOnTheOpenPose) {
    struct Case {
        Type type;
        Dir dir;
        glm::vec3 position;  // drawers
        glm::vec3 euler;     // doors
    };
    // The divisor between box size and sliding distance. Left ends at z = 3 + 0.75 = 3.75, right
    // at z = 2.25 and middle at x = 1.5.
    const float r = 1.2f;
    const Case cases[] = {
        {Type::Drawer, Dir::Left, {kRest.x, kRest.y, kRest.z + kBox.z / r}, {}},
        {Type::Drawer, Dir::Right, {kRest.x, kRest.y, kRest.z - kBox.z / r}, {}},
        {Type::Drawer, Dir::Middle, {kRest.x + kBox.x / r, kRest.y, kRest.z}, {}},
        {Type::Door, Dir::Left, kRest, {0, 90, 0}},
        {Type::Door, Dir::Right, kRest, {0, -90, 0}},
        {Type::Door, Dir::Middle, kRest, {0, 0, 90}},  // a flap: about its own z axis
    };
    for (const Case& c : cases) {
        for (float dt : {0.5f, 2.0f}) {
            SCOPED_TRACE(fmt::format("type {} direction {} dt {}", int(c.type), int(c.dir), dt));
            auto& d = make(c.type, c.dir);
            openNow();
            world->step(dt);
            EXPECT_TRUE(engine::approximatelyEqual(thing().localPosition(), c.position));
            EXPECT_TRUE(engine::approximatelyEqual(thing().localRotation(),
                                                   engine::quatFromEuler(c.euler)));
            EXPECT_TRUE(d.animOn) << "the driver keeps running at the target";
        }
    }
}

// Traced from z = 3 to the target 3.75: 0.1 s takes a fifth of the way, to 3.15; 0.05 s a tenth of
// the remaining 0.6, to 3.21; 0.2 s two fifths of the remaining 0.54, to 3.426.
TEST_F(DriverTest, EachFrameCoversTwiceItsLengthOfTheRemainingWay) {
    make(Type::Drawer, Dir::Left);
    openNow();
    const float target = kRest.z + kBox.z / 1.2f;
    float expected = kRest.z;
    for (float dt : {0.1f, 0.05f, 0.2f}) {
        world->step(dt);
        expected += (target - expected) * 2 * dt;
        EXPECT_NEAR(thing().localPosition().z, expected, 1e-5f);
    }
    // Paused: no time passes, nothing moves.
    world->setTimeScale(0);
    world->step(0.1f);
    EXPECT_NEAR(thing().localPosition().z, expected, 1e-5f);
}

TEST_F(DriverTest, ADoorSwingsOnlyAboutItsAxisAndEasesToo) {
    make(Type::Door, Dir::Left);
    openNow();
    world->step(0.1f);
    // A fifth of the way by a normalised blend: short of 18 degrees, about y only.
    const glm::vec3 facing = thing().localRotation() * glm::vec3(0, 0, 1);
    // The turned forward vector gives the yaw. Blending the quaternions with weight 0.2 and
    // normalising yields about 17.1 degrees, whereas an even turn would give 18; the limits allow
    // the first and exclude the second.
    const float yaw = glm::degrees(std::atan2(facing.x, facing.z));
    EXPECT_GT(yaw, 15.0f);
    EXPECT_LT(yaw, 18.0f);
    EXPECT_NEAR(facing.y, 0, 1e-6f);
}

// The target fixes only the axis the drawer slides on. The other two are taken from where the
// thing is now, not from the rest pose, so something moved by hand is not pulled back.
TEST_F(DriverTest, ADrawerKeepsItsOtherAxesWhereTheyAre) {
    struct Case {
        Dir dir;
        glm::vec3 nudged;  // moved by hand before opening
        glm::vec3 expected;
    };
    const Case cases[] = {
        {Dir::Left, {7, 8, kRest.z}, {7, 8, kRest.z + kBox.z / 1.2f}},
        {Dir::Middle, {kRest.x, 8, 9}, {kRest.x + kBox.x / 1.2f, 8, 9}},
    };
    for (const Case& c : cases) {
        make(Type::Drawer, c.dir);
        // Moved after make has run the first frame, so the recorded rest position is still the
        // original one.
        thing().setLocalPosition(c.nudged);
        openNow();
        world->step(0.5f);
        EXPECT_TRUE(engine::approximatelyEqual(thing().localPosition(), c.expected));
    }
}

// Turning back eases from the current pose. The right-hand drawer goes from 3 to 2.85 in the first
// 0.1 s, then a fifth of the way back, to 2.88.
TEST_F(DriverTest, TogglingHalfwayTurnsBackFromWhereItIs) {
    for (Type type : {Type::Drawer, Type::Door}) {
        auto& d = make(type, Dir::Right);
        openNow();
        world->step(0.1f);
        const glm::vec3 p = thing().localPosition();
        const glm::quat q = thing().localRotation();
        // Only the goal is flipped here; the motion is still switched on from openNow, so no
        // second message is needed.
        at("/Cupboard/Thing").sendMessage("sandAnimOpen");
        EXPECT_FALSE(d.open);
        world->step(0.1f);
        if (type == Type::Drawer) {
            EXPECT_TRUE(
                engine::approximatelyEqual(thing().localPosition(), p + (kRest - p) * 0.2f));
        } else {
            const float before = engine::angleBetween(q, glm::quat(1, 0, 0, 0));
            const float after =
                engine::angleBetween(thing().localRotation(), glm::quat(1, 0, 0, 0));
            EXPECT_LT(after, before);
            // A fifth of the way back leaves about 0.8 of the angle, so 0.7 is a bound that a
            // sudden return to rest would break.
            EXPECT_GT(after, before * 0.7f) << "no jump back to rest";
        }
        world->step(0.5f);
        EXPECT_TRUE(engine::approximatelyEqual(thing().localPosition(), kRest));
        EXPECT_TRUE(engine::approximatelyEqual(thing().localRotation(), glm::quat(1, 0, 0, 0)));
    }
}

// The two unknown values behave differently: an unknown kind switches the motion off, while an
// unknown direction leaves it on with nothing to move.
TEST_F(DriverTest, NothingMovesWithoutAnimOnOrWithAnUnknownKindOrDirection) {
    struct Case {
        const char* name;
        int type, dir;
        bool animOn;
        bool animOnAfter;
    };
    const Case cases[] = {
        {"switched off", 0, 0, false, false},
        {"unknown kind", 7, 0, true, false},
        {"door, unknown direction", 1, 5, true, true},
        {"drawer, unknown direction", 0, 5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& d = make(Type::Drawer, Dir::Left);
        d.Type = static_cast<Type>(c.type);
        d.Direction = static_cast<Dir>(c.dir);
        // The fields are set directly and the goal is open, so movement is due and a thing that
        // stays put does so because of the case under test.
        d.open = true;
        d.animOn = c.animOn;
        world->step(0.5f);
        EXPECT_EQ(d.animOn, c.animOnAfter);
        EXPECT_TRUE(engine::approximatelyEqual(thing().localPosition(), kRest));
        EXPECT_TRUE(engine::approximatelyEqual(thing().localRotation(), glm::quat(1, 0, 0, 0)));
    }
}

// The range divides the box size, so zero gives no usable target. The scene is loaded here without
// make, with open and animOn already set, so that the very first frame would have to move the
// drawer.
TEST_F(DriverTest, ADrawerWithoutAPositiveRangeIsReportedAndStays) {
    load(json::array({{{"name", "Thing"},
                       {"components", json::array({{{"type", "BoxCollider"}},
                                                   {{"type", "h004_openAnim_S"},
                                                    {"drawerRange", 0},
                                                    {"open", true},
                                                    {"animOn", true}}})}}}));
    world->step(0.5f);
    EXPECT_EQ(at("/Thing").transform().localPosition(), glm::vec3(0));
    // Stops the test before front() is called on an empty list.
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.front().find("drawerRange must be above 0"), std::string::npos)
        << logged.front();
    // The message names the object by its path as well, so the entry can be found in a scene with
    // many drawers.
    EXPECT_NE(logged.front().find("/Thing"), std::string::npos) << logged.front();
}

}  // namespace
