#pragma once
// The game's own small camera components: a follow camera eased toward its
// target in every physics step, a short shake of an object, a billboard that
// faces the way the main camera looks, and a plain marker.
#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Object;
}

namespace game {

// Covers a fraction of the way to target + offset in every physics step;
// the rotation is left as the scene set it.
class SmoothFollowCamera : public engine::Component {
public:
    engine::Ref<engine::Object> target;
    float smoothSpeed = 0.125f;  // clamped to 0..1: 1 snaps, 0 freezes
    glm::vec3 offset{0};         // world space

    void start() override;
    void fixedUpdate() override;
};

// Shakes `mobile` once, from the component's first frame for `shakeTime`
// seconds of game time, then puts it back exactly where it was.
class CameraShake : public engine::Component {
public:
    engine::Ref<engine::Object> mobile;
    float shakeMagnetude = 0.05f;  // largest step along x and along y
    float shakeTime = 0.5f;
    glm::vec3 cameraInitialPosition{0};

    void start() override;

private:
    friend void registerCameraTypes();
    // Run only as calls scheduled by these names.
    void StartCameraShaking();
    void StopCameraShaking();
};

// Keeps its object turned the way the main camera found on its first frame
// looks.
class h004_findCam : public engine::Component {
public:
    engine::Ref<engine::Object> Target;

    void start() override;
    void update() override;
};

// A marker some cameras carry; it does nothing.
class MainCamOff : public engine::Component {};

void registerCameraTypes();

}  // namespace game
