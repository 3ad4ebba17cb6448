// The yes/no shape tests behind overlap queries: faces that just touch,
// gaps just too wide, turned boxes whose bounding boxes meet long before
// they do, and the rounded edges and corners Bullet gives the query box
// when it meets a sphere or a capsule.
#include "engine/physics/overlap.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/transform.h"

namespace {

using namespace engine;

const overlap::QueryBox kUnit{{0, 0, 0}, {1, 1, 1}};  // margin 0.04
const glm::quat kStraight{1, 0, 0, 0};
const float kRoot2 = std::sqrt(2.0f);

struct BoxCase {
    const char* name;
    glm::vec3 centre;
    glm::vec3 euler;  // degrees
    glm::vec3 half;
    bool overlaps;
};

const BoxCase kBoxes[] = {
    {.name = "face to face, touching",
     .centre = {2, 0, 0},
     .euler = {0, 0, 0},
     .half = {1, 1, 1},
     .overlaps = true},
    {.name = "face to face, a hair apart",
     .centre = {2.001f, 0, 0},
     .euler = {0, 0, 0},
     .half = {1, 1, 1},
     .overlaps = false},
    {.name = "inside",
     .centre = {0.2f, 0.1f, 0},
     .euler = {0, 0, 0},
     .half = {0.1f, 0.1f, 0.1f},
     .overlaps = true},
    {.name = "enclosing",
     .centre = {0, 0, 0},
     .euler = {0, 30, 0},
     .half = {5, 5, 5},
     .overlaps = true},
    // Turned 45 degrees: its corner points at the query's face, sqrt 2 out.
    {.name = "turned, corner reaching in",
     .centre = {2.3f, 0, 0},
     .euler = {0, 45, 0},
     .half = {1, 1, 1},
     .overlaps = true},
    {.name = "turned, corner short of the face",
     .centre = {2.5f, 0, 0},
     .euler = {0, 45, 0},
     .half = {1, 1, 1},
     .overlaps = false},
    // Off the query's vertical edge, turned so that a face faces it: the
    // bounding boxes overlap, the boxes do not.
    {.name = "off an edge, face on",
     .centre = {1.8f, 1.8f, 0},
     .euler = {0, 0, 45},
     .half = {1, 0.5f, 1},
     .overlaps = false},
    {.name = "off an edge, pressed in",
     .centre = {1.4f, 1.4f, 0},
     .euler = {0, 0, 45},
     .half = {1, 0.5f, 1},
     .overlaps = true},
    // A long thin plank turned 45 degrees, past a vertical edge and across it.
    {.name = "plank past an edge",
     .centre = {1.5f, 0.9f, 1.5f},
     .euler = {0, 45, 0},
     .half = {3, 0.05f, 0.05f},
     .overlaps = false},
    {.name = "plank across an edge",
     .centre = {1, 0.9f, 1},
     .euler = {0, 45, 0},
     .half = {3, 0.05f, 0.05f},
     .overlaps = true},
};

class BoxAgainstBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxAgainstBox, Overlaps) {
    const BoxCase& c = GetParam();
    EXPECT_EQ(overlap::boxBox(kUnit, c.centre, quatFromEuler(c.euler), c.half), c.overlaps)
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BoxAgainstBox, ::testing::ValuesIn(kBoxes));

struct RoundCase {
    const char* name;
    glm::vec3 centre;
    glm::vec3 euler;  // capsules only
    float radius;
    float cylinder;  // capsules only; 0 for a sphere
    bool overlaps;
};

