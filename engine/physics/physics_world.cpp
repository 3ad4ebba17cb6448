#include "engine/physics/physics_world.h"

#include <btBulletDynamicsCommon.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/overlap.h"
#include "engine/physics/vehicle.h"

namespace engine {

namespace {

// Who meets whom in the broadphase. Kinematic and static things never push
// each other, two static things never even meet; triggers meet whatever can
// make a trigger pair (one side part of a body).
enum : int {
    kDynamic = 1 << 6,
    kKinematic = 1 << 7,
    kStatic = 1 << 8,
    kStaticTrigger = 1 << 9,
    kBodyTrigger = 1 << 10,
};
constexpr int maskOf(int group) {
    switch (group) {
        case kDynamic:
            return kDynamic | kKinematic | kStatic | kStaticTrigger | kBodyTrigger;
        case kKinematic:
            return kDynamic | kStaticTrigger | kBodyTrigger;
        case kStatic:
            return kDynamic | kBodyTrigger;
        case kStaticTrigger:
            return kDynamic | kKinematic | kBodyTrigger;
        default:
            return kDynamic | kKinematic | kStatic | kStaticTrigger | kBodyTrigger;
    }
}

// btCollisionObject user index: what the user pointer is.
enum : int { kColliderObject = 1, kBodyObject = 2 };

btVector3 bt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
btQuaternion bt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
glm::vec3 gl(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
glm::quat gl(const btQuaternion& q) {
    return glm::quat(q.w(), q.x(), q.y(), q.z());
}

struct Pose {
    glm::vec3 position{0};
    glm::quat rotation{1, 0, 0, 0};
    bool operator==(const Pose& o) const {
        return position == o.position && rotation == o.rotation;
    }
};

btTransform toBt(const Pose& p) {
    return btTransform(bt(p.rotation), bt(p.position));
}

// What a built shape was made from; a change rebuilds it.
struct ShapeKey {
    ColliderShape::Kind kind = ColliderShape::Kind::None;
    glm::vec3 dims{0};  // scaled: box half extents; sphere (r); capsule (r, h)
    bool trigger = false;
    bool operator==(const ShapeKey& o) const {
        return kind == o.kind && dims == o.dims && trigger == o.trigger;
    }
};

ShapeKey keyOf(const Collider& c) {
    ColliderShape s = c.shape();
    glm::vec3 sc = glm::abs(c.object().transform().lossyScale());
    ShapeKey k;
    k.kind = s.kind;
    k.trigger = c.isTrigger;
    constexpr float kMin = 1e-3f;
    switch (s.kind) {
        case ColliderShape::Kind::Box:
            k.dims = glm::max(glm::abs(s.size) * sc * 0.5f, glm::vec3(kMin));
            break;
        case ColliderShape::Kind::Sphere:
            k.dims = {std::max(std::abs(s.radius) * std::max({sc.x, sc.y, sc.z}), kMin), 0, 0};
            break;
        case ColliderShape::Kind::Capsule: {
            float r = std::max(std::abs(s.radius) * std::max(sc.x, sc.z), kMin);
            float h = std::abs(s.height) * sc.y;
            k.dims = {r, std::max(h - 2 * r, 0.0f), 0};
            break;
        }
        case ColliderShape::Kind::None:
            break;
    }
    return k;
}

std::unique_ptr<btCollisionShape> makeShape(const ShapeKey& k) {
    switch (k.kind) {
        case ColliderShape::Kind::Box:
            return std::make_unique<btBoxShape>(bt(k.dims));
        case ColliderShape::Kind::Sphere:
            return std::make_unique<btSphereShape>(k.dims.x);
        case ColliderShape::Kind::Capsule:
            return std::make_unique<btCapsuleShape>(k.dims.x, k.dims.y);
        case ColliderShape::Kind::None:
            break;
    }
    return nullptr;
}

// The collider's shape centre in the world.
Pose colliderPose(const Collider& c) {
    const Transform& t = c.object().transform();
    Pose p;
    p.rotation = t.rotation();
    p.position = t.position() + p.rotation * (c.center * t.lossyScale());
    return p;
}

Pose objectPose(const Object& o) {
    return {o.transform().position(), o.transform().rotation()};
}

bool samePose(const Pose& a, const Pose& b) {
    return approximatelyEqual(a.position, b.position) && approximatelyEqual(a.rotation, b.rotation);
}

// An object's local poses up to its root as they stood when last looked at.
// A world pose is computed from exactly these values, so while they are the
// same the world pose is the same, to the bit, and need not be computed.
struct ChainLink {
    const Object* object = nullptr;
    glm::vec3 position{0};
    glm::quat rotation{1, 0, 0, 0};
    glm::vec3 scale{1};
};
using Chain = std::vector<ChainLink>;

// Whether anything on the way from `o` to its root moved, was scaled or
// reparented since the chain was taken; takes it afresh.
bool chainMoved(Chain& chain, const Object& o) {
    bool moved = false;
    std::size_t i = 0;
    for (const Object* cur = &o; cur; cur = cur->parent(), ++i) {
        const Transform& t = cur->transform();
        if (!moved && i < chain.size()) {
            const ChainLink& l = chain[i];
            if (l.object == cur && l.position == t.localPosition() &&
                l.rotation == t.localRotation() && l.scale == t.localScale())
                continue;
        }
        moved = true;
        if (i >= chain.size()) chain.resize(i + 1);
        chain[i] = {cur, t.localPosition(), t.localRotation(), t.localScale()};
    }
    if (i != chain.size()) {
        chain.resize(i);
        moved = true;
    }
    return moved;
}

// Whether any transform from `o` up to its root changed (pose or parent)
// after the count `seen`: a chain taken at that count and not touched since
// is still right, without comparing it link by link.
bool changedSince(const Object& o, uint64_t seen) {
    for (const Object* cur = &o; cur; cur = cur->parent())
        if (cur->transform().lastChange() > seen) return true;
    return false;
}

// A chain taken (or found right) at the count `seen` that may be out of date
// now: compared and taken afresh only where some transform on the way
// changed since.
bool chainMovedSince(Chain& chain, uint64_t& seen, const Object& o) {
    const uint64_t now = Transform::changeCount();
    if (!chain.empty() && !changedSince(o, seen)) {
        seen = now;
        return false;
    }
    seen = now;
    return chainMoved(chain, o);
}

// Component by component: glm's == for floats subtracts and compares the
// difference with 0, several times the work, and the preparation asks this
// of every collider at every step and query.
bool same(const glm::vec3& a, const glm::vec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool sameShape(const ColliderShape& a, const ColliderShape& b) {
    return a.kind == b.kind && a.size == b.size && a.radius == b.radius && a.height == b.height;
}

// The fields a collider's shape comes from are as `seen` holds them. The
// kind tells which collider type `seen` was read from (shape() of the three
// types), so their fields are read directly, not through a shape made anew.
bool sameFields(const Collider& c, const ColliderShape& seen) {
    switch (seen.kind) {
        case ColliderShape::Kind::Box:
            return same(static_cast<const BoxCollider&>(c).size, seen.size);
        case ColliderShape::Kind::Sphere:
            return static_cast<const SphereCollider&>(c).radius == seen.radius;
        case ColliderShape::Kind::Capsule: {
            const auto& capsule = static_cast<const CapsuleCollider&>(c);
            return capsule.radius == seen.radius && capsule.height == seen.height;
        }
        case ColliderShape::Kind::None:
            break;
    }
    return sameShape(c.shape(), seen);
}

}  // namespace

struct PhysicsColliderEntry {
    Collider* collider = nullptr;
    uint64_t seq = 0;
    PhysicsBodyEntry* owner = nullptr;  // the body it is part of
    Object* parentSeen = nullptr;       // reparenting changes the owner
    ShapeKey key;
    std::unique_ptr<btCollisionShape> shape;
    // Its own collision object: static solids and every trigger. Solids of
    // a body live in the body's shape instead.
    std::unique_ptr<btCollisionObject> object;
    Pose placed;  // own object: last pose given to Bullet
    Pose local;   // part of a body: pose in the body's frame
    bool built = false;
    // What the last look at it saw: its transforms up to the root and the
    // fields its shape and pose come from. Unchanged, nothing needs redoing.
    Chain chain;
    uint64_t chainSeen = 0;  // Transform::changeCount() when the chain was last found right
    ColliderShape seenShape;
    glm::vec3 seenCenter{0};
    bool seenTrigger = false;
    bool moved = true;  // as the current preparation found it
};

struct PhysicsBodyEntry {
    Rigidbody* rb = nullptr;
    uint64_t seq = 0;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;  // when more than one part, or one off-centre
    std::vector<PhysicsColliderEntry*> parts;   // by child index; null once removed
    std::vector<PhysicsColliderEntry*> owned;   // every collider it is the owner of, any order
    bool inWorld = false;
    bool dirty = true;
    bool kinematic = false;
    float mass = 0;
    bool freeze = false;
    Pose written;  // the pose last written back to (or read from) the transform
    Chain chain;   // its object's transforms when its pose was last given to Bullet
    uint64_t chainSeen = 0;
};

namespace {

// Wheels ride on solid things other than their own car.
class VehicleRaycaster : public btVehicleRaycaster {
public:
    VehicleRaycaster(btDynamicsWorld& world, const btCollisionObject* chassis)
        : world_(world), chassis_(chassis) {}
    void* castRay(const btVector3& from, const btVector3& to,
                  btVehicleRaycasterResult& result) override {
        struct Callback : btCollisionWorld::ClosestRayResultCallback {
            Callback(const btVector3& a, const btVector3& b, const btCollisionObject* self)
                : ClosestRayResultCallback(a, b), self_(self) {}
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                if (o == self_ ||
                    (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE))
                    return false;
                return o->getUserIndex2() != self_->getUserIndex2();
            }
            const btCollisionObject* self_;
        } cb(from, to, chassis_);
        // The broadphase finds what the ray's box crosses; a box (the ground,
        // roads, kerbs: nearly all a wheel meets) is hit exactly by its slabs,
        // anything else through Bullet's own ray test of that one object.
        struct Candidates : btBroadphaseRayCallback {
            Candidates(const btVector3& a, const btVector3& b, Callback& hits)
                : from(a),
                  to(b),
                  fromT(btQuaternion::getIdentity(), a),
                  toT(btQuaternion::getIdentity(), b),
                  cb(hits) {
                const btVector3 dir = (b - a).normalized();
                for (int i = 0; i < 3; ++i) {
                    m_rayDirectionInverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1 / dir[i];
                    m_signs[i] = m_rayDirectionInverse[i] < 0 ? 1 : 0;
                }
                m_lambda_max = dir.dot(b - a);
            }
            bool process(const btBroadphaseProxy* proxy) override {
                if (cb.m_closestHitFraction == 0) return false;
                if (!cb.needsCollision(const_cast<btBroadphaseProxy*>(proxy))) return true;
                auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
                const btCollisionShape* shape = o->getCollisionShape();
                if (!shape) return true;
                if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE &&
                    hitBox(*o, static_cast<const btBoxShape&>(*shape)))
                    return true;
                btCollisionWorld::rayTestSingle(fromT, toT, o, shape, o->getWorldTransform(), cb);
                return true;
            }
            // The slab test in the box's frame; false when the ray starts
            // inside (Bullet's test decides that case).
            bool hitBox(btCollisionObject& o, const btBoxShape& box) {
                const btTransform& t = o.getWorldTransform();
                const btVector3 p = t.invXform(from);
                const btVector3 d = t.invXform(to) - p;
                const btVector3 h = box.getHalfExtentsWithMargin();
                btScalar enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
                int axis = -1;
                btScalar side = 0;
                for (int i = 0; i < 3; ++i) {
                    if (d[i] == 0) {
                        if (p[i] < -h[i] || p[i] > h[i]) return true;  // parallel, outside: a miss
                        continue;
                    }
                    btScalar t0 = (-h[i] - p[i]) / d[i], t1 = (h[i] - p[i]) / d[i];
                    btScalar face = -1;
                    if (t0 > t1) {
                        std::swap(t0, t1);
                        face = 1;
                    }
                    if (t0 > enter) {
                        enter = t0;
                        axis = i;
                        side = face;
                    }
                    leave = std::min(leave, t1);
                }
                if (axis < 0 || enter < 0) return false;      // starts inside, or no slab at all
                if (enter > leave || enter > 1) return true;  // a miss
                if (enter >= cb.m_closestHitFraction) return true;
                btVector3 normal(0, 0, 0);
                normal[axis] = side;
                btCollisionWorld::LocalRayResult hit(&o, nullptr, t.getBasis() * normal, enter);
                cb.addSingleResult(hit, true);
                return true;
            }
            btVector3 from, to;
            btTransform fromT, toT;
            Callback& cb;
        } candidates(from, to, cb);
        world_.getBroadphase()->rayTest(from, to, candidates);
        if (!cb.hasHit()) return nullptr;
        result.m_hitPointInWorld = cb.m_hitPointWorld;
        result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
        result.m_distFraction = cb.m_closestHitFraction;
        return const_cast<btCollisionObject*>(cb.m_collisionObject);
    }

private:
    btDynamicsWorld& world_;
    const btCollisionObject* chassis_;
};

// Pairs of a body and its own triggers never meet.
struct OverlapFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
        if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
            !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
            return false;
        auto* oa = static_cast<const btCollisionObject*>(a->m_clientObject);
        auto* ob = static_cast<const btCollisionObject*>(b->m_clientObject);
        return oa->getUserIndex2() == 0 || oa->getUserIndex2() != ob->getUserIndex2();
    }
};

