#include "engine/window/world_view.h"

#include <glm/gtc/matrix_transform.hpp>
#include <unordered_map>

#include "engine/core/object.h"
#include "engine/core/world.h"

namespace engine::window {

namespace {

uint64_t keyOf(const Component& r, int part) {
    const Handle h = r.handle();
    return (static_cast<uint64_t>(h.index) << 34) ^ (static_cast<uint64_t>(h.generation) << 2) ^
           static_cast<uint64_t>(part);
}

glm::mat4 unscaled(const Transform& t) {
    return glm::translate(glm::mat4(1), t.position()) * glm::mat4_cast(t.rotation());
}

}  // namespace

std::vector<std::pair<UnitMesh, glm::mat4>> primitiveParts(const MeshPrimitive& p) {
    const glm::mat4 at = glm::translate(glm::mat4(1), p.center);
    switch (p.shape) {
        case MeshShape::Sphere:
            return {{UnitMesh::Sphere, glm::scale(at, p.size)}};
        case MeshShape::Cylinder:
            return {{UnitMesh::Cylinder, glm::scale(at, p.size)}};
        case MeshShape::Plane:
            return {{UnitMesh::Plane, glm::scale(at, {p.size.x, 1, p.size.z})}};
        case MeshShape::Capsule: {
            // Caps as wide as the body; a capsule shorter than it is wide is a sphere.
            const float width = p.size.x;
            const float body = std::max(0.0f, p.size.y - width);
            const glm::vec3 cap{width, width, p.size.z};
            return {{UnitMesh::Cylinder, glm::scale(at, {width, body, p.size.z})},
                    {UnitMesh::Sphere, glm::scale(glm::translate(at, {0, body / 2, 0}), cap)},
                    {UnitMesh::Sphere, glm::scale(glm::translate(at, {0, -body / 2, 0}), cap)}};
        }
        default:
            return {{UnitMesh::Box, glm::scale(at, p.size)}};
    }
}

glm::mat4 WorldView::viewMatrix() const {
    // The world's cameras look along their +z; OpenGL's along -z.
    return glm::scale(glm::mat4(1), {1, 1, -1}) * glm::inverse(cameraToWorld);
}

glm::mat4 WorldView::projection(float aspect) const {
    return glm::perspective(glm::radians(fieldOfView), aspect, nearClip, farClip);
}

WorldView viewWorld(const World& constWorld) {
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
            const glm::vec4 color = r->material() ? r->material()->color : glm::vec4(1, 0, 1, 1);
            int part = 0;
            for (const auto& [mesh, local] : primitiveParts(r->primitive()))
                v.items.push_back({mesh, model * local, color, keyOf(*r, part++)});
        }
        return true;
    });
    if (!lit) {
        v.toLight = glm::normalize(glm::vec3(0.3f, 1.0f, 0.2f));
        v.lightColor = glm::vec3(0.8f);
    }
    return v;
}

WorldView interpolate(const WorldView& from, const WorldView& to, float t) {
    WorldView out = to;
    if (from.hasCamera && to.hasCamera && from.cameraKey == to.cameraKey)
        out.cameraToWorld = from.cameraToWorld + (to.cameraToWorld - from.cameraToWorld) * t;
    std::unordered_map<uint64_t, const DrawItem*> before;
    before.reserve(from.items.size());
    for (const DrawItem& d : from.items) before.emplace(d.key, &d);
    for (DrawItem& d : out.items)
        if (auto it = before.find(d.key); it != before.end())
            d.model = it->second->model + (d.model - it->second->model) * t;
    return out;
}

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
