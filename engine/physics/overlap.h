#pragma once
// Yes/no overlap of a world-aligned query box with the shapes colliders
// describe, for PhysicsWorld::overlapBox. Each test answers exactly what
// Bullet's contact test between the same two shapes reports as touching or
// overlapping (a contact at distance 0 or less), without working out the
// penetration depth:
//   - box against box: the separating axis test on the 15 axes of two
//     oriented boxes; faces that just touch overlap;
//   - box against sphere: the box's point nearest the centre within the radius;
//   - box against capsule: Bullet tests this pair on the box shrunk by its
//     collision margin and rounded by it (its edges and corners are arcs of
//     that radius), so the test measures the segment's distance to the
//     shrunk box against the capsule's radius plus that margin.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine::overlap {

struct QueryBox {
    glm::vec3 centre{0};
    glm::vec3 half{0};  // positive
};

// A box with its centre, rotation and half extents in the world.
bool boxBox(const QueryBox& q, const glm::vec3& centre, const glm::quat& rotation,
            const glm::vec3& half);
bool boxSphere(const QueryBox& q, const glm::vec3& centre, float radius);
// The capsule's axis is its local y; `cylinder` is the distance between the
// centres of its two caps.
bool boxCapsule(const QueryBox& q, const glm::vec3& centre, const glm::quat& rotation, float radius,
                float cylinder);

// Any two of the shapes colliders make, placed in the world: whether they
// touch or overlap, as Bullet's contact test between them reports (for the
// trigger pairs; a box takes the other shape into its own frame and the
// tests above decide; spheres and capsules compare the distance of their
// centres or axes with their radii).
struct Placed {
    enum class Kind { Box, Sphere, Capsule } kind = Kind::Box;
    glm::vec3 centre{0};
    glm::quat rotation{1, 0, 0, 0};
    glm::vec3 half{0};   // box
    float radius = 0;    // sphere, capsule
    float cylinder = 0;  // capsule: between its caps' centres, along its local y
};
bool touching(const Placed& a, const Placed& b);

// The collision margin Bullet gives a box of these half extents.
float boxMargin(const glm::vec3& half);
// Squared distance from the segment a..b to the world-aligned box at the
// origin with these half extents (0 when they meet).
float segmentBoxDistance2(const glm::vec3& a, const glm::vec3& b, const glm::vec3& half);

}  // namespace engine::overlap