// Bullet works out contacts for solid pairs only, inside the step, where
// the solver needs them. Trigger pairs are never its business: a trigger's
// contacts never push, and whether a pair touches after the step is decided
// by exact yes/no shape tests (overlap.h) on the broadphase's pairs.
class StepDispatcher : public btCollisionDispatcher {
public:
    using btCollisionDispatcher::btCollisionDispatcher;
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        if ((a->getCollisionFlags() | b->getCollisionFlags()) &
            btCollisionObject::CF_NO_CONTACT_RESPONSE)
            return false;
        return btCollisionDispatcher::needsCollision(a, b);
    }
};

// A shape of the three kinds colliders make, placed in the world.
bool placedOf(const btCollisionShape& shape, const btTransform& t, overlap::Placed& out) {
    out.centre = {t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z()};
    const btQuaternion q = t.getRotation();
    out.rotation = glm::quat(q.w(), q.x(), q.y(), q.z());
    switch (shape.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            const btVector3 h = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
            out.kind = overlap::Placed::Kind::Box;
            out.half = {h.x(), h.y(), h.z()};
            return true;
        }
        case SPHERE_SHAPE_PROXYTYPE:
            out.kind = overlap::Placed::Kind::Sphere;
            out.radius = static_cast<const btSphereShape&>(shape).getRadius();
            return true;
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& capsule = static_cast<const btCapsuleShape&>(shape);
            out.kind = overlap::Placed::Kind::Capsule;
            out.radius = capsule.getRadius();
            out.cylinder = 2 * capsule.getHalfHeight();
            return true;
        }
        default:
            return false;  // colliders make only these three
    }
}

