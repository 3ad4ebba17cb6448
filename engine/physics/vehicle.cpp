#include "engine/physics/vehicle.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

namespace engine {

// ---- Vehicle -------------------------------------------------------------------

void Vehicle::setThrottle(float t) {
    throttle_ = std::clamp(t, -1.0f, 1.0f);
}
void Vehicle::setSteer(float s) {
    steer_ = std::clamp(s, -1.0f, 1.0f);
}
void Vehicle::setBrake(float b) {
    brake_ = std::clamp(b, 0.0f, 1.0f);
}

float Vehicle::speed() const {
    const Rigidbody* rb = getComponent<Rigidbody>();
    if (!rb) return 0;
    return glm::dot(rb->velocity(), object().transform().forward());
}

float Vehicle::engineForce() const {
    if (!playerControl()) return 0;
    float t = stickActive_ ? stickThrottle_ : throttle_;
    return t * maxEngineForce;
}

float Vehicle::brakeForce() const {
    if (!playerControl()) return maxBrakeForce;
    return (stickActive_ ? 0.0f : brake_) * maxBrakeForce;
}

float Vehicle::steerRadians() const {
    if (!playerControl()) return 0;
    float s = stickActive_ ? stickSteer_ : steer_;
    return s * glm::radians(maxSteer);
}

void Vehicle::fixedUpdate() {
    // The stick is read once per physics step, just before the wheels get it.
    glm::vec2 stick = world().input().stick();
    stickActive_ = playerControl() && glm::length(stick) > 1e-3f;
    stickThrottle_ = std::clamp(stick.y, -1.0f, 1.0f);
    stickSteer_ = std::clamp(stick.x, -1.0f, 1.0f);
}

void Vehicle::onEnable() {
    world().service<PhysicsWorld>().add(*this);
    registered_ = true;
}

void Vehicle::onDisable() {
    if (registered_) world().service<PhysicsWorld>().remove(*this);
    registered_ = false;
}

void Vehicle::onDestroy() {
    onDisable();
}

// ---- CharacterWalker -----------------------------------------------------------

void CharacterWalker::awake() {
    if (Rigidbody* rb = getComponent<Rigidbody>()) rb->freezeRotation = true;
}

bool CharacterWalker::controlsShown() const {
    if (controls.handle().isNull()) return true;
    const Object* c = controls.get();
    if (!c || !c->activeInHierarchy()) return false;
    for (const auto& component : c->components())
        if (!component->enabled()) return false;
    return true;
}

void CharacterWalker::fixedUpdate() {
    Rigidbody* rb = getComponent<Rigidbody>();
    if (!rb || !rb->isActiveAndEnabled() || rb->isKinematic()) return;
    const Collider* body = getComponent<CapsuleCollider>();
    if (!body || !body->isActiveAndEnabled()) return;
    glm::vec2 stick = controlsShown() ? world().input().stick() : glm::vec2(0);
    if (glm::length(stick) > 1) stick = glm::normalize(stick);
    glm::vec3 move(stick.x * speed, 0, stick.y * speed);
    glm::vec3 v = rb->velocity();
    rb->setVelocity({move.x, v.y, move.z});
    if (glm::length(stick) > 1e-3f) {
        float yaw = std::atan2(move.x, move.z);
        object().transform().setRotation(glm::angleAxis(yaw, glm::vec3(0, 1, 0)));
    }
}

void CharacterWalker::onDisable() {
    // A walker switched off leaves the body standing, not sliding.
    Rigidbody* rb = getComponent<Rigidbody>();
    if (rb && !rb->isKinematic()) {
        glm::vec3 v = rb->velocity();
        rb->setVelocity({0, v.y, 0});
    }
}

// ---- FollowCamera --------------------------------------------------------------

void FollowCamera::lateUpdate() {
    Object* t = target.get();
    if (!t) return;
    Transform& self = object().transform();
    const Transform& to = t->transform();
    glm::vec3 focus = to.position();
    glm::vec3 wanted = focus + to.rotation() * offset;
    float dt = world().time().deltaTime;
    float k = smoothing > 0 ? 1.0f - std::exp(-smoothing * dt) : 1.0f;
    self.setPosition(lerp(self.position(), wanted, k));
    if (glm::length(focus - self.position()) > 1e-5f) self.lookAt(focus);
}

}  // namespace engine
