/*
 * Carries trigger events to components and keeps colliders and rigidbodies in step with their
 * world's PhysicsWorld. Enabling a component adds it there, and disabling or destroying it removes
 * it. Rigidbody setters update the component's own fields first and then notify physics, if
 * `physics_` is set, so they also work on a body that is not registered. Trigger events go to the
 * collider's own object and then to the nearest ancestor with a Rigidbody. The last function
 * registers the component types under their string names.
 */
#include "engine/physics/collider.h"

#include <array>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/vehicle.h"

namespace engine {

namespace {

enum class Phase { Enter, Stay, Exit };

// Works in two passes: it first collects handles of the listening components, then resolves and
// calls them one at a time, so a hook that changes the component list cannot upset the iteration.
void deliver(Object& o, Collider& other, Phase phase) {
    // An object switched off (or on its way out) hears nothing, even from
    // its own collider leaving while its other components wait to be told.
    if (!o.activeInHierarchy() || o.isBeingDestroyed()) return;
    // Handles, not pointers: a hook may destroy components on the object.
    // Only types that override a trigger hook are told (the rest would run
    // Component's empty one).
    constexpr std::size_t kInline = 16;
    // The first 16 listeners need no heap allocation. With 18, index 17 is read from
    // `moreTargets[1]`.
    std::array<Handle, kInline> inlineTargets;
    std::vector<Handle> moreTargets;
    std::size_t n = 0;
    for (auto& c : o.components()) {
        if (!c->type().hooks.trigger) continue;
        if (n < kInline)
            inlineTargets[n] = c->handle();
        else
            moreTargets.push_back(c->handle());
        ++n;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Handle h = i < kInline ? inlineTargets[i] : moreTargets[i - kInline];
        auto* c = static_cast<Component*>(HandleTable::resolve(h));
        // Checked again right before each call, since an earlier hook in this loop may have
        // destroyed or disabled this component.
        if (!c || !c->isActiveAndEnabled()) continue;
        switch (phase) {
            case Phase::Enter:
                o.world().guarded(*c, "onTriggerEnter", [&] { c->onTriggerEnter(other); });
                break;
            case Phase::Stay:
                o.world().guarded(*c, "onTriggerStay", [&] { c->onTriggerStay(other); });
                break;
            case Phase::Exit:
                o.world().guarded(*c, "onTriggerExit", [&] { c->onTriggerExit(other); });
                break;
        }
    }
}

// The walk starts at the parent, as the collider's own object has already been told, and stops at
// the first Rigidbody, so bodies further up hear nothing.
void send(Collider& self, Collider& other, Phase phase) {
    Object& own = self.object();
    deliver(own, other, phase);
    // The body that owns this collider hears it too.
    for (Object* p = own.parent(); p; p = p->parent()) {
        if (p->getComponent<Rigidbody>()) {
            deliver(*p, other, phase);
            break;
        }
    }
}

// Sequences shared by every world of the process: only their order matters.
uint64_t nextSequence() {
    static uint64_t next = 0;
    // Increments before returning, so the first number handed out is 1.
    return ++next;
}

}  // namespace

// Tells only `self`'s side; `other` is just the argument its hooks receive. For both sides to
// hear, a second call with the two swapped is needed. Stay and Exit work the same way.
void sendTriggerEnter(Collider& self, Collider& other) {
    send(self, other, Phase::Enter);
}
void sendTriggerStay(Collider& self, Collider& other) {
    send(self, other, Phase::Stay);
}
void sendTriggerExit(Collider& self, Collider& other) {
    send(self, other, Phase::Exit);
}

// ---- Collider ------------------------------------------------------------------

Collider::Collider() : sequence_(nextSequence()) {}

// Null while the collider has no physics world.
Rigidbody* Collider::attachedRigidbody() const {
    return physics_ ? physics_->ownerOf(*this) : nullptr;
}

void Collider::onEnable() {
    world().service<PhysicsWorld>().add(*this);
}
void Collider::onDisable() {
    if (physics_) physics_->remove(*this);
}
// Removes here as well as in onDisable, so a collider still registered when destroyed does not
// stay in the physics world.
void Collider::onDestroy() {
    if (physics_) physics_->remove(*this);
}

// ---- Rigidbody -----------------------------------------------------------------

Rigidbody::Rigidbody() : sequence_(nextSequence()) {}

// Setting the current value again returns early and keeps the velocity; a real change drops it.
// The new flag is stored before bodyChanged, which is handed only the body.
void Rigidbody::setKinematic(bool on) {
    if (on == kinematic_) return;
    kinematic_ = on;
    velocity_ = glm::vec3(0);
    if (physics_) physics_->bodyChanged(*this);
}

// With a physics world the value comes from the simulated body; `velocity_` answers only without
// one.
glm::vec3 Rigidbody::velocity() const {
    return physics_ ? physics_->bodyVelocity(*this) : velocity_;
}

// Stores the value as well, so a velocity set without a physics world can still be read back.
void Rigidbody::setVelocity(glm::vec3 v) {
    velocity_ = v;
    if (physics_) physics_->setBodyVelocity(*this, v);
}

// Forces add up: (0, 10, 0) then (0, 5, 0) leaves (0, 15, 0) pending if nothing clears it in
// between. Impulses have their own total.
void Rigidbody::addForce(glm::vec3 force) {
    pendingForce_ += force;
    if (physics_) physics_->pushBody(*this);
}

void Rigidbody::addImpulse(glm::vec3 impulse) {
    pendingImpulse_ += impulse;
    if (physics_) physics_->pushBody(*this);
}

void Rigidbody::teleport(const glm::vec3& position) {
    // Keeps the current rotation; velocity and pending pushes are still cleared by the overload.
    teleport(position, object().transform().rotation());
}

void Rigidbody::teleport(const glm::vec3& position, const glm::quat& rotation) {
    // The transform moves before teleportBody, which receives no position of its own. Velocity and
    // pending pushes are zeroed so that motion from the old place does not carry over to the new
    // one.
    object().transform().setPositionAndRotation(position, rotation);
    velocity_ = glm::vec3(0);
    pendingForce_ = pendingImpulse_ = glm::vec3(0);
    if (physics_) physics_->teleportBody(*this);
}

void Rigidbody::onEnable() {
    world().service<PhysicsWorld>().add(*this);
}
void Rigidbody::onDisable() {
    if (physics_) physics_->remove(*this);
}
void Rigidbody::onDestroy() {
    if (physics_) physics_->remove(*this);
}

// ---- registration --------------------------------------------------------------

void registerPhysicsTypes() {
    // The strings are the registered names, separate from the C++ identifiers: renaming a member
    // leaves its registered name alone, while editing a string changes it for whoever looks it up.
    auto& r = Registry::get();
    r.add<BoxCollider>("BoxCollider")
        .field("isTrigger", &BoxCollider::isTrigger)
        .field("center", &BoxCollider::center)
        .field("size", &BoxCollider::size);
    r.add<SphereCollider>("SphereCollider")
        .field("isTrigger", &SphereCollider::isTrigger)
        .field("center", &SphereCollider::center)
        .field("radius", &SphereCollider::radius);
    r.add<CapsuleCollider>("CapsuleCollider")
        .field("isTrigger", &CapsuleCollider::isTrigger)
        .field("center", &CapsuleCollider::center)
        .field("radius", &CapsuleCollider::radius)
        .field("height", &CapsuleCollider::height);
    // "isKinematic" is bound to the member itself, not to the setter. Only the SetKinematic op
    // goes through setKinematic, with its velocity reset and notice to physics.
    r.add<Rigidbody>("Rigidbody")
        .field("isKinematic", &Rigidbody::kinematic_)
        .field("mass", &Rigidbody::mass)
        .field("freezeRotation", &Rigidbody::freezeRotation)
        .op("SetKinematic", &Rigidbody::setKinematic);
    // As with Rigidbody, "playerControl" names the stored member while the SetPlayerControl op
    // calls the method.
    r.add<Vehicle>("Vehicle")
        .field("maxEngineForce", &Vehicle::maxEngineForce)
        .field("maxBrakeForce", &Vehicle::maxBrakeForce)
        .field("maxSteer", &Vehicle::maxSteer)
        .field("wheelRadius", &Vehicle::wheelRadius)
        .field("suspensionRest", &Vehicle::suspensionRest)
        .field("wheelPositions", &Vehicle::wheelPositions)
        .field("playerControl", &Vehicle::playerControl_)
        .field("controls", &Vehicle::controls)
        .op("SetPlayerControl", &Vehicle::setPlayerControl)
        .op("SetThrottle", &Vehicle::setThrottle)
        .op("SetSteer", &Vehicle::setSteer)
        .op("SetBrake", &Vehicle::setBrake);
    r.add<CharacterWalker>("CharacterWalker")
        .field("speed", &CharacterWalker::speed)
        .field("controls", &CharacterWalker::controls);
    r.add<FollowCamera>("FollowCamera")
        .field("target", &FollowCamera::target)
        .field("offset", &FollowCamera::offset)
        .field("smoothing", &FollowCamera::smoothing)
        .op("SetTarget", &FollowCamera::setTarget);
}

}  // namespace engine