// Bullet refreshes every object's bounding box at each detection pass (in
// the step, and after it for the trigger pairs). Bodies move or carry a
// velocity that widens their box, so theirs are refreshed each pass, but a
// parked car asleep does not move; a static collider's box only changes
// when its pose is given or it is added, and the physics world says so
// (touch), so a pass looks at the bodies and those alone, never at every
// piece of scenery. The boxes are the same as Bullet's own pass leaves them.
class StepWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void touch(btCollisionObject* o) { touched_.push_back(o); }
    // In the world's own order of objects, as Bullet's pass goes: the
    // broadphase's tree, and so the order of pairs and contacts, comes out
    // the same.
    void updateAabbs() override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* b = m_nonStaticRigidBodies[i];
            if (b->getActivationState() != ISLAND_SLEEPING) touched_.push_back(b);
        }
        std::sort(touched_.begin(), touched_.end(),
                  [](const btCollisionObject* a, const btCollisionObject* b) {
                      return a->getWorldArrayIndex() < b->getWorldArrayIndex();
                  });
        touched_.erase(std::unique(touched_.begin(), touched_.end()), touched_.end());
        for (btCollisionObject* o : touched_) updateSingleAabb(o);
        touched_.clear();
    }
    void removeCollisionObject(btCollisionObject* o) override {
        std::erase(touched_, o);
        btDiscreteDynamicsWorld::removeCollisionObject(o);
    }
    void removeRigidBody(btRigidBody* b) override {
        std::erase(touched_, static_cast<btCollisionObject*>(b));
        btDiscreteDynamicsWorld::removeRigidBody(b);
    }

private:
    // Static objects (scenery, triggers, kinematic bodies: Bullet counts a
    // body without mass as static) given a pose or added since the last pass.
    std::vector<btCollisionObject*> touched_;
};

// A body sleeps only when the physics world puts it to sleep (a parked car);
// every other body is kept awake for good.
bool sleeping(const btRigidBody& body) {
    return body.getActivationState() == ISLAND_SLEEPING;
}

// A car's wheels as the dynamics world runs them, inside the step after the
// bodies moved: only while the chassis is awake. A chassis woken by a
// contact within the step has its wheels back in that same step.
class WheelsAction : public btActionInterface {
public:
    explicit WheelsAction(btRaycastVehicle& ray) : ray_(ray) {}
    void updateAction(btCollisionWorld* world, btScalar dt) override {
        if (ray_.getRigidBody()->isActive()) ray_.updateAction(world, dt);
    }
    void debugDraw(btIDebugDraw*) override {}

private:
    btRaycastVehicle& ray_;
};

}  // namespace

struct PhysicsVehicleEntry {
    Vehicle* vehicle = nullptr;
    PhysicsBodyEntry* on = nullptr;
    std::unique_ptr<VehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> ray;
    std::unique_ptr<WheelsAction> wheels;
    int restSteps = 0;  // physics steps in a row at rest with no input
    btTransform lastPose = btTransform::getIdentity();  // the chassis at the last step
    float sleepSteer = 0;  // the wheels' steering when the car went to sleep
};

// A parked car: slower than this, turning slower than this, for this many
// physics steps in a row with no engine force, goes to sleep (no wheel rays,
// no integration) until something wakes it: engine force or steering, a
// body touching it, a velocity, force, impulse or pose given to it.
constexpr float kRestSpeed = 0.05f;  // m/s
constexpr float kRestTurn = 0.05f;   // rad/s
constexpr int kRestStepsToSleep = 25;

struct TriggerPair {
    uint64_t a = 0, b = 0;  // creation sequences, a < b
    Collider* ca = nullptr;
    Collider* cb = nullptr;
    bool operator<(const TriggerPair& o) const { return a != o.a ? a < o.a : b < o.b; }
    bool operator==(const TriggerPair& o) const { return a == o.a && b == o.b; }
};

