// Transform math that motion code depends on: world/local round trips,
// re-parenting with and without keeping the world pose, and the tolerant
// "reached" checks.
#include <gtest/gtest.h>

#include "core_fixture.h"

using namespace coretest;
using engine::Object;

namespace {

// Checks positions, directions and rotations against values worked out by hand, within small
// tolerances because the math is in floats. The first test builds a parent and child in the
// fixture's world and moves the child in and out of the hierarchy; the others call the free math
// functions directly or use a world of their own. Rotations are compared as quaternions, where q
// and -q count as equal.
void expectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(CoreTest, WorldPoseFollowsTheParentChainAndReparentingKeepsItOnRequest) {
    Object* parent = world->createObject("P");
    parent->transform().setLocalPosition({10, 0, 0});
    parent->transform().setLocalEulerAngles({0, 90, 0});
    parent->transform().setLocalScale({2, 2, 2});
    Object* child = world->createObject("C", parent);
    child->transform().setLocalPosition({0, 0, 1});
    // +z of a parent turned 90 degrees about y is world +x, scaled by 2.
    expectNear(child->transform().position(), {12, 0, 0});
    // The parent's scale of 2 must not leak into the direction, which stays of length 1.
    expectNear(child->transform().forward(), {1, 0, 0});

    child->transform().setParent(nullptr, true);
    expectNear(child->transform().position(), {12, 0, 0});
    // With no parent left to supply the scale, the child has to take it on itself to look the
    // same.
    expectNear(child->transform().localScale(), {2, 2, 2});

    child->transform().setParent(parent, false);
    // Without keeping the pose the local values stay as they were.
    expectNear(child->transform().localPosition(), {12, 0, 0});
    EXPECT_EQ(parent->child(0), child);
    EXPECT_EQ(parent->child(1), nullptr);
    EXPECT_EQ(world->findPath("/P/#0"), child);

    // Takes a world position, so the parent's pose has to be undone: the offset (-10, 5, 0) turned
    // back and halved gives a local (0, 2.5, -5).
    child->transform().setPosition({0, 5, 0});
    expectNear(child->transform().position(), {0, 5, 0});
}

TEST(TransformMath, EulerRoundTripsAndLookAt) {
    const glm::vec3 cases[] = {{0, 0, 0}, {30, 45, 60}, {0, 270, 0}, {350, 10, 5}, {89, 0, 0}};
    for (const glm::vec3& e : cases) {
        glm::quat q = engine::quatFromEuler(e);
        // Angles are not compared directly, since one rotation has several spellings: 270 degrees
        // may come back as -90.
        glm::quat back = engine::quatFromEuler(engine::eulerFromQuat(q));
        EXPECT_TRUE(engine::approximatelyEqual(q, back)) << e.x << "," << e.y << "," << e.z;
    }
    engine::World w;
    Object* o = w.createObject("Looker");
    o->transform().setPosition({1, 0, 1});
    o->transform().lookAt({1, 0, 5});
    expectNear(o->transform().forward(), {0, 0, 1});
    // The argument is a point, not a direction: from (1, 0, 1) to (-3, 0, 1) is straight along -x.
    o->transform().lookAt({-3, 0, 1});
    expectNear(o->transform().forward(), {-1, 0, 0});
}

TEST(TransformMath, MoveAndRotateTowardsReachExactlyAndCountAsReached) {
    glm::vec3 p{0, 0, 0};
    const glm::vec3 target{3, 4, 0};
    int steps = 0;
    // The cap of 100 ends the loop if a step never arrives, so a fault shows as a wrong count and
    // not as a hang.
    while (!engine::approximatelyEqual(p, target) && steps < 100) {
        p = engine::moveTowards(p, target, 1.0f);
        ++steps;
    }
    EXPECT_EQ(steps, 5) << "distance 5 at 1 per step";
    EXPECT_EQ(p, target) << "the last step lands exactly";

    glm::quat q{1, 0, 0, 0};
    const glm::quat goal = engine::quatFromEuler({0, 90, 0});
    steps = 0;
    while (!engine::approximatelyEqual(q, goal) && steps < 100) {
        q = engine::rotateTowards(q, goal, 10.0f);
        ++steps;
    }
    // 90 degrees at 10 a step.
    EXPECT_EQ(steps, 9);

    // Tolerances: just inside and just outside.
    EXPECT_TRUE(engine::approximatelyEqual(glm::vec3(0), glm::vec3(0, 0, 9e-6f)));
    EXPECT_FALSE(engine::approximatelyEqual(glm::vec3(0), glm::vec3(0, 0, 2e-5f)));
    EXPECT_TRUE(engine::approximatelyEqual(goal, -goal)) << "q and -q are the same rotation";
}

TEST(TransformMath, NlerpTakesTheShortWayAndStaysNormalised) {
    glm::quat a = engine::quatFromEuler({0, 10, 0});
    // Negated, it is the same rotation but lies on the far side from a. A blend that ignored the
    // sign would miss the 20 degrees halfway between 10 and 30.
    glm::quat b = -engine::quatFromEuler({0, 30, 0});
    glm::quat mid = engine::nlerp(a, b, 0.5f);
    EXPECT_NEAR(glm::length(mid), 1.0f, 1e-5f);
    EXPECT_NEAR(engine::angleBetween(mid, engine::quatFromEuler({0, 20, 0})), 0.0f, 0.05f);
    EXPECT_TRUE(engine::approximatelyEqual(engine::nlerp(a, b, 2.0f), b)) << "t is clamped";
}

}  // namespace