// The query box meets spheres and capsules with its edges and corners
// rounded by its margin (0.04 here): a corner reaches sqrt(3) * 0.96 + 0.04
// out along its diagonal instead of sqrt(3).
const RoundCase kRound[] = {
    {.name = "sphere reaching a face",
     .centre = {1.49f, 0, 0},
     .euler = {},
     .radius = 0.5f,
     .cylinder = 0,
     .overlaps = true},
    {.name = "sphere just off a face",
     .centre = {1.501f, 0, 0},
     .euler = {},
     .radius = 0.5f,
     .cylinder = 0,
     .overlaps = false},
    {.name = "sphere centre inside",
     .centre = {0.9f, 0.9f, 0.9f},
     .euler = {},
     .radius = 0.01f,
     .cylinder = 0,
     .overlaps = true},
    // On the diagonal 1.735 out: within reach (0.02) of the sharp corner at
    // 1.732, not of the rounded one at 1.703; then 1.715 out, within both.
    {.name = "sphere at a corner: reaching the sharp one, not the rounded one",
     .centre = glm::vec3(1.0017f),
     .euler = {},
     .radius = 0.02f,
     .cylinder = 0,
     .overlaps = false},
    {.name = "sphere at a corner, reaching the rounded one",
     .centre = glm::vec3(0.99f),
     .euler = {},
     .radius = 0.02f,
     .cylinder = 0,
     .overlaps = true},
    {.name = "upright capsule beside a face",
     .centre = {1.29f, 0, 0},
     .euler = {0, 0, 0},
     .radius = 0.3f,
     .cylinder = 4,
     .overlaps = true},
    {.name = "upright capsule a hair off a face",
     .centre = {1.301f, 0, 0},
     .euler = {0, 0, 0},
     .radius = 0.3f,
     .cylinder = 4,
     .overlaps = false},
    // Lying along x just above the top face: one end over the box, then past its edge.
    {.name = "capsule lying on the box, one end over it",
     .centre = {1.9f, 1.24f, 0},
     .euler = {0, 0, 90},
     .radius = 0.25f,
     .cylinder = 2,
     .overlaps = true},
    {.name = "capsule lying past the box's edge",
     .centre = {2.6f, 1.24f, 0},
     .euler = {0, 0, 90},
     .radius = 0.25f,
     .cylinder = 2,
     .overlaps = false},
    {.name = "capsule through the box",
     .centre = {0, 0, 0},
     .euler = {30, 0, 60},
     .radius = 0.1f,
     .cylinder = 10,
     .overlaps = true},
    // Upright beside a vertical edge, 1.416 out along its diagonal: within
    // reach (0.01) of the sharp edge at 1.414, not of the rounded one at 1.398.
    {.name = "capsule along an edge: reaching the sharp one, not the rounded one",
     .centre = {1.0014142f, 0, 1.0014142f},
     .euler = {0, 0, 0},
     .radius = 0.01f,
     .cylinder = 1,
     .overlaps = false},
};

class BoxAgainstRound : public ::testing::TestWithParam<RoundCase> {};

TEST_P(BoxAgainstRound, Overlaps) {
    const RoundCase& c = GetParam();
    bool got = c.cylinder == 0 ? overlap::boxSphere(kUnit, c.centre, c.radius)
                               : overlap::boxCapsule(kUnit, c.centre, quatFromEuler(c.euler),
                                                     c.radius, c.cylinder);
    EXPECT_EQ(got, c.overlaps) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BoxAgainstRound, ::testing::ValuesIn(kRound));

TEST(BoxMargin, BulletsDefaultShrinksForThinBoxes) {
    EXPECT_FLOAT_EQ(overlap::boxMargin({1, 1, 1}), 0.04f);
    EXPECT_FLOAT_EQ(overlap::boxMargin({1, 0.1f, 1}), 0.01f);  // a tenth of the thinnest half
}

struct SegmentCase {
    glm::vec3 a, b;
    float distance;
};

// Against the box of half extents 1: ends, crossings and the closest point
// inside a span all decide somewhere.
const SegmentCase kSegments[] = {
    {.a = {3, 0, 0}, .b = {3, 5, 0}, .distance = 2},        // parallel to a face
    {.a = {2, 2, 0}, .b = {4, 4, 0}, .distance = kRoot2},   // the near end, off an edge
    {.a = {2, -3, 0}, .b = {2, 3, 0}, .distance = 1},       // passing a face: the middle
    {.a = {3, 0, -3}, .b = {-3, 0, 3}, .distance = 0},      // through the box
    {.a = {2, 2, -5}, .b = {2, 2, 5}, .distance = kRoot2},  // along an edge, past both corners
    {.a = {3, -1, 2}, .b = {-1, 3, 2}, .distance = 1},      // across an edge's end, diagonally
    {.a = {2, 2, 2}, .b = {2, 2, 2}, .distance = std::sqrt(3.0f)},  // a point at a corner
};

