/*
 * Reads materials from JSON, holds the changeable look of renderers, lights and the sky, and
 * answers which primitive stands for an object and which camera applies; nothing is drawn here.
 * The material, light colour and skybox setters store their value first and then emit a trace
 * event. SceneSettings hands its loaded values to the world's shared RenderSettings when it wakes.
 * The registration at the end ties content names to members, and has to run before content using
 * those names can be loaded.
 */
#include "engine/render/render.h"

#include <fmt/format.h>

#include <filesystem>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"

namespace engine {

namespace {
// A null material becomes JSON null, so the trace event keeps its key when a material is cleared.
nlohmann::ordered_json materialName(const std::shared_ptr<const Material>& m) {
    return m ? nlohmann::ordered_json(m->name) : nlohmann::ordered_json();
}
}  // namespace

// Goes through all keys before giving up, so one load reports each problem it finds, and returns
// null if there was at least one. Both keys are optional: an empty object is accepted and keeps
// the default colour.
std::shared_ptr<const Material> Material::load(const nlohmann::json& j, LoadContext& ctx) {
    if (!j.is_object()) {
        ctx.error("expected a material object {\"name\", \"color\"}, found " + describeJson(j));
        return nullptr;
    }
    auto m = std::make_shared<Material>();
    bool ok = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "name") {
            if (!it->is_string() || it->get<std::string>().empty()) {
                ctx.error("name: expected a non-empty string, found " + describeJson(*it));
                ok = false;
            } else {
                m->name = it->get<std::string>();
            }
        } else if (it.key() == "color") {
            // The field reader already says what a colour must look like.
            struct Prefixed : LoadContext {
                LoadContext& outer;
                // Set by error() and read after the colour is loaded; without it a bad colour
                // would be reported, yet the material still returned as valid.
                bool failed = false;
                explicit Prefixed(LoadContext& o) : outer(o) {}
                void error(std::string message) override {
                    failed = true;
                    outer.error("color: " + message);
                }
                void deferObject(const std::string& p, std::function<void(Object*)> a) override {
                    outer.deferObject(p, std::move(a));
                }
                std::shared_ptr<const void> asset(std::type_index t,
                                                  const nlohmann::json& v) override {
                    return outer.asset(t, v);
                }
                Object& self() override { return outer.self(); }
                std::string assetFile() const override { return outer.assetFile(); }
            } colorCtx(ctx);
            FieldTraits<glm::vec4>::load(m->color, *it, colorCtx);
            ok = ok && !colorCtx.failed;
        } else {
            // An unknown key fails the whole material, so a misspelt "colour" is reported instead
            // of silently leaving the default colour.
            ctx.error(
                fmt::format("unknown key \"{}\" in a material (expected name, color)", it.key()));
            ok = false;
        }
    }
    if (!ok) return nullptr;
    // An explicit empty name was rejected above, so the key was absent here: a file "red.json"
    // gives the name "red".
    if (m->name.empty()) m->name = std::filesystem::path(ctx.assetFile()).stem().string();
    return m;
}

void Renderer::setMaterial(std::shared_ptr<const Material> m) {
    material_ = std::move(m);
    world().trace().emit("material",
                         {{"path", object().path()}, {"material", materialName(material_)}});
}

void Light::setColor(glm::vec4 c) {
    color_ = c;
    world().trace().emit("light", {{"path", object().path()}, {"color", {c.r, c.g, c.b, c.a}}});
}

