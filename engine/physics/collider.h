#pragma once
// Collider components: shapes and trigger volumes. This layer holds their
// content (shape, trigger flag, enabled); the physics world that moves
// bodies and raises trigger hooks drives them through World::setPhysicsStep.
#include <glm/glm.hpp>

#include "engine/core/component.h"

namespace engine {

class Collider : public Component {
public:
    bool isTrigger = false;
    glm::vec3 center{0};
};

class BoxCollider : public Collider {
public:
    glm::vec3 size{1};
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
};

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
};

class Rigidbody : public Component {
public:
    bool isKinematic = false;
    float mass = 1.0f;
    glm::vec3 velocity{0};
};

// Raises the trigger hooks on every component of the collider's object and,
// when the collider belongs to a rigid body further up, on the body's object.
void sendTriggerEnter(Collider& self, Collider& other);
void sendTriggerStay(Collider& self, Collider& other);
void sendTriggerExit(Collider& self, Collider& other);

void registerPhysicsTypes();

}  // namespace engine
