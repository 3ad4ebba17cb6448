/*
 * Turns the state of a World into a WorldView: a flat list of coloured unit meshes with a camera,
 * a light and the sky. viewWorld walks the active objects, has primitiveParts split a renderer's
 * primitive into parts, and places those parts with the object's matrix. Figures and wheels take
 * their pose from a MotionMemory, which works it out from how far they moved since the last call,
 * so the same memory has to be passed in frame after frame. interpolate then blends two such views
 * by matching keys, and projectToScreen takes a world point through a view's matrices to a pixel.
 */
#include "engine/window/world_view.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <unordered_map>

#include "engine/core/object.h"
#include "engine/core/world.h"

namespace engine::window {

namespace {

// Depends only on the component's handle and the part number, so a part gets the same key frame
// after frame; interpolate and MotionMemory find their earlier state by it.
uint64_t keyOf(const Component& r, int part) {
    const Handle h = r.handle();
    return (static_cast<uint64_t>(h.index) << 34) ^ (static_cast<uint64_t>(h.generation) << 2) ^
           static_cast<uint64_t>(part);
}

// Leaves the object's scale out, so a scaled camera object does not stretch the view.
glm::mat4 unscaled(const Transform& t) {
    return glm::translate(glm::mat4(1), t.position()) * glm::mat4_cast(t.rotation());
}

}  // namespace

namespace {

// Skin for a figure's head and hands; trousers a shade darker than the coat.
constexpr glm::vec3 kSkin{0.93f, 0.76f, 0.62f};

// Alpha is left alone, so a see-through coat gives equally see-through trousers.
glm::vec4 shade(glm::vec4 c, float k) {
    return {glm::vec3(c) * k, c.a};
}

// A limb hanging from `pivot`, swung forward (towards +z) by `angle`.
glm::mat4 limb(const glm::mat4& at, glm::vec3 pivot, float angle, glm::vec3 size) {
    // The steps apply to the box from last to first: it is sized, lowered by half its length so
    // its top sits at the pivot, turned, then moved into place. Turning before lowering would
    // swing it about its middle.
    glm::mat4 m = glm::translate(at, pivot);
    m = glm::rotate(m, -angle, {1, 0, 0});
    m = glm::translate(m, {0, -size.y / 2, 0});
    return glm::scale(m, size);
}

std::vector<PrimitivePart> figureParts(const glm::mat4& centre, glm::vec3 size, glm::vec4 coat,
                                       const MotionMemory::Pose& pose) {
    const float w = size.x, h = size.y, d = size.z;
    const glm::mat4 feet = glm::translate(centre, {0, -h / 2, 0});
    // At full swing the limbs reach 0.55 radians either way; a pose with swing 0 leaves them
    // hanging straight whatever the stride.
    const float swing = 0.55f * pose.swing * std::sin(pose.stride);
    const glm::vec4 skin(kSkin, coat.a), trousers = shade(coat, 0.55f);
    const glm::vec3 leg{0.3f * w, 0.47f * h, 0.55f * d}, arm{0.18f * w, 0.36f * h, 0.32f * d};
    std::vector<PrimitivePart> parts;
    for (float side : {-1.0f, 1.0f}) {
        // A leg and the arm on the other side swing together.
        parts.push_back({UnitMesh::Box,
                         limb(feet, {side * 0.2f * w, 0.47f * h, 0}, side * swing, leg), trousers});
        parts.push_back({UnitMesh::Box,
                         limb(feet, {side * 0.46f * w, 0.79f * h, 0}, -side * swing, arm), coat});
        // Only holds the hand's place, third of its side's three parts, with a box of no size; the
        // loop below replaces its matrix.
        parts.push_back({UnitMesh::Box,
                         limb(feet, {side * 0.46f * w, 0.43f * h + 0.0f, 0}, 0, glm::vec3(0)),
                         skin});
    }
    // Hands: small blocks at the ends of the arms, swinging with them.
    for (int i = 0; i < 2; ++i) {
        const float side = i == 0 ? -1.0f : 1.0f;
        glm::mat4 m = glm::translate(feet, {side * 0.46f * w, 0.79f * h, 0});
        // The arm was given -side * swing and limb negates its angle, so the plain side * swing
        // here turns the hand the same way. Change one and the hand leaves the arm.
        m = glm::rotate(m, side * swing, {1, 0, 0});
        m = glm::translate(m, {0, -0.39f * h, 0});
        parts[static_cast<std::size_t>(i * 3 + 2)].local =
            glm::scale(m, {0.16f * w, 0.07f * h, 0.3f * d});
    }
    parts.push_back(
        {UnitMesh::Box,
         glm::scale(glm::translate(feet, {0, 0.625f * h, 0}), {0.74f * w, 0.33f * h, 0.7f * d}),
         coat});
    // The smaller of the two limits wins, so a broad figure does not get a broad head: 0.6 wide
    // and 1.8 high gives min(0.372, 0.306) = 0.306.
    const float head = std::min(0.62f * w, 0.17f * h);
    parts.push_back({UnitMesh::Sphere,
                     glm::scale(glm::translate(feet, {0, 0.895f * h, 0}), {head, 0.19f * h, head}),
                     skin});
    return parts;
}

std::vector<PrimitivePart> wheelParts(const glm::mat4& centre, glm::vec3 size, glm::vec4 tyre,
                                      float roll) {
    std::vector<PrimitivePart> parts{{UnitMesh::Cylinder, glm::scale(centre, size), tyre}};
    // Two spokes across the faces, standing a little proud of them, show the turn.
    const glm::vec4 hub(glm::vec3(tyre) * 0.3f + glm::vec3(0.55f), tyre.a);
    for (float quarter : {0.0f, 1.0f}) {
        const glm::mat4 m =
            glm::rotate(centre, roll + quarter * static_cast<float>(M_PI) / 2, {0, 1, 0});
        // The factor 1.06 lets the spokes stand out by 3% of the wheel's thickness on either face;
        // flush with the faces they would flicker against them.
        parts.push_back(
            {UnitMesh::Box, glm::scale(m, {size.x * 0.82f, size.y * 1.06f, size.z * 0.16f}), hub});
    }
    return parts;
}

}  // namespace

std::vector<PrimitivePart> primitiveParts(const MeshPrimitive& p, glm::vec4 material,
                                          const MotionMemory::Pose& pose) {
    const glm::mat4 at = glm::translate(glm::mat4(1), p.center);
    switch (p.shape) {
        case MeshShape::Sphere:
            return {{UnitMesh::Sphere, glm::scale(at, p.size), material}};
        case MeshShape::Cylinder:
            return {{UnitMesh::Cylinder, glm::scale(at, p.size), material}};
        case MeshShape::Plane:
            // The plane's own height is ignored: a size.y of zero would give a matrix without an
            // inverse.
            return {{UnitMesh::Plane, glm::scale(at, {p.size.x, 1, p.size.z}), material}};
        case MeshShape::Figure:
            return figureParts(at, p.size, material, pose);
        case MeshShape::Wheel:
            return wheelParts(at, p.size, material, pose.roll);
        case MeshShape::Capsule: {
            // Caps as wide as the body; a capsule shorter than it is wide is a sphere.
            const float width = p.size.x;
            // A capsule of width 1 and height 2 gets a body of 1 with caps centred at 0.5 above
            // and below. At height 0.5 the body is 0 and both caps fall on the same spot.
            const float body = std::max(0.0f, p.size.y - width);
            const glm::vec3 cap{width, width, p.size.z};
            return {
                {UnitMesh::Cylinder, glm::scale(at, {width, body, p.size.z}), material},
                {UnitMesh::Sphere, glm::scale(glm::translate(at, {0, body / 2, 0}), cap), material},
                {UnitMesh::Sphere, glm::scale(glm::translate(at, {0, -body / 2, 0}), cap),
                 material}};
        }
        default:
            return {{UnitMesh::Box, glm::scale(at, p.size), material}};
    }
}

MotionMemory::Pose MotionMemory::update(uint64_t key, const glm::mat4& at,
                                        const MeshPrimitive& primitive, double time) {
    const glm::vec3 position(at[3]);
    auto [it, added] = states_.try_emplace(key);
    State& s = it->second;
    s.seen = true;
    // A first sighting, or a clock that has gone back, starts from a fresh pose, since there is no
    // earlier place to measure a step from.
    if (added || time < s.time) {
        s = State{position, time, {}, true};
        return s.pose;
    }
    const double dt = time - s.time;
    if (dt <= 0) return s.pose;  // paused, or the same frame again
    const glm::vec3 moved = position - s.position;
    // Stored before the jump test, so after a jump the next step is measured from the new place.
    s.position = position;
    s.time = time;
    // A jump (a teleport, a level's start) is not a step.
    if (glm::length(moved) > 4) return s.pose;
    if (primitive.shape == MeshShape::Figure) {
        const float height = std::max(0.3f, primitive.size.y * glm::length(glm::vec3(at[1])));
        const float walked = glm::length(glm::vec2(moved.x, moved.z));
        // One full cycle of the legs takes 0.75 of the scaled height: a figure 2 high completes it
        // in 1.5 units walked. Height changes are not counted, and the wrap keeps the angle small
        // enough to stay precise.
        s.pose.stride =
            std::fmod(s.pose.stride + walked / (0.75f * height) * 2 * static_cast<float>(M_PI),
                      2 * static_cast<float>(M_PI));
        const float speed = walked / static_cast<float>(dt);
        const float wanted = std::clamp(speed / 2.5f, 0.0f, 1.0f);
        // Eases towards the wanted swing, so limbs settle gradually when the figure stops. A step
        // of 0.025 s closes a fifth of the gap; the cap at 1 stops long steps from overshooting.
        s.pose.swing += (wanted - s.pose.swing) * std::min(1.0f, static_cast<float>(dt) * 8);
    } else if (primitive.shape == MeshShape::Wheel) {
        // Rolling without slipping: the turn about the axle is the distance
        // moved across it over the radius.
        const glm::vec3 axle = glm::normalize(glm::vec3(at[1]) + glm::vec3(0, 1e-9f, 0));
        const float radius =
            std::max(0.05f, 0.5f * primitive.size.x * glm::length(glm::vec3(at[0])));
        // With the axle along +x and radius 0.5, moving 1 along +z adds 2 radians; moving back
        // takes them off again, and moving along the axle adds nothing.
        s.pose.roll =
            std::fmod(s.pose.roll + glm::dot(glm::cross(glm::vec3(0, 1, 0), moved), axle) / radius,
                      2 * static_cast<float>(M_PI));
    }
    return s.pose;
}

// Drops the states that update has not touched since the last sweep and clears the mark on the
// rest. A renderer that goes unvisited for a frame therefore starts over with a fresh pose.
void MotionMemory::sweep() {
    for (auto it = states_.begin(); it != states_.end();)
        if (!it->second.seen) {
            it = states_.erase(it);
        } else {
            it->second.seen = false;
            ++it;
        }
}

// Flipping z makes the matrix mirror, so triangles change their winding on screen; face culling
// has to allow for that.
glm::mat4 WorldView::viewMatrix() const {
    // The world's cameras look along their +z; OpenGL's along -z.
    return glm::scale(glm::mat4(1), {1, 1, -1}) * glm::inverse(cameraToWorld);
}

// The field of view is the vertical one, in degrees; aspect is width over height and must not be
// zero.
glm::mat4 WorldView::projection(float aspect) const {
    return glm::perspective(glm::radians(fieldOfView), aspect, nearClip, farClip);
}

WorldView viewWorld(const World& constWorld, MotionMemory* motion) {
    // Every call below only reads; the world's search functions are not const.
    World& world = const_cast<World&>(constWorld);
    WorldView v;
    if (const RenderSettings* settings = world.findService<RenderSettings>()) {
        if (settings->skybox()) v.sky = settings->skybox()->color;
        v.ambient = glm::vec3(settings->ambient());
    }
    if (const Camera* cam = Camera::current(world)) {
        v.hasCamera = true;
        v.cameraKey = keyOf(*cam, 0);
        v.cameraToWorld = unscaled(cam->object().transform());
        v.fieldOfView = cam->fieldOfView();
        v.nearClip = cam->nearClip();
        v.farClip = cam->farClip();
    }
    bool lit = false;
    world.visit([&](Object& o) {
        if (!o.activeInHierarchy()) return true;
        // The first enabled light met in the visit lights the whole view; later ones are ignored.
        if (!lit)
            for (const Light* l : o.getComponents<Light>())
                if (l->enabled()) {
                    // A directional light shines along its forward axis.
                    v.toLight = -glm::normalize(o.transform().forward());
                    v.lightColor = glm::vec3(l->color()) * l->intensity();
                    lit = true;
                    break;
                }
        for (const Renderer* r : o.getComponents<Renderer>()) {
            if (!r->enabled()) continue;
            const glm::mat4 model = o.transform().localToWorld();
            // A renderer without a material shows in magenta, so it stands out.
            const glm::vec4 color = r->material() ? r->material()->color : glm::vec4(1, 0, 1, 1);
            const MeshPrimitive primitive = r->primitive();
            MotionMemory::Pose pose;
            if (motion &&
                (primitive.shape == MeshShape::Figure || primitive.shape == MeshShape::Wheel))
                pose = motion->update(keyOf(*r, 0), model, primitive, world.time().gameTime);
            // Parts are numbered in the order primitiveParts returns them, so that order must stay
            // the same from frame to frame for interpolate to pair them rightly.
            int part = 0;
            for (const PrimitivePart& p : primitiveParts(primitive, color, pose))
                v.items.push_back({p.mesh, model * p.local, p.color, keyOf(*r, part++)});
        }
        return true;
    });
    // Has to follow the visit, once update has marked the figures and wheels still shown.
    if (motion) motion->sweep();
    if (!lit) {
        v.toLight = glm::normalize(glm::vec3(0.3f, 1.0f, 0.2f));
        v.lightColor = glm::vec3(0.8f);
    }
    return v;
}

WorldView interpolate(const WorldView& from, const WorldView& to, float t) {
    WorldView out = to;
    // When the current camera changes, the view cuts to the new one instead of gliding across.
    if (from.hasCamera && to.hasCamera && from.cameraKey == to.cameraKey)
        out.cameraToWorld = from.cameraToWorld + (to.cameraToWorld - from.cameraToWorld) * t;
    // The map points into from.items, which stays unchanged while it is in use.
    std::unordered_map<uint64_t, const DrawItem*> before;
    before.reserve(from.items.size());
    for (const DrawItem& d : from.items) before.emplace(d.key, &d);
    // An item only in `to` appears at its final place and one only in `from` is dropped. Colours
    // come from `to`; an item going from x = 1 to x = 2 stands at 1.25 for t = 0.25.
    for (DrawItem& d : out.items)
        if (auto it = before.find(d.key); it != before.end())
            d.model = it->second->model + (d.model - it->second->model) * t;
    return out;
}

// The screen's height must not be zero. Pixels count from the top left, so on 800 by 600 the
// view's centre gives (400, 300). A point behind the camera still gets a pixel, but a mirrored
// one, so check inFront first.
ScreenPoint projectToScreen(const WorldView& view, glm::vec3 world, glm::ivec2 screen) {
    const glm::vec4 clip =
        view.projection(static_cast<float>(screen.x) / static_cast<float>(screen.y)) *
        view.viewMatrix() * glm::vec4(world, 1);
    ScreenPoint p;
    p.inFront = clip.w > 0;
    if (clip.w == 0) return p;
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    p.pixel = {(ndc.x * 0.5f + 0.5f) * screen.x, (0.5f - ndc.y * 0.5f) * screen.y};
    return p;
}

}  // namespace engine::window
