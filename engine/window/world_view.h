#pragma once
// What the camera that is on sees, read from the world once per drawn frame:
// the primitives of active renderers in their materials' colours, the sky,
// the light and the camera. Reading it changes nothing in the world, so a
// run that draws is the same game as one that does not.
#include <cstdint>
#include <glm/glm.hpp>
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

// The view of the world now.
WorldView viewWorld(const World& world);
// `from` and `to` mixed by t (0: from, 1: to) for items present in both, by
// key; items only in `to` are drawn as they are there.
WorldView interpolate(const WorldView& from, const WorldView& to, float t);

// The parts a renderer's primitive is drawn with (a capsule is a cylinder
// and two spheres), in object space.
std::vector<std::pair<UnitMesh, glm::mat4>> primitiveParts(const MeshPrimitive& p);

// Where a world point lands on a screen of that size: pixels from the top
// left, and whether it is in front of the camera.
struct ScreenPoint {
    glm::vec2 pixel{0};
    bool inFront = false;
};
ScreenPoint projectToScreen(const WorldView& view, glm::vec3 world, glm::ivec2 screen);

}  // namespace engine::window
