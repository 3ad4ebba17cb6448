#pragma once
// What the camera that is on sees, read from the world once per drawn frame:
// the primitives of active renderers in their materials' colours, the sky,
// the light and the camera. Reading it changes nothing in the world, so a
// run that draws is the same game as one that does not.
#include <cstdint>
#include <glm/glm.hpp>
#include <unordered_map>
#include <vector>

#include "engine/render/render.h"

namespace engine {
class World;
}

namespace engine::window {

// Unit meshes the drawing layer holds: a box and a plane 1 across, a sphere
// and a cylinder 1 across and 1 tall, centred on the origin.
enum class UnitMesh { Box, Sphere, Cylinder, Plane };

struct DrawItem {
    UnitMesh mesh = UnitMesh::Box;
    glm::mat4 model{1};
    glm::vec4 color{1};
    uint64_t key = 0;  // the renderer's handle and the part: the same item from frame to frame
};

struct WorldView {
    bool hasCamera = false;
    uint64_t cameraKey = 0;      // which camera: a cut is never smoothed over
    glm::mat4 cameraToWorld{1};  // the camera's pose, unscaled
    float fieldOfView = 60;      // vertical, degrees
    float nearClip = 0.1f, farClip = 1000;
    glm::vec4 sky{0.45f, 0.5f, 0.55f, 1};
    glm::vec3 toLight{0, 1, 0};  // unit, from surfaces towards the light
    glm::vec3 lightColor{1};     // colour times intensity
    glm::vec3 ambient{0.4f};
    std::vector<DrawItem> items;

    glm::mat4 viewMatrix() const;
    glm::mat4 projection(float aspect) const;
};

// How the figures and wheels have moved, kept by whoever draws so that a
// walker's stride and a wheel's turn carry on from frame to frame. Only the
// drawing reads and writes it.
class MotionMemory {
public:
    struct Pose {
        float stride = 0;  // radians through the walking cycle
        float swing = 0;   // 0 standing .. 1 a full walking swing
        float roll = 0;    // radians a wheel has turned
    };
    // The pose of the renderer `key` standing at `at` (its object's world
    // pose) at game time `time`, moved on from the last call.
    Pose update(uint64_t key, const glm::mat4& at, const MeshPrimitive& primitive, double time);
    // Forgets the renderers not updated since the last call.
    void sweep();

private:
    struct State {
        glm::vec3 position{0};
        double time = 0;
        Pose pose;
        bool seen = true;
    };
    std::unordered_map<uint64_t, State> states_;
};

// The view of the world now; figures and wheels move on in `motion` when
// one is given, else they stand still.
WorldView viewWorld(const World& world, MotionMemory* motion = nullptr);
// `from` and `to` mixed by t (0: from, 1: to) for items present in both, by
// key; items only in `to` are drawn as they are there.
WorldView interpolate(const WorldView& from, const WorldView& to, float t);

// The parts a renderer's primitive is drawn with (a capsule is a cylinder
// and two spheres, a figure eight boxes and a sphere), in object space, and
// each part's colour from the material's.
struct PrimitivePart {
    UnitMesh mesh;
    glm::mat4 local;
    glm::vec4 color;
};
std::vector<PrimitivePart> primitiveParts(const MeshPrimitive& p, glm::vec4 material,
                                          const MotionMemory::Pose& pose = {});

// Where a world point lands on a screen of that size: pixels from the top
// left, and whether it is in front of the camera.
struct ScreenPoint {
    glm::vec2 pixel{0};
    bool inFront = false;
};
ScreenPoint projectToScreen(const WorldView& view, glm::vec3 world, glm::ivec2 screen);

}  // namespace engine::window
