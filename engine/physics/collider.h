#pragma once
// Collider components: shapes and trigger volumes, and rigid bodies. These
// hold content (shape, trigger flag, mass) and register with the world's
// PhysicsWorld while they are switched on; the PhysicsWorld owns the Bullet
// objects behind them and runs inside each fixed step.
//
// A collider belongs to the rigid body on its own object or, failing that,
// on the nearest ancestor: solid colliders of a body are the parts of one
// compound shape; trigger colliders follow the body but never push.
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.h"

namespace engine {

class PhysicsWorld;
class Rigidbody;
struct PhysicsColliderEntry;
struct PhysicsBodyEntry;

// The shape a collider describes, in its object's local space (unscaled).
struct ColliderShape {
    enum class Kind { None, Box, Sphere, Capsule };
    Kind kind = Kind::None;
    glm::vec3 size{0};  // box: full size
    float radius = 0;   // sphere, capsule
    float height = 0;   // capsule: total height along local y, caps included
};

class Collider : public Component {
public:
    Collider();

    bool isTrigger = false;
    glm::vec3 center{0};

    virtual ColliderShape shape() const { return {}; }
    // The body this collider is part of while registered (own object first,
    // then ancestors), else null.
    Rigidbody* attachedRigidbody() const;
    // Order of creation: every ordered physics answer (trigger hooks,
    // overlap queries) sorts by it.
    uint64_t creationSequence() const { return sequence_; }

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    friend class PhysicsWorld;
    uint64_t sequence_;
    PhysicsWorld* physics_ = nullptr;  // set while registered
    PhysicsColliderEntry* entry_ = nullptr;
};

class BoxCollider : public Collider {
public:
    glm::vec3 size{1};
    ColliderShape shape() const override { return {ColliderShape::Kind::Box, size, 0, 0}; }
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    ColliderShape shape() const override { return {ColliderShape::Kind::Sphere, {}, radius, 0}; }
};

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    ColliderShape shape() const override {
        return {ColliderShape::Kind::Capsule, {}, radius, height};
    }
};

// A body moved by the simulation (dynamic) or by its transform (kinematic).
// Dynamic bodies write their pose back to the transform after each physics
// step; moving the transform of one by hand places the body there (keeping
// its velocity). A body with no solid collider switched on is not simulated.
// Final: finding an object's body is a type comparison (Object::componentAs),
// which the physics does for every collider it looks at.
class Rigidbody final : public Component {
public:
    Rigidbody();

    float mass = 1.0f;            // kg; read again at every physics step
    bool freezeRotation = false;  // no turning from contacts (characters)

    bool isKinematic() const { return kinematic_; }
    void setKinematic(bool on);
    glm::vec3 velocity() const;
    void setVelocity(glm::vec3 v);
    float speed() const { return glm::length(velocity()); }
    // Newtons, acting over the next physics step.
    void addForce(glm::vec3 force);
    // N·s, applied at the next physics step (at once when the body exists).
    void addImpulse(glm::vec3 impulse);
    // Puts the body and its object there now and stops it.
    void teleport(const glm::vec3& position);
    void teleport(const glm::vec3& position, const glm::quat& rotation);

    uint64_t creationSequence() const { return sequence_; }

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    friend class PhysicsWorld;
    friend void registerPhysicsTypes();
    bool kinematic_ = false;  // content field "isKinematic"
    glm::vec3 velocity_{0};   // while no Bullet body exists
    glm::vec3 pendingForce_{0};
    glm::vec3 pendingImpulse_{0};
    uint64_t sequence_;
    PhysicsWorld* physics_ = nullptr;
    PhysicsBodyEntry* entry_ = nullptr;
};

// Raises the trigger hooks on every component of the collider's object and,
// when the collider belongs to a rigid body further up, on the body's object.
void sendTriggerEnter(Collider& self, Collider& other);
void sendTriggerStay(Collider& self, Collider& other);
void sendTriggerExit(Collider& self, Collider& other);

// Colliders, rigid bodies, Vehicle, CharacterWalker and FollowCamera. Safe
// to call more than once.
void registerPhysicsTypes();

}  // namespace engine