struct PhysicsWorld::Impl {
    World& world;
    PhysicsWorld& self;
    OverlapFilter filter;  // outlives the pair cache that calls it
    // A level holds a few hundred contact pairs at most; Bullet's default
    // pools (4,096 manifolds and algorithms, megabytes laid out up front)
    // cost more to set up than a level's first seconds of play. Past the
    // pools Bullet allocates as it goes.
    static btDefaultCollisionConstructionInfo poolSizes() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 256;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
        return info;
    }
    btDefaultCollisionConfiguration config{poolSizes()};
    StepDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    StepWorld dynamics{&dispatcher, &broadphase, &solver, &config};

    std::map<uint64_t, std::unique_ptr<PhysicsColliderEntry>> colliders;
    std::map<uint64_t, std::unique_ptr<PhysicsBodyEntry>> bodies;
    // The same entries in the same order, flat, for the loops every step and
    // query runs; made again after an entry comes or goes.
    std::vector<PhysicsColliderEntry*> colliderList;
    std::vector<PhysicsBodyEntry*> bodyList;
    bool listsStale = true;
    // Transform::changeCount() when the preparation last looked at every
    // transform; while it stands, no chain needs comparing.
    uint64_t transformsSeen = ~uint64_t{0};
    uint64_t reparentsSeen = ~uint64_t{0};
    uint64_t offUntoldSeen = ~uint64_t{0};  // Component::offUntoldCount() at the last look  //
                                            // Transform::reparentCount() at the last look
    // As the last preparation found them: the colliders that moved or
    // changed (only those take a pose), and the triggers riding on bodies
    // (after a step, the only standalone objects the step moved).
    std::vector<PhysicsColliderEntry*> movedList;
    std::vector<PhysicsColliderEntry*> bodyTriggers;
    std::map<uint64_t, std::unique_ptr<PhysicsVehicleEntry>>
        vehicles;  // by the Vehicle's object order
    uint64_t vehicleSeq = 0;
    std::map<const Vehicle*, uint64_t> vehicleKeys;
    std::vector<TriggerPair> active;  // sorted
    // Counts every change Bullet sees (a pose given, a shape built or
    // dropped, a body in or out, a step): answers computed at one count hold
    // until the next.
    uint64_t version = 0;
    uint64_t aabbVersion =
        ~uint64_t{0};  // the count when Bullet's bounding boxes were brought up to date
    struct CachedQuery {
        glm::vec3 centre, half;
        std::vector<Collider*> found;
    };
    std::vector<CachedQuery> queries;  // answered at queryVersion
    uint64_t queryVersion = ~uint64_t{0};
    // Shapes a body may still point at until it is rebuilt before the next step.
    std::vector<std::unique_ptr<btCollisionShape>> retired;
    bool structureDirty = false;

    Impl(World& w, PhysicsWorld& s) : world(w), self(s) {
        dynamics.setGravity(btVector3(0, -9.81f, 0));
        dynamics.getPairCache()->setOverlapFilterCallback(&filter);
    }

    ~Impl() {
        // Components are gone already when a world tears down: only Bullet here.
        for (auto& [k, v] : vehicles)
            if (v->wheels) dynamics.removeAction(v->wheels.get());
        for (auto& [k, b] : bodies)
            if (b->inWorld) dynamics.removeRigidBody(b->body.get());
        for (auto& [k, c] : colliders)
            if (c->object) dynamics.removeCollisionObject(c->object.get());
    }

    // ---- structure ---------------------------------------------------------------

    void refreshLists() {
        if (!listsStale) return;
        listsStale = false;
        colliderList.clear();
        for (auto& [k, e] : colliders) colliderList.push_back(e.get());
        bodyList.clear();
        for (auto& [k, b] : bodies) bodyList.push_back(b.get());
    }

    PhysicsBodyEntry* findOwner(const Collider& c) const {
        for (Object* o = &c.object(); o; o = o->parent())
            for (const auto& component : o->components())
                if (auto* rb = Object::componentAs<Rigidbody>(*component); rb && rb->entry_)
                    return rb->entry_;  // one being destroyed has left already
        return nullptr;
    }

    void dropObject(PhysicsColliderEntry& e) {
        if (e.object) {
            wakeCarsOn(*e.object);
            dynamics.removeCollisionObject(e.object.get());
            e.object.reset();
            ++version;
        }
    }

    // Takes the collider out of whatever Bullet holds it; its shape is kept
    // aside while a body may still refer to it.
    void unbuild(PhysicsColliderEntry& e) {
        dropObject(e);
        if (e.owner) {
            for (auto*& p : e.owner->parts)
                if (p == &e) p = nullptr;
            e.owner->dirty = true;
        }
        if (e.shape) retired.push_back(std::move(e.shape));
        e.built = false;
    }

    void removeFromWorld(PhysicsBodyEntry& b) {
        if (!b.inWorld) return;
        for (auto& [k, v] : vehicles)
            if (v->on == &b) destroyVehicle(*v);
        dynamics.removeRigidBody(b.body.get());
        b.inWorld = false;
        ++version;
    }

    // Before a step: a parked car with no input goes to sleep once it has
    // been at rest long enough; engine force or steering wakes it. A car a
    // contact woke inside the last step (Bullet marks it active then) stays
    // awake under the physics world's rule again.
    void restOrWake(PhysicsVehicleEntry& v, float dt) {
        PhysicsBodyEntry& b = *v.on;
        btRigidBody& body = *b.body;
        const Vehicle& car = *v.vehicle;
        const bool input = car.engineForce() != 0 || car.steerRadians() != v.sleepSteer;
        if (sleeping(body)) {
            if (!input) return;
            wake(b);
            v.restSteps = 0;
            return;
        }
        if (body.getActivationState() != DISABLE_DEACTIVATION) {
            wake(b);  // woken by a contact
            v.restSteps = 0;
        }
        // Its pose, not its velocity, tells: the wheels push after the step's
        // integration, so between steps a car standing still carries the lift
        // that the next step's gravity takes away again.
        const btTransform& now = body.getWorldTransform();
        const float moved = now.getOrigin().distance(v.lastPose.getOrigin());
        const float turned = now.getRotation().angleShortestPath(v.lastPose.getRotation());
        v.lastPose = now;
        const bool atRest =
            car.engineForce() == 0 && moved < kRestSpeed * dt && turned < kRestTurn * dt;
        v.restSteps = atRest ? v.restSteps + 1 : 0;
        if (v.restSteps < kRestStepsToSleep) return;
        v.restSteps = 0;
        v.sleepSteer = car.steerRadians();
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        body.forceActivationState(ISLAND_SLEEPING);
    }

    // A solid standalone collider (scenery) that moves or leaves may be what
    // a sleeping car stands on or leans against: cars whose wheels can
    // reach its box wake. Bullet wakes a sleeping body only for bodies that
    // touch it, not for scenery taken from under it.
    void wakeCarsOn(const btCollisionObject& o) {
        if (o.getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return;
        if (!o.getCollisionShape()) return;
        btVector3 lo, hi;
        o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
        for (auto& [k, v] : vehicles) {
            if (!v->ray || !sleeping(*v->on->body)) continue;
            btVector3 clo, chi;
            v->on->body->getCollisionShape()->getAabb(v->on->body->getWorldTransform(), clo, chi);
            const Vehicle& car = *v->vehicle;
            float reach = car.suspensionRest + car.wheelRadius;
            for (const glm::vec3& w : car.wheelPositions) reach = std::max(reach, glm::length(w));
            const btVector3 pad(reach + 0.5f, reach + 0.5f, reach + 0.5f);
            if (TestAabbAgainstAabb2(lo, hi, clo - pad, chi + pad)) wake(*v->on);
        }
    }

    // A sleeping body (a parked car) is awake again from here on.
    static void wake(PhysicsBodyEntry& b) {
        if (b.body && b.body->getActivationState() != DISABLE_DEACTIVATION)
            b.body->forceActivationState(DISABLE_DEACTIVATION);
    }

    void destroyVehicle(PhysicsVehicleEntry& v) {
        if (v.wheels) dynamics.removeAction(v.wheels.get());
        v.wheels.reset();
        v.ray.reset();
        v.raycaster.reset();
        v.on = nullptr;
    }

    void buildStandalone(PhysicsColliderEntry& e) {
        auto obj = std::make_unique<btCollisionObject>();
        obj->setCollisionShape(e.shape.get());
        obj->setUserIndex(kColliderObject);
        obj->setUserPointer(&e);
        int group = kStatic;
        if (e.key.trigger) {
            obj->setCollisionFlags(obj->getCollisionFlags() |
                                   btCollisionObject::CF_NO_CONTACT_RESPONSE);
            group = e.owner ? kBodyTrigger : kStaticTrigger;
            obj->setUserIndex2(e.owner ? static_cast<int>(e.owner->seq) : 0);
        }
        e.placed = colliderPose(*e.collider);
        obj->setWorldTransform(toBt(e.placed));
        dynamics.addCollisionObject(obj.get(), group, maskOf(group));
        dynamics.touch(obj.get());
        e.object = std::move(obj);
        ++version;
    }

    Pose localPose(const PhysicsBodyEntry& b, const Collider& c) const {
        Pose body = objectPose(b.rb->object());
        Pose part = colliderPose(c);
        glm::quat inv = glm::conjugate(body.rotation);
        return {inv * (part.position - body.position), inv * part.rotation};
    }

    // The body's solid parts, in creation order.
    static bool isPart(const PhysicsColliderEntry& e, const PhysicsBodyEntry& b) {
        return e.owner == &b && e.built && !e.key.trigger;
    }
    void gatherParts(PhysicsBodyEntry& b) {
        b.parts.clear();
        for (PhysicsColliderEntry* e : b.owned)
            if (isPart(*e, b)) b.parts.push_back(e);
        std::sort(b.parts.begin(), b.parts.end(),
                  [](const PhysicsColliderEntry* x, const PhysicsColliderEntry* y) {
                      return x->seq < y->seq;
                  });
    }

    // A body knows its colliders, so that a body or collider leaving looks
    // at those alone, not at every collider.
    static void setOwner(PhysicsColliderEntry& e, PhysicsBodyEntry* owner) {
        if (e.owner) std::erase(e.owner->owned, &e);
        e.owner = owner;
        if (owner) owner->owned.push_back(&e);
    }

    // `b.parts` holds its solid parts (gatherParts, or one pass for many bodies).
    void rebuildBody(PhysicsBodyEntry& b) {
        removeFromWorld(b);
        ++version;
        b.chain.clear();  // its pose is given afresh below; look again at the next sync
        b.dirty = false;
        b.compound.reset();
        btCollisionShape* shape = nullptr;
        if (b.parts.size() == 1 && samePose(b.parts[0]->local, Pose{})) {
            shape = b.parts[0]->shape.get();
        } else if (!b.parts.empty()) {
            b.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.parts.size()));
            for (PhysicsColliderEntry* p : b.parts)
                b.compound->addChildShape(toBt(p->local), p->shape.get());
            shape = b.compound.get();
        }
        Pose pose = objectPose(b.rb->object());
        b.written = pose;
        if (!b.body) {
            btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape);
            b.body = std::make_unique<btRigidBody>(info);
            b.body->setUserIndex(kBodyObject);
            b.body->setUserPointer(&b);
            b.body->setUserIndex2(static_cast<int>(b.seq));
            b.body->setActivationState(DISABLE_DEACTIVATION);
            b.body->setLinearVelocity(bt(b.rb->velocity_));
        }
        wake(b);
        b.body->setCollisionShape(shape);
        b.body->setWorldTransform(toBt(pose));
        b.body->setInterpolationWorldTransform(toBt(pose));
        if (!shape) return;  // nothing to collide with: not simulated
        applyMotion(b);
        int group = b.kinematic ? kKinematic : kDynamic;
        dynamics.addRigidBody(b.body.get(), group, maskOf(group));
        dynamics.touch(b.body.get());
        b.inWorld = true;
    }

    // Mass, kinematic flag and rotation lock, as the component says now.
    void applyMotion(PhysicsBodyEntry& b) {
        Rigidbody& rb = *b.rb;
        b.kinematic = rb.kinematic_;
        b.mass = rb.mass;
        b.freeze = rb.freezeRotation;
        btRigidBody& body = *b.body;
        int flags = body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
        if (b.kinematic) {
            body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
            body.setMassProps(0, btVector3(0, 0, 0));
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
        } else {
            body.setCollisionFlags(flags);
            float mass = b.mass > 0 ? b.mass : 1.0f;
            if (!(b.mass > 0))
                world.log().warning(
                    fmt::format("{}: mass must be above 0, found {}; simulating it with 1",
                                rb.describe(), b.mass));
            btVector3 inertia(0, 0, 0);
            if (body.getCollisionShape())
                body.getCollisionShape()->calculateLocalInertia(mass, inertia);
            body.setMassProps(mass, inertia);
        }
        body.setAngularFactor(b.freeze ? 0.0f : 1.0f);
        if (b.freeze) body.setAngularVelocity(btVector3(0, 0, 0));
        body.updateInertiaTensor();
        if (!b.kinematic) body.setGravity(dynamics.getGravity());
    }

    void buildVehicle(PhysicsVehicleEntry& v, PhysicsBodyEntry& b) {
        const Vehicle& car = *v.vehicle;
        btRaycastVehicle::btVehicleTuning tuning;
        tuning.m_suspensionStiffness = 20;
        tuning.m_suspensionCompression = 4.4f;
        tuning.m_suspensionDamping = 2.3f;
        tuning.m_frictionSlip = 1000;
        tuning.m_maxSuspensionTravelCm = 500;
        // Bullet caps each wheel's push; scale the cap with the car.
        tuning.m_maxSuspensionForce = std::max(6000.0f, std::max(b.rb->mass, 1.0f) * 30.0f);
        v.raycaster = std::make_unique<VehicleRaycaster>(dynamics, b.body.get());
        v.ray = std::make_unique<btRaycastVehicle>(tuning, b.body.get(), v.raycaster.get());
        v.ray->setCoordinateSystem(0, 1, 2);
        for (const glm::vec3& p : car.wheelPositions) {
            btWheelInfo& w = v.ray->addWheel(bt(p), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                             car.suspensionRest, car.wheelRadius, tuning, p.z > 0);
            w.m_rollInfluence = 0.1f;
        }
        v.ray->resetSuspension();
        v.wheels = std::make_unique<WheelsAction>(*v.ray);
        dynamics.addAction(v.wheels.get());
        v.restSteps = 0;
        v.on = &b;
    }

    // Makes Bullet match the components: the first part of every step and query.
    void prepare() {
        // Colliders and bodies whose object is being destroyed leave now
        // (the others leave from their onDisable).
        refreshLists();
        if (Component::offUntoldCount() != offUntoldSeen) {
            offUntoldSeen = Component::offUntoldCount();
            std::vector<Collider*> gone;
            for (PhysicsColliderEntry* e : colliderList)
                if (!e->collider->isActiveAndEnabled()) gone.push_back(e->collider);
            std::vector<Rigidbody*> goneBodies;
            for (PhysicsBodyEntry* b : bodyList)
                if (!b->rb->isActiveAndEnabled()) goneBodies.push_back(b->rb);
            for (Collider* c : gone) removeCollider(*c);
            for (Rigidbody* rb : goneBodies) removeBody(*rb);
            refreshLists();
        }

        // Nothing reparented, moved or scaled anywhere since the last look:
        // every chain is as it was.
        const uint64_t transformsNow = Transform::changeCount();
        const bool anyTransformChanged = transformsNow != transformsSeen;
        transformsSeen = transformsNow;
        const uint64_t reparentsNow = Transform::reparentCount();
        if (reparentsNow != reparentsSeen) {
            reparentsSeen = reparentsNow;
            for (PhysicsColliderEntry* e : colliderList)
                if (e->collider->object().parent() != e->parentSeen) structureDirty = true;
        }
        if (structureDirty) {
            structureDirty = false;
            for (PhysicsColliderEntry* e : colliderList) {
                e->parentSeen = e->collider->object().parent();
                PhysicsBodyEntry* owner = findOwner(*e->collider);
                if (owner != e->owner) {
                    unbuild(*e);
                    setOwner(*e, owner);
                    if (owner) owner->dirty = true;
                }
            }
        }
        // Shapes: built lazily, rebuilt when their fields or scale changed.
        // A collider whose fields and transforms up to the root are as the
        // last look found them has the same shape, the same place in its
        // body and the same pose: nothing to work out for it.
        movedList.clear();
        bodyTriggers.clear();
        for (PhysicsColliderEntry* e : colliderList) {
            if (e->owner)
                bodyTriggers.push_back(e);  // parts too: those have no object of their own
            const Collider& c = *e->collider;
            const bool fieldsSeen = sameFields(c, e->seenShape) && same(c.center, e->seenCenter) &&
                                    c.isTrigger == e->seenTrigger;
            const bool chainChanged = (anyTransformChanged || e->chain.empty()) &&
                                      chainMovedSince(e->chain, e->chainSeen, c.object());
            e->moved = chainChanged || !fieldsSeen || !e->built;
            if (e->moved) movedList.push_back(e);
            if (!e->moved) continue;
            e->seenShape = c.shape();
            e->seenCenter = c.center;
            e->seenTrigger = c.isTrigger;
            ShapeKey key = keyOf(*e->collider);
            bool changed = !e->built || !(key == e->key);
            if (e->owner && !e->key.trigger && e->built && !changed) {
                Pose local = localPose(*e->owner, *e->collider);
                if (!samePose(local, e->local)) {
                    e->local = local;
                    e->owner->dirty = true;  // parts moved within their body
                }
            }
            if (!changed) continue;
            unbuild(*e);
            e->key = key;
            e->shape = makeShape(key);
            if (!e->shape) continue;
            e->built = true;
            if (e->owner && !key.trigger) {
                e->local = localPose(*e->owner, *e->collider);
                e->owner->dirty = true;
            } else {
                buildStandalone(*e);
            }
        }
        // Each body's parts come from its own colliders: loading thousands of
        // bodies stays linear.
        for (PhysicsBodyEntry* b : bodyList) {
            if (b->dirty) {
                gatherParts(*b);
                rebuildBody(*b);
            } else if (b->inWorld && (b->kinematic != b->rb->kinematic_ || b->mass != b->rb->mass ||
                                      b->freeze != b->rb->freezeRotation)) {
                bool groupChanged = b->kinematic != b->rb->kinematic_;
                if (groupChanged) removeFromWorld(*b);
                applyMotion(*b);
                ++version;
                b->chain.clear();  // a body turned kinematic takes its transform at the next sync
                if (groupChanged) {
                    b->body->setLinearVelocity(btVector3(0, 0, 0));
                    b->body->setAngularVelocity(btVector3(0, 0, 0));
                    int group = b->kinematic ? kKinematic : kDynamic;
                    dynamics.addRigidBody(b->body.get(), group, maskOf(group));
                    dynamics.touch(b->body.get());
                    b->inWorld = true;
                }
            }
        }
        retired.clear();
        for (PhysicsBodyEntry* b : bodyList) {
            Rigidbody& rb = *b->rb;
            if (b->inWorld &&
                (!same(rb.pendingForce_, glm::vec3(0)) || !same(rb.pendingImpulse_, glm::vec3(0))))
                self.pushBody(rb);
        }
        // Vehicles ride on dynamic bodies only.
        for (auto& [k, v] : vehicles) {
            Rigidbody* rb = v->vehicle->getComponent<Rigidbody>();
            PhysicsBodyEntry* b = rb ? rb->entry_ : nullptr;
            bool usable = b && b->inWorld && !b->kinematic;
            if (v->ray && (!usable || v->on != b)) destroyVehicle(*v);
            if (usable && !v->ray) buildVehicle(*v, *b);
        }
        syncPoses(false, anyTransformChanged);
    }

    // Transforms into Bullet: static colliders and triggers, kinematic bodies,
    // and dynamic bodies someone moved by hand. Only what moved is looked at:
    // before a step (and before a query) what the preparation found moved;
    // after one, the triggers riding on bodies.
    void syncPoses(bool bodyTriggersOnly, bool anyTransformChanged = true) {
        refreshLists();
        for (PhysicsColliderEntry* e : bodyTriggersOnly ? bodyTriggers : movedList) {
            if (!e->object) continue;
            const bool moved =
                bodyTriggersOnly ? chainMoved(e->chain, e->collider->object()) : e->moved;
            if (!moved) continue;
            Pose p = colliderPose(*e->collider);
            if (p == e->placed) continue;
            e->placed = p;
            wakeCarsOn(*e->object);
            e->object->setWorldTransform(toBt(p));
            dynamics.touch(e->object.get());
            wakeCarsOn(*e->object);
            ++version;
        }
        if (bodyTriggersOnly) return;
        for (PhysicsBodyEntry* b : bodyList) {
            if (!b->inWorld) continue;
            if (!(anyTransformChanged || b->chain.empty()) ||
                !chainMovedSince(b->chain, b->chainSeen, b->rb->object()))
                continue;
            Pose p = objectPose(b->rb->object());
            if (b->kinematic) {
                b->body->setWorldTransform(toBt(p));
                dynamics.touch(b->body.get());
                b->written = p;
                ++version;
            } else if (!samePose(p, b->written)) {
                wake(*b);
                b->body->setWorldTransform(toBt(p));
                dynamics.touch(b->body.get());
                b->body->setInterpolationWorldTransform(toBt(p));
                b->written = p;
                ++version;
            }
        }
    }

    void writeBack() {
        for (PhysicsBodyEntry* b : bodyList) {
            if (!b->inWorld || b->kinematic) continue;
            const btTransform& t = b->body->getWorldTransform();
            Pose p{gl(t.getOrigin()), gl(t.getRotation())};
            b->rb->object().transform().setPositionAndRotation(p.position, p.rotation);
            b->written = objectPose(b->rb->object());
        }
    }

    // ---- triggers ----------------------------------------------------------------

    Collider* colliderOf(const btCollisionObject* o, int index) const {
        if (o->getUserIndex() == kColliderObject)
            return static_cast<PhysicsColliderEntry*>(o->getUserPointer())->collider;
        if (o->getUserIndex() == kBodyObject) {
            auto* b = static_cast<PhysicsBodyEntry*>(o->getUserPointer());
            if (b->parts.empty()) return nullptr;
            std::size_t i = b->compound ? static_cast<std::size_t>(index) : 0;
            if (i >= b->parts.size() || !b->parts[i]) return nullptr;
            return b->parts[i]->collider;
        }
        return nullptr;
    }

    static TriggerPair makePair(Collider* x, Collider* y) {
        if (x->creationSequence() > y->creationSequence()) std::swap(x, y);
        return {x->creationSequence(), y->creationSequence(), x, y};
    }

    // Each collider shape of the object (a body's parts one by one) with its
    // world placement.
    template <class Visit>
    void forEachShape(const btCollisionObject& o, Visit&& visit) const {
        const btCollisionShape* shape = o.getCollisionShape();
        if (!shape) return;
        overlap::Placed placed;
        if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
            const auto& compound = static_cast<const btCompoundShape&>(*shape);
            for (int i = 0; i < compound.getNumChildShapes(); ++i)
                if (placedOf(*compound.getChildShape(i),
                             o.getWorldTransform() * compound.getChildTransform(i), placed))
                    visit(placed, colliderOf(&o, i));
        } else if (placedOf(*shape, o.getWorldTransform(), placed)) {
            visit(placed, colliderOf(&o, 0));
        }
    }

    // The trigger pairs touching now: the broadphase's pairs with a trigger
    // side whose boxes meet, decided shape by shape.
    std::vector<TriggerPair> currentPairs() {
        std::vector<TriggerPair> out;
        const btBroadphasePairArray& pairs = dynamics.getPairCache()->getOverlappingPairArray();
        for (int i = 0; i < pairs.size(); ++i) {
            const btBroadphaseProxy* p0 = pairs[i].m_pProxy0;
            const btBroadphaseProxy* p1 = pairs[i].m_pProxy1;
            const auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
            const auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
            if (!((o0->getCollisionFlags() | o1->getCollisionFlags()) &
                  btCollisionObject::CF_NO_CONTACT_RESPONSE))
                continue;
            // Bullet's own rule: two resting objects are not tested.
            if (!o0->isActive() && !o1->isActive()) continue;
            // The pair cache lets go of pairs whose boxes parted a few at a time.
            if (!TestAabbAgainstAabb2(p0->m_aabbMin, p0->m_aabbMax, p1->m_aabbMin, p1->m_aabbMax))
                continue;
            forEachShape(*o0, [&](const overlap::Placed& a, Collider* c0) {
                if (!c0) return;
                forEachShape(*o1, [&](const overlap::Placed& b, Collider* c1) {
                    if (c1 && c0 != c1 && overlap::touching(a, b)) out.push_back(makePair(c0, c1));
                });
            });
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    bool isActive(const TriggerPair& p) const {
        return std::binary_search(active.begin(), active.end(), p);
    }

    void dispatchTriggers() {
        std::vector<TriggerPair> now = currentPairs();
        std::vector<TriggerPair> exits, enters, stays;
        std::set_difference(active.begin(), active.end(), now.begin(), now.end(),
                            std::back_inserter(exits));
        std::set_difference(now.begin(), now.end(), active.begin(), active.end(),
                            std::back_inserter(enters));
        std::set_intersection(now.begin(), now.end(), active.begin(), active.end(),
                              std::back_inserter(stays));
        active = std::move(now);
        // Hooks may switch colliders off (their pairs end with an exit then)
        // or destroy objects (their colliders leave here, with an exit).
        for (const TriggerPair& p : exits) {
            sendTriggerExit(*p.ca, *p.cb);
            sendTriggerExit(*p.cb, *p.ca);
        }
        auto deliver = [&](const std::vector<TriggerPair>& list,
                           void (*send)(Collider&, Collider&)) {
            for (const TriggerPair& p : list) {
                if (!isActive(p)) continue;
                if (!p.ca->isActiveAndEnabled()) removeCollider(*p.ca);
                if (!p.cb->isActiveAndEnabled()) removeCollider(*p.cb);
                if (!isActive(p)) continue;
                send(*p.ca, *p.cb);
                if (!isActive(p)) continue;
                send(*p.cb, *p.ca);
            }
        };
        deliver(enters, &sendTriggerEnter);
        deliver(stays, &sendTriggerStay);
    }

    // ---- leaving -----------------------------------------------------------------

    void removeCollider(Collider& c) {
        PhysicsColliderEntry* e = c.entry_;
        if (!e) return;
        std::vector<TriggerPair> ended;
        std::erase_if(active, [&](const TriggerPair& p) {
            if (p.ca != &c && p.cb != &c) return false;
            ended.push_back(p);
            return true;
        });
        unbuild(*e);
        c.entry_ = nullptr;
        c.physics_ = nullptr;
        auto owned = std::move(colliders[e->seq]);
        colliders.erase(e->seq);
        listsStale = true;
        movedList.clear();  // made again by the next preparation, which comes before any use
        bodyTriggers.clear();
        ++version;
        PhysicsBodyEntry* owner = owned->owner;
        setOwner(*owned, nullptr);
        // A body in the world must not keep pointing at the retired shape.
        if (owner && owner->inWorld) {
            gatherParts(*owner);
            rebuildBody(*owner);
        }
        retired.clear();
        for (const TriggerPair& p : ended) {
            sendTriggerExit(*p.ca, *p.cb);
            sendTriggerExit(*p.cb, *p.ca);
        }
    }

    void removeBody(Rigidbody& rb) {
        PhysicsBodyEntry* b = rb.entry_;
        if (!b) return;
        rb.velocity_ = gl(b->body ? b->body->getLinearVelocity() : btVector3(0, 0, 0));
        removeFromWorld(*b);
        for (PhysicsColliderEntry* e : b->owned) {
            unbuild(*e);
            e->owner = nullptr;
        }
        b->owned.clear();
        retired.clear();
        structureDirty = true;
        rb.entry_ = nullptr;
        rb.physics_ = nullptr;
        bodies.erase(b->seq);
        listsStale = true;
        ++version;
    }
};

// ---- PhysicsWorld --------------------------------------------------------------

PhysicsWorld::PhysicsWorld(World& world) : impl_(std::make_unique<Impl>(world, *this)) {
    world.setPhysicsStep([this](float dt) { step(dt); });
}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::step(float dt) {
    Impl& m = *impl_;
    m.prepare();
    for (auto& [k, v] : m.vehicles) {
        if (!v->ray) continue;
        const Vehicle& car = *v->vehicle;
        m.restOrWake(*v, dt);
        int driven = 0;
        for (int i = 0; i < v->ray->getNumWheels(); ++i)
            if (!v->ray->getWheelInfo(i).m_bIsFrontWheel) ++driven;
        for (int i = 0; i < v->ray->getNumWheels(); ++i) {
            bool front = v->ray->getWheelInfo(i).m_bIsFrontWheel;
            v->ray->setSteeringValue(front ? car.steerRadians() : 0.0f, i);
            v->ray->applyEngineForce(
                !front && driven ? car.engineForce() / static_cast<float>(driven) : 0.0f, i);
            v->ray->setBrake(car.brakeForce(), i);
        }
    }
    m.dynamics.stepSimulation(dt, 0, dt);
    ++m.version;
    m.writeBack();
    m.syncPoses(true);
    // Since the preparation only the step moved transforms: bodies' poses
    // written back (their parts ride along unchanged within them) and the
    // triggers riding on them, given to Bullet just now. A query before
    // anything else moves compares no chains.
    m.transformsSeen = Transform::changeCount();
    // Trigger pairs as they stand after the step, not before it: the boxes
    // of what moved and the broadphase's pairs, no contacts worked out.
    m.dynamics.updateAabbs();
    m.dynamics.computeOverlappingPairs();
    m.aabbVersion = m.version;
    m.dispatchTriggers();
}

// Bullet's bounding boxes narrow the candidates; an exact yes/no test per
// shape decides (overlap.h: the same answer Bullet's full contact test
// gives, without working out how deep). Bullet is brought up to date only
// where something moved, and a box asked again before anything changed (the
// next physics step, a pose given, a collider in or out) is answered from
// memory.
std::vector<Collider*> PhysicsWorld::overlapBox(glm::vec3 centre, glm::vec3 halfExtents) {
    Impl& m = *impl_;
    m.prepare();
    const glm::vec3 half = glm::max(glm::abs(halfExtents), glm::vec3(1e-4f));
    if (m.queryVersion != m.version) {
        m.queries.clear();
        m.queryVersion = m.version;
    }
    for (const Impl::CachedQuery& q : m.queries)
        if (q.centre == centre && q.half == half) return q.found;
    if (m.aabbVersion != m.version) {
        m.dynamics.updateAabbs();
        m.aabbVersion = m.version;
    }
    const overlap::QueryBox query{centre, half};
    struct Candidates : btBroadphaseAabbCallback {
        std::vector<const btCollisionObject*> objects;
        bool process(const btBroadphaseProxy* proxy) override {
            objects.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            return true;
        }
    } candidates;
    m.dynamics.getBroadphase()->aabbTest(bt(centre - half), bt(centre + half), candidates);
    std::vector<Collider*> found;
    auto test = [&](const btCollisionShape& shape, const btTransform& t, Collider* c) {
        if (!c) return;
        const glm::vec3 at = gl(t.getOrigin());
        const glm::quat rotation = gl(t.getRotation());
        bool hit = false;
        switch (shape.getShapeType()) {
            case BOX_SHAPE_PROXYTYPE:
                hit = overlap::boxBox(
                    query, at, rotation,
                    gl(static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin()));
                break;
            case SPHERE_SHAPE_PROXYTYPE:
                hit = overlap::boxSphere(query, at,
                                         static_cast<const btSphereShape&>(shape).getRadius());
                break;
            case CAPSULE_SHAPE_PROXYTYPE: {
                const auto& capsule = static_cast<const btCapsuleShape&>(shape);
                hit = overlap::boxCapsule(query, at, rotation, capsule.getRadius(),
                                          2 * capsule.getHalfHeight());
                break;
            }
            default:
                break;  // colliders make only these three
        }
        if (hit) found.push_back(c);
    };
    for (const btCollisionObject* o : candidates.objects) {
        const btCollisionShape* shape = o->getCollisionShape();
        if (!shape) continue;
        if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
            const auto& compound = static_cast<const btCompoundShape&>(*shape);
            for (int i = 0; i < compound.getNumChildShapes(); ++i)
                test(*compound.getChildShape(i),
                     o->getWorldTransform() * compound.getChildTransform(i), m.colliderOf(o, i));
        } else {
            test(*shape, o->getWorldTransform(), m.colliderOf(o, 0));
        }
    }
    std::sort(found.begin(), found.end(), [](Collider* a, Collider* b) {
        return a->creationSequence() < b->creationSequence();
    });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    constexpr std::size_t kRemembered = 8;
    if (m.queries.size() == kRemembered) m.queries.erase(m.queries.begin());
    m.queries.push_back({centre, half, found});
    return found;
}

