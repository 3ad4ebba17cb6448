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
    const glm::vec3 focus = to.position();
    const glm::vec3 wanted = to.rotation() * offset;
    const float dt = world().time().deltaTime;
    const float k = smoothing > 0 ? 1.0f - std::exp(-smoothing * dt) : 1.0f;
    // When the target turns about, the straight way to the new place behind
    // it runs over its head (or through it), and the view looks down on it
    // from up close for a second: the camera keeps at least two thirds of
    // its distance on the ground, stepping round the target instead. It
    // does not swing all the way round at full distance, which in a room
    // would take it through the walls.
    const glm::vec3 now = self.position() - focus;
    glm::vec3 next = lerp(now, wanted, k);
    const float least = (2.0f / 3.0f) * glm::length(glm::vec2(wanted.x, wanted.z));
    const glm::vec2 flat(next.x, next.z);
    if (k < 1 && least > 0 && glm::length(flat) < least) {
        // Straight over the top: out on the side it was already swinging to.
        const glm::vec2 away = glm::length(flat) > 1e-3f
                                   ? glm::normalize(flat)
                                   : glm::normalize(glm::vec2(wanted.x, wanted.z));
        next.x = away.x * least;
        next.z = away.y * least;
    }
    self.setPosition(focus + next);
    if (glm::length(next) > 1e-5f) self.lookAt(focus);
}

}  // namespace engine
