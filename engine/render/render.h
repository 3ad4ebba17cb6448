#pragma once
// What the scene would look like: materials on renderers, lights, cameras
// and the sky. Nothing is drawn headless; visible changes are traced.
#include <memory>
#include <string>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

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

class Renderer : public Component {
public:
    const std::shared_ptr<const Material>& material() const { return material_; }
    void setMaterial(std::shared_ptr<const Material> m);

private:
    friend void registerRenderTypes();
    std::shared_ptr<const Material> material_;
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
    // The first active, enabled camera on an object tagged "MainCamera", in
    // scene order; null when there is none.
    static Camera* main(World& world);

private:
    friend void registerRenderTypes();
    float fieldOfView_ = 60;
    int depth_ = 0;
};

// The world's look that is not tied to one object.
class RenderSettings {
public:
    explicit RenderSettings(World& world) : world_(world) {}
    const std::shared_ptr<const Material>& skybox() const { return skybox_; }
    void setSkybox(std::shared_ptr<const Material> m);

private:
    World& world_;
    std::shared_ptr<const Material> skybox_;
};

// Lets a scene file state its sky: applied when the object first wakes.
class SceneSettings : public Component {
public:
    void awake() override;

private:
    friend void registerRenderTypes();
    std::shared_ptr<const Material> skybox_;
};

}  // namespace engine