bool PhysicsWorld::touching(const Collider& a, const Collider& b) const {
    for (const TriggerPair& p : impl_->active)
        if ((p.ca == &a && p.cb == &b) || (p.ca == &b && p.cb == &a)) return true;
    return false;
}

bool PhysicsWorld::inTrigger(const Collider& trigger, const Object& who) const {
    for (const TriggerPair& p : impl_->active) {
        const Collider* other = p.ca == &trigger ? p.cb : p.cb == &trigger ? p.ca : nullptr;
        if (!other) continue;
        if (&other->object() == &who) return true;
        if (Rigidbody* rb = ownerOf(*other); rb && &rb->object() == &who) return true;
    }
    return false;
}

glm::vec3 PhysicsWorld::gravity() const {
    return gl(impl_->dynamics.getGravity());
}

void PhysicsWorld::setGravity(glm::vec3 g) {
    impl_->dynamics.setGravity(bt(g));
    for (auto& [k, b] : impl_->bodies)
        if (b->inWorld && !b->kinematic) {
            Impl::wake(*b);
            b->body->setGravity(bt(g));
        }
}

std::size_t PhysicsWorld::colliderCount() const {
    return impl_->colliders.size();
}

void PhysicsWorld::add(Collider& c) {
    if (c.entry_) return;
    auto e = std::make_unique<PhysicsColliderEntry>();
    e->collider = &c;
    e->seq = c.creationSequence();
    e->parentSeen = c.object().parent();
    c.entry_ = e.get();
    c.physics_ = this;
    impl_->colliders.emplace(e->seq, std::move(e));
    impl_->listsStale = true;
    ++impl_->version;
    impl_->structureDirty = true;
}