// The first collider whose shape is not None supplies the fallback shape and size, and later ones
// are ignored. With no such collider the fallback is a box of size 1.
MeshPrimitive Renderer::primitive() const {
    MeshPrimitive p;
    p.center = meshCenter_;
    glm::vec3 fromCollider{1};
    MeshShape colliderShape = MeshShape::Box;
    for (const Collider* c : object().getComponents<Collider>()) {
        const ColliderShape s = c->shape();
        if (s.kind == ColliderShape::Kind::None) continue;
        switch (s.kind) {
            case ColliderShape::Kind::Box:
                colliderShape = MeshShape::Box;
                fromCollider = s.size;
                break;
            case ColliderShape::Kind::Sphere:
                colliderShape = MeshShape::Sphere;
                fromCollider = glm::vec3(2 * s.radius);
                break;
            // Any remaining kind is measured as a capsule whose height is its full extent in y:
            // radius 0.5 and height 2 give (1, 2, 1).
            default:
                colliderShape = MeshShape::Capsule;
                fromCollider = {2 * s.radius, s.height, 2 * s.radius};
                break;
        }
        // A zero mesh centre counts as unset, and the collider's centre replaces it only while the
        // mesh is Auto.
        if (mesh_ == MeshShape::Auto && meshCenter_ == glm::vec3(0)) p.center = c->center;
        break;
    }
    p.shape = mesh_ == MeshShape::Auto ? colliderShape : mesh_;
    // Zero means unset for each axis separately: meshSize (0, 2, 0) over a sphere of radius 0.5
    // gives (1, 2, 1).
    for (int i = 0; i < 3; ++i) p.size[i] = meshSize_[i] != 0 ? meshSize_[i] : fromCollider[i];
    return p;
}

// The highest depth wins among enabled cameras on active objects. Because of >=, the one visited
// last wins a tie. Null if there is none.
Camera* Camera::current(World& world) {
    Camera* found = nullptr;
    world.visit([&](Object& o) {
        if (!o.activeInHierarchy()) return true;
        for (Camera* c : o.getComponents<Camera>())
            if (c->enabled() && (!found || c->depth() >= found->depth())) found = c;
        return true;
    });
    return found;
}

// Unlike current(), depth plays no part here: the object's tag decides. Null when no tagged,
// active object has an enabled camera.
Camera* Camera::main(World& world) {
    Camera* found = nullptr;
    world.visit([&](Object& o) {
        if (!o.activeInHierarchy() || !o.compareTag("MainCamera")) return true;
        for (Camera* c : o.getComponents<Camera>())
            if (c->enabled()) {
                found = c;
                return false;
            }
        return true;
    });
    return found;
}

void RenderSettings::setSkybox(std::shared_ptr<const Material> m) {
    skybox_ = std::move(m);
    world_.trace().emit("skybox", {{"material", materialName(skybox_)}});
}

// Both values are passed on even when unset, so a null skybox replaces the one set before.
void SceneSettings::awake() {
    RenderSettings& settings = world().service<RenderSettings>();
    settings.setAmbient(ambient_);
    settings.setSkybox(skybox_);
}

// Fields are bound to the data members themselves, not to setMaterial or setColor, so the trace
// events those emit do not come from binding.
void registerRenderTypes() {
    Registry& r = Registry::get();
    r.addAsset<Material>("material", &Material::load);
    // Names are listed without values, so their order must follow the enumerators of MeshShape.
    r.addEnum<MeshShape>(
        "MeshShape", {"auto", "box", "sphere", "capsule", "cylinder", "plane", "figure", "wheel"});
    r.add<Renderer>("Renderer")
        .field("material", &Renderer::material_)
        .field("mesh", &Renderer::mesh_)
        .field("meshSize", &Renderer::meshSize_)
        .field("meshCenter", &Renderer::meshCenter_);
    r.add<Light>("Light")
        .field("color", &Light::color_)
        .field("intensity", &Light::intensity_)
        .op("SetIntensity", &Light::setIntensity);
    r.add<Camera>("Camera")
        .field("fieldOfView", &Camera::fieldOfView_)
        .field("depth", &Camera::depth_)
        .field("nearClip", &Camera::nearClip_)
        .field("farClip", &Camera::farClip_);
    r.add<SceneSettings>("SceneSettings")
        .field("skybox", &SceneSettings::skybox_)
        .field("ambient", &SceneSettings::ambient_);
}

}  // namespace engine