TEST(SegmentBoxDistance, Cases) {
    for (const SegmentCase& c : kSegments) {
        SCOPED_TRACE(testing::Message()
                     << "from (" << c.a.x << ", " << c.a.y << ", " << c.a.z << ") to (" << c.b.x
                     << ", " << c.b.y << ", " << c.b.z << ")");
        EXPECT_NEAR(std::sqrt(overlap::segmentBoxDistance2(c.a, c.b, glm::vec3(1))), c.distance,
                    1e-5f);
        EXPECT_NEAR(std::sqrt(overlap::segmentBoxDistance2(c.b, c.a, glm::vec3(1))), c.distance,
                    1e-5f);
    }
}

// Any two shapes, as the trigger pairs meet them: a turned box takes the
// other shape into its own frame, spheres and capsules compare the distance
// between their centres or axes with their radii.
using Kind = overlap::Placed::Kind;

overlap::Placed box(glm::vec3 at, glm::vec3 euler, glm::vec3 half) {
    return {Kind::Box, at, quatFromEuler(euler), half, 0, 0};
}
overlap::Placed ball(glm::vec3 at, float radius) {
    return {Kind::Sphere, at, kStraight, {}, radius, 0};
}
overlap::Placed capsule(glm::vec3 at, glm::vec3 euler, float radius, float cylinder) {
    return {Kind::Capsule, at, quatFromEuler(euler), {}, radius, cylinder};
}

struct PairCase {
    const char* name;
    overlap::Placed a, b;
    bool touching;
};

const PairCase kPairs[] = {
    {"turned box's corner into a box", box({0, 0, 0}, {0, 45, 0}, {1, 1, 1}),
     box({kRoot2 + 0.99f, 0, 0}, {}, {1, 1, 1}), true},
    {"turned box's corner short of a box", box({0, 0, 0}, {0, 45, 0}, {1, 1, 1}),
     box({kRoot2 + 1.01f, 0, 0}, {}, {1, 1, 1}), false},
    {"sphere at a turned box's thin side", box({0, 0, 0}, {0, 0, 90}, {2, 0.5f, 0.5f}),
     ball({0.99f, 0, 0}, 0.5f), true},
    {"sphere off a turned box's thin side", box({0, 0, 0}, {0, 0, 90}, {2, 0.5f, 0.5f}),
     ball({1.01f, 0, 0}, 0.5f), false},
    {"sphere first, along the turned box's length", ball({0, 2.49f, 0}, 0.5f),
     box({0, 0, 0}, {0, 0, 90}, {2, 0.5f, 0.5f}), true},
    {"capsules crossing", capsule({0, 0, 0}, {}, 0.3f, 2),
     capsule({0, 0, 0.59f}, {0, 0, 90}, 0.3f, 2), true},
    {"capsules crossing apart", capsule({0, 0, 0}, {}, 0.3f, 2),
     capsule({0, 0, 0.61f}, {0, 0, 90}, 0.3f, 2), false},
    {"capsules end to end", capsule({0, 0, 0}, {}, 0.3f, 2), capsule({0, 2.59f, 0}, {}, 0.3f, 2),
     true},
    {"capsules end to end apart", capsule({0, 0, 0}, {}, 0.3f, 2),
     capsule({0, 2.61f, 0}, {}, 0.3f, 2), false},
    {"sphere at a capsule's side", ball({0.49f, 0.8f, 0}, 0.2f), capsule({0, 0, 0}, {}, 0.3f, 2),
     true},
    {"sphere beyond a capsule's cap", capsule({0, 0, 0}, {}, 0.3f, 2), ball({0, 1.51f, 0}, 0.2f),
     false},
    {"spheres touching", ball({0, 0, 0}, 0.5f), ball({0.99f, 0, 0}, 0.5f), true},
    {"spheres apart", ball({0, 0, 0}, 0.5f), ball({1.01f, 0, 0}, 0.5f), false},
};

TEST(TouchingPairs, Cases) {
    for (const PairCase& c : kPairs) {
        EXPECT_EQ(overlap::touching(c.a, c.b), c.touching) << c.name;
        EXPECT_EQ(overlap::touching(c.b, c.a), c.touching) << c.name << ", the other way round";
    }
}

}  // namespace