void PhysicsWorld::remove(Collider& c) {
    impl_->removeCollider(c);
}

void PhysicsWorld::add(Rigidbody& rb) {
    if (rb.entry_) return;
    auto b = std::make_unique<PhysicsBodyEntry>();
    b->rb = &rb;
    b->seq = rb.creationSequence();
    rb.entry_ = b.get();
    rb.physics_ = this;
    impl_->bodies.emplace(b->seq, std::move(b));
    impl_->listsStale = true;
    ++impl_->version;
    impl_->structureDirty = true;
}

void PhysicsWorld::remove(Rigidbody& rb) {
    impl_->removeBody(rb);
}

void PhysicsWorld::add(Vehicle& v) {
    auto& keys = impl_->vehicleKeys;
    if (keys.count(&v)) return;
    uint64_t k = ++impl_->vehicleSeq;
    keys[&v] = k;
    auto e = std::make_unique<PhysicsVehicleEntry>();
    e->vehicle = &v;
    impl_->vehicles.emplace(k, std::move(e));
}

void PhysicsWorld::remove(Vehicle& v) {
    auto& keys = impl_->vehicleKeys;
    auto it = keys.find(&v);
    if (it == keys.end()) return;
    impl_->destroyVehicle(*impl_->vehicles[it->second]);
    impl_->vehicles.erase(it->second);
    keys.erase(it);
}

