#pragma once
// What the scene would look like: materials on renderers, lights, cameras
// and the sky. Nothing is drawn headless; visible changes are traced.
#include <glm/glm.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/component.h"

namespace engine {

class LoadContext;
class World;

void registerRenderTypes();

struct Material {
    std::string name;  // the file stem unless the file names it
    glm::vec4 color{1.0f};
    static std::shared_ptr<const Material> load(const nlohmann::json& j, LoadContext& ctx);
};

// The primitive a renderer draws. Auto takes the shape and size of a collider
// on the same object (a unit box when there is none). A figure is a person
// (head, body, arms and legs in its size, feet at the bottom) who swings
// arms and legs while walking; a wheel is a cylinder with spokes that turns
// as it rolls. Both move only in the drawing: the world never sees them.
enum class MeshShape { Auto, Box, Sphere, Capsule, Cylinder, Plane, Figure, Wheel };

// A primitive in its object's local space: centred on `center`, `size` the
// full extent along each axis (a sphere's diameter; a capsule or cylinder is
// size.x wide and size.y tall along local y; a plane lies flat, size.x by
// size.z; a figure stands size.y tall facing +z; a wheel is a cylinder).
struct MeshPrimitive {
    MeshShape shape = MeshShape::Box;
    glm::vec3 size{1};
    glm::vec3 center{0};
};

class Renderer : public Component {
public:
    const std::shared_ptr<const Material>& material() const { return material_; }
    void setMaterial(std::shared_ptr<const Material> m);
    MeshShape mesh() const { return mesh_; }
    void setMesh(MeshShape m) { mesh_ = m; }
    // Zero on an axis: from the collider (Auto), else 1.
    glm::vec3 meshSize() const { return meshSize_; }
    void setMeshSize(glm::vec3 s) { meshSize_ = s; }
    // What is drawn: the mesh fields, filled in from the object's collider.
    MeshPrimitive primitive() const;

private:
    friend void registerRenderTypes();
    std::shared_ptr<const Material> material_;
    MeshShape mesh_ = MeshShape::Auto;
    glm::vec3 meshSize_{0};
    glm::vec3 meshCenter_{0};
};

class Light : public Component {
public:
    glm::vec4 color() const { return color_; }
    void setColor(glm::vec4 c);
    float intensity() const { return intensity_; }
    void setIntensity(float i) { intensity_ = i; }

private:
    friend void registerRenderTypes();
    glm::vec4 color_{1.0f};
    float intensity_ = 1;
};

class Camera : public Component {
public:
    float fieldOfView() const { return fieldOfView_; }
    void setFieldOfView(float f) { fieldOfView_ = f; }
    int depth() const { return depth_; }
    void setDepth(int d) { depth_ = d; }
    float nearClip() const { return nearClip_; }
    float farClip() const { return farClip_; }
    // The first active, enabled camera on an object tagged "MainCamera", in
    // scene order; null when there is none.
    static Camera* main(World& world);
    // The camera the screen shows: of the enabled cameras on active objects
    // the one with the highest depth, the last in scene order on a tie
    // (a cutscene camera switched on later wins over the follow camera).
    static Camera* current(World& world);

private:
    friend void registerRenderTypes();
    float fieldOfView_ = 60;
    int depth_ = 0;
    float nearClip_ = 0.1f;
    float farClip_ = 1000.0f;
};

// The world's look that is not tied to one object.
class RenderSettings {
public:
    explicit RenderSettings(World& world) : world_(world) {}
    const std::shared_ptr<const Material>& skybox() const { return skybox_; }
    // Light that reaches every surface whatever its facing.
    glm::vec4 ambient() const { return ambient_; }
    void setAmbient(glm::vec4 c) { ambient_ = c; }
    void setSkybox(std::shared_ptr<const Material> m);

private:
    World& world_;
    std::shared_ptr<const Material> skybox_;
    glm::vec4 ambient_{0.4f, 0.4f, 0.45f, 1.0f};
};

// Lets a scene file state its sky and ambient light: applied when the object
// first wakes.
class SceneSettings : public Component {
public:
    void awake() override;

private:
    friend void registerRenderTypes();
    std::shared_ptr<const Material> skybox_;
    glm::vec4 ambient_{0.4f, 0.4f, 0.45f, 1.0f};
};

}  // namespace engine
