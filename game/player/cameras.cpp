#include "game/player/cameras.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/render/render.h"

namespace game {

namespace {

constexpr float kShakeStepSeconds = 0.005f;

// Uniform in [0, 1) from the run's seeded numbers: 53 bits give the same
// value on every standard library, unlike std::uniform_real_distribution.
float unitRandom(engine::World& world) {
    return static_cast<float>(static_cast<double>(world.random()() >> 11) * 0x1.0p-53);
}

}  // namespace

// ---- SmoothFollowCamera --------------------------------------------------------------

void SmoothFollowCamera::start() {
    if (!target)
        world().log().errorf("{}: \"target\" is no object; the camera stays where it is",
                             describe());
}

void SmoothFollowCamera::fixedUpdate() {
    engine::Object* followed = target.get();
    if (!followed) return;
    const glm::vec3 desired = followed->transform().position() + offset;
    engine::Transform& me = object().transform();
    // NaN counts as 0: the camera holds rather than vanishing.
    const float t = std::isnan(smoothSpeed) ? 0.0f : std::clamp(smoothSpeed, 0.0f, 1.0f);
    if (t <= 0) return;
    // Set outright at 1: current + (desired - current) can miss by a rounding.
    me.setPosition(t >= 1 ? desired : me.position() + (desired - me.position()) * t);
}

// ---- CameraShake ---------------------------------------------------------------------

void CameraShake::start() {
    cameraInitialPosition = mobile->transform().position();
    invokeRepeating("StartCameraShaking", 0, kShakeStepSeconds);
    invoke("StopCameraShaking", shakeTime);
}

void CameraShake::StartCameraShaking() {
    const float m = shakeMagnetude;
    const float u = unitRandom(world());
    const float w = unitRandom(world());
    // A random walk: each step starts where the last one left the object.
    engine::Transform& moved = mobile->transform();
    moved.setPosition(moved.position() + glm::vec3(u * m * 2 - m, w * m * 2 - m, 0));
}

void CameraShake::StopCameraShaking() {
    cancelInvoke("StartCameraShaking");
    mobile->transform().setPosition(cameraInitialPosition);
}

// ---- h004_findCam --------------------------------------------------------------------

void h004_findCam::start() {
    engine::Camera* main = engine::Camera::main(world());
    Target = main ? &main->object() : nullptr;
    if (!Target)
        world().log().errorf(
            "{}: no main camera (an active camera tagged \"MainCamera\"); the object keeps its "
            "turn",
            describe());
}

void h004_findCam::update() {
    engine::Object* camera = Target.get();
    if (!camera) return;
    // Looking along the camera's forward with the camera's up is the
    // camera's own world rotation.
    object().transform().setRotation(camera->transform().rotation());
}

void registerCameraTypes() {
    engine::Registry& r = engine::Registry::get();
    r.add<SmoothFollowCamera>("SmoothFollowCamera")
        .field("target", &SmoothFollowCamera::target)
        .field("smoothSpeed", &SmoothFollowCamera::smoothSpeed)
        .field("offset", &SmoothFollowCamera::offset);
    r.add<CameraShake>("CameraShake")
        .field("mobile", &CameraShake::mobile)
        .field("shakeMagnetude", &CameraShake::shakeMagnetude)
        .field("shakeTime", &CameraShake::shakeTime)
        .state("cameraInitialPosition", &CameraShake::cameraInitialPosition)
        .op("StartCameraShaking", &CameraShake::StartCameraShaking)
        .op("StopCameraShaking", &CameraShake::StopCameraShaking);
    r.add<h004_findCam>("h004_findCam").state("Target", &h004_findCam::Target);
    r.add<MainCamOff>("MainCamOff");
}

}  // namespace game