void PhysicsWorld::bodyChanged(Rigidbody&) {
    // Read again at the next step's preparation (mass, kinematic, rotation lock).
}

glm::vec3 PhysicsWorld::bodyVelocity(const Rigidbody& rb) const {
    if (!rb.entry_ || !rb.entry_->body) return rb.velocity_;
    return gl(rb.entry_->body->getLinearVelocity());
}

void PhysicsWorld::setBodyVelocity(Rigidbody& rb, glm::vec3 v) {
    if (!rb.entry_ || !rb.entry_->body) return;
    if (rb.entry_->kinematic) return;  // kinematic bodies move by their transform
    Impl::wake(*rb.entry_);
    rb.entry_->body->setLinearVelocity(bt(v));
}

void PhysicsWorld::pushBody(Rigidbody& rb) {
    PhysicsBodyEntry* b = rb.entry_;
    if (!b || !b->inWorld) return;  // kept on the component until the body exists
    if (!b->kinematic) {
        Impl::wake(*b);
        b->body->applyCentralForce(bt(rb.pendingForce_));
        b->body->applyCentralImpulse(bt(rb.pendingImpulse_));
    }
    rb.pendingForce_ = rb.pendingImpulse_ = glm::vec3(0);
}

void PhysicsWorld::teleportBody(Rigidbody& rb) {
    PhysicsBodyEntry* b = rb.entry_;
    if (!b || !b->body) return;
    Pose p = objectPose(rb.object());
    Impl::wake(*b);
    b->body->setWorldTransform(toBt(p));
    if (b->inWorld) impl_->dynamics.touch(b->body.get());
    b->body->setInterpolationWorldTransform(toBt(p));
    b->body->setLinearVelocity(btVector3(0, 0, 0));
    b->body->setAngularVelocity(btVector3(0, 0, 0));
    b->body->clearForces();
    b->written = p;
    ++impl_->version;
}

bool PhysicsWorld::asleep(const Rigidbody& rb) const {
    return rb.entry_ && rb.entry_->body && rb.entry_->inWorld && sleeping(*rb.entry_->body);
}

Rigidbody* PhysicsWorld::ownerOf(const Collider& c) const {
    return c.entry_ && c.entry_->owner ? c.entry_->owner->rb : nullptr;
}

}  // namespace engine
