#include "engine/physics/collider.h"

#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace engine {

namespace {

enum class Phase { Enter, Stay, Exit };

void deliver(Object& o, Collider& other, Phase phase) {
    // Handles, not pointers: a hook may destroy components on the object.
    std::vector<Handle> targets;
    for (auto& c : o.components()) targets.push_back(c->handle());
    for (Handle h : targets) {
        auto* c = static_cast<Component*>(HandleTable::resolve(h));
        if (!c || !c->isActiveAndEnabled()) continue;
        switch (phase) {
            case Phase::Enter: o.world().guarded(*c, "onTriggerEnter", [&] { c->onTriggerEnter(other); }); break;
            case Phase::Stay: o.world().guarded(*c, "onTriggerStay", [&] { c->onTriggerStay(other); }); break;
            case Phase::Exit: o.world().guarded(*c, "onTriggerExit", [&] { c->onTriggerExit(other); }); break;
        }
    }
}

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

}  // namespace

void sendTriggerEnter(Collider& self, Collider& other) { send(self, other, Phase::Enter); }
void sendTriggerStay(Collider& self, Collider& other) { send(self, other, Phase::Stay); }
void sendTriggerExit(Collider& self, Collider& other) { send(self, other, Phase::Exit); }

void registerPhysicsTypes() {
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
    r.add<Rigidbody>("Rigidbody")
        .field("isKinematic", &Rigidbody::isKinematic)
        .field("mass", &Rigidbody::mass);
}

}  // namespace engine
