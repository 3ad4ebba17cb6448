#pragma once
// The world's physics: a Bullet dynamics world behind the collider, rigid
// body and vehicle components, stepped inside each fixed step after the
// components' fixedUpdate (it installs itself with World::setPhysicsStep).
//
// One physics step:
//   1. bring Bullet up to date: objects for colliders and bodies switched on
//      since the last step are made now, shapes whose fields changed are
//      rebuilt, static colliders and kinematic bodies take their transform,
//      dynamic bodies whose transform was moved by hand are placed there
//      (only what moved is looked at: each collider and body remembers its
//      transforms up to the root, a count of transform changes tells when
//      nothing anywhere moved, and each transform's number of its own last
//      change tells which chains need comparing at all);
//   2. simulate one step of the fixed length (solid pairs' contacts are
//      worked out inside it);
//   3. dynamic bodies write their pose back to their transforms (a parked
//      car asleep is neither moved nor has its wheels cast: asleep());
//   4. the trigger pairs' contacts as the step left them, then the trigger
//      hooks: exits, enters, stays, each in the order of the colliders'
//      creation.
//
// Triggers: a pair of a trigger collider and another collider, at least one
// of them part of a rigid body, whose shapes touch or overlap. A collider
// that leaves the physics world (switched off, its object switched off,
// destroyed) ends its pairs at once: the exit reaches both sides while both
// still exist (a collider being destroyed stays in memory until the end of
// the frame; the dying side's own components no longer hear anything, the
// surviving side gets the dying collider as `other` and must not keep a
// pointer to it — Ref<> reads none). Colliders of an object destroyed during
// a physics step leave at the next one of the same frame, or at the end of
// the frame, whichever comes first.
//
// Bullet never appears in this header: game code does not see it.
#include <glm/glm.hpp>
#include <memory>
#include <vector>

namespace engine {

class World;
class Object;
class Collider;
class Rigidbody;
class Vehicle;

class PhysicsWorld {
public:
    explicit PhysicsWorld(World& world);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // One physics step of dt seconds (the world calls it).
    void step(float dt);

    // Colliders switched on whose exact shape overlaps the world-aligned box,
    // triggers included, in creation order: Bullet's bounding boxes narrow
    // the candidates, a yes/no test per shape decides (the answer Bullet's
    // contact test gives, touching included). The same box asked again
    // before anything changed (a step, a pose given, a collider in or out)
    // is answered from memory.
    std::vector<Collider*> overlapBox(glm::vec3 centre, glm::vec3 halfExtents);
    // The pair is inside each other as of the last physics step (trigger pairs only).
    bool touching(const Collider& a, const Collider& b) const;
    // Some collider of `who` (on it, or part of its rigid body) is inside the trigger.
    bool inTrigger(const Collider& trigger, const Object& who) const;

    glm::vec3 gravity() const;
    void setGravity(glm::vec3 g);
    std::size_t colliderCount() const;  // registered (switched on)

    // Called by the components' enable/disable/destroy hooks.
    void add(Collider& c);
    void remove(Collider& c);
    void add(Rigidbody& rb);
    void remove(Rigidbody& rb);
    void add(Vehicle& v);
    void remove(Vehicle& v);
    // Rigidbody plumbing.
    void bodyChanged(Rigidbody& rb);
    glm::vec3 bodyVelocity(const Rigidbody& rb) const;
    void setBodyVelocity(Rigidbody& rb, glm::vec3 v);
    void pushBody(Rigidbody& rb);  // pending forces and impulses
    void teleportBody(Rigidbody& rb);
    Rigidbody* ownerOf(const Collider& c) const;
    // A parked car (a Vehicle's body at rest with no engine force for a
    // moment) sleeps: no wheel rays, not moved by the simulation, its
    // velocity zero. Engine force or steering, a body touching it, scenery
    // near it moving or leaving, a velocity, force, impulse or pose given to
    // it wake it.
    bool asleep(const Rigidbody& rb) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
