// What the engine's physics layer costs on top of Bullet: 200 moving bodies
// and 50 trigger volumes, (a) a full engine frame (one physics step with
// transform sync and trigger hooks) against (b) the same bodies in a
// btDiscreteDynamicsWorld built here, stepped once (its one pass of contact
// detection inside the step) with the touching trigger pairs read from its
// contact manifolds: Bullet doing the same detection once, and nothing
// more. BM_PhysicsLayerRatio reports a / b as "ratio"; the goal is at most 1.3.
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "bench/smoke.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

namespace {

constexpr int kBodies = 200;
constexpr int kTriggers = 50;
constexpr float kStep = 0.02f;
constexpr float kArea = 20;  // bodies and triggers within ±kArea on x and z
constexpr int kRetarget = 50;

// Counts what a trigger volume hears, as a game's zone would.
class ZoneCounter : public engine::Component {
public:
    int events = 0;
    void onTriggerEnter(engine::Collider&) override { ++events; }
    void onTriggerStay(engine::Collider&) override { ++events; }
    void onTriggerExit(engine::Collider&) override { ++events; }
};

struct Layout {
    std::vector<glm::vec3> bodies, triggers;
    Layout() {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> xz(-kArea, kArea), y(-1, 1);
        for (int i = 0; i < kBodies; ++i) bodies.push_back({xz(rng), y(rng), xz(rng)});
        for (int i = 0; i < kTriggers; ++i) triggers.push_back({xz(rng), 0, xz(rng)});
    }
};

// Every so often each body heads for a new point of the area, so that
// bodies keep crossing triggers and each other.
glm::vec3 heading(std::mt19937& rng, glm::vec3 from) {
    std::uniform_real_distribution<float> xz(-kArea, kArea);
    glm::vec3 d = glm::vec3(xz(rng), 0, xz(rng)) - from;
    d.y = 0;
    return glm::length(d) > 1e-3f ? glm::normalize(d) * 3.0f : glm::vec3(0);
}

class EngineScene {
public:
    EngineScene() {
        engine::registerEngineTypes();
        engine::Registry::get().add<ZoneCounter>("BenchZoneCounter");
        physics_.setGravity({0, 0, 0});
        Layout l;
        for (glm::vec3 p : l.bodies) {
            engine::Object* o = world_.createObject("Body");
            o->transform().setPosition(p);
            o->addComponent<engine::SphereCollider>()->radius = 0.3f;
            bodies_.push_back(o->addComponent<engine::Rigidbody>());
        }
        for (glm::vec3 p : l.triggers) {
            engine::Object* o = world_.createObject("Zone");
            o->transform().setPosition(p);
            auto* b = o->addComponent<engine::BoxCollider>();
            b->size = glm::vec3(3);
            b->isTrigger = true;
            zones_.push_back(o->addComponent<ZoneCounter>());
        }
    }
    void step() {
        if (steps_++ % kRetarget == 0)
            for (engine::Rigidbody* rb : bodies_)
                rb->setVelocity(heading(rng_, rb->object().transform().position()));
        world_.step(kStep);
    }
    int events() const {
        int n = 0;
        for (auto* z : zones_) n += z->events;
        return n;
    }
    engine::World& world() { return world_; }

private:
    engine::World world_;
    engine::PhysicsWorld& physics_ = world_.service<engine::PhysicsWorld>();
    std::vector<engine::Rigidbody*> bodies_;
    std::vector<ZoneCounter*> zones_;
    std::mt19937 rng_{11};
    int steps_ = 0;
};

class RawScene {
public:
    RawScene() {
        world_.setGravity(btVector3(0, 0, 0));
        Layout l;
        for (glm::vec3 p : l.bodies) {
            btVector3 inertia;
            sphere_.calculateLocalInertia(1, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &sphere_, inertia);
            auto b = std::make_unique<btRigidBody>(info);
            b->setWorldTransform(
                btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            b->setActivationState(DISABLE_DEACTIVATION);
            world_.addRigidBody(b.get());
            bodies_.push_back(std::move(b));
        }
        for (glm::vec3 p : l.triggers) {
            auto t = std::make_unique<btCollisionObject>();
            t->setCollisionShape(&box_);
            t->setCollisionFlags(t->getCollisionFlags() |
                                 btCollisionObject::CF_NO_CONTACT_RESPONSE);
            t->setWorldTransform(
                btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            world_.addCollisionObject(t.get());
            triggers_.push_back(std::move(t));
        }
    }
    ~RawScene() {
        for (auto& b : bodies_) world_.removeRigidBody(b.get());
        for (auto& t : triggers_) world_.removeCollisionObject(t.get());
    }
    void step() {
        if (steps_++ % kRetarget == 0)
            for (auto& b : bodies_) {
                const btVector3& o = b->getWorldTransform().getOrigin();
                glm::vec3 v = heading(rng_, {o.x(), o.y(), o.z()});
                b->setLinearVelocity(btVector3(v.x, v.y, v.z));
            }
        world_.stepSimulation(kStep, 0, kStep);
        // The trigger pairs as the step's own detection left them.
        touching_ = 0;
        for (int i = 0, n = dispatcher_.getNumManifolds(); i < n; ++i) {
            const btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
            if (!((m->getBody0()->getCollisionFlags() | m->getBody1()->getCollisionFlags()) &
                  btCollisionObject::CF_NO_CONTACT_RESPONSE))
                continue;
            for (int p = 0; p < m->getNumContacts(); ++p)
                if (m->getContactPoint(p).getDistance() <= 0) {
                    ++touching_;
                    break;
                }
        }
        pairs_ += touching_;
    }
    long pairs() const { return pairs_; }
    btDiscreteDynamicsWorld& world() { return world_; }

private:
    btSphereShape sphere_{0.3f};
    btBoxShape box_{btVector3(1.5f, 1.5f, 1.5f)};
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_{&config_};
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &config_};
    std::vector<std::unique_ptr<btRigidBody>> bodies_;
    std::vector<std::unique_ptr<btCollisionObject>> triggers_;
    std::mt19937 rng_{11};
    int steps_ = 0;
    int touching_ = 0;
    long pairs_ = 0;
};

void BM_PhysicsEngineStep(benchmark::State& state) {
    EngineScene scene;
    for (int i = 0; i < 100; ++i) scene.step();  // past the first, lazy build
    const int before = scene.events();
    for (auto _ : state) scene.step();
    state.counters["hooks/step"] =
        benchmark::Counter(scene.events() - before, benchmark::Counter::kAvgIterations);
}
// A fixed number of steps, so that the hook count compares across builds.
BENCHMARK(BM_PhysicsEngineStep)->Iterations(bench::iterations(3000));

void BM_PhysicsRawBulletStep(benchmark::State& state) {
    RawScene scene;
    for (int i = 0; i < 100; ++i) scene.step();
    long before = scene.pairs();
    for (auto _ : state) scene.step();
    state.counters["pairs/step"] = benchmark::Counter(static_cast<double>(scene.pairs() - before),
                                                      benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PhysicsRawBulletStep)->Iterations(bench::iterations(3000));

// The engine's scene and Bullet's alone in one loop, step for step, so that
// both times see the same machine load: counters "engine_us" and
// "bullet_us" a step, and "ratio", engine over Bullet.
template <class Engine, class Raw>
void stepSideBySide(benchmark::State& state, Engine& engineScene, Raw& raw, int warmUp) {
    for (int i = 0; i < warmUp; ++i) {
        engineScene.step();
        raw.step();
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration engineTime{}, rawTime{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        engineScene.step();
        auto t1 = Clock::now();
        raw.step();
        auto t2 = Clock::now();
        engineTime += t1 - t0;
        rawTime += t2 - t1;
    }
    const double steps = std::max(1.0, static_cast<double>(state.iterations()));
    state.counters["engine_us"] =
        std::chrono::duration<double, std::micro>(engineTime).count() / steps;
    state.counters["bullet_us"] =
        std::chrono::duration<double, std::micro>(rawTime).count() / steps;
    state.counters["ratio"] = std::chrono::duration<double>(engineTime).count() /
                              std::max(1e-12, std::chrono::duration<double>(rawTime).count());
}

void BM_PhysicsLayerRatio(benchmark::State& state) {
    EngineScene engineScene;
    RawScene raw;
    stepSideBySide(state, engineScene, raw, 100);
}
BENCHMARK(BM_PhysicsLayerRatio)->MinTime(bench::minTime(2.0));

}  // namespace

// ---- many bodies, many statics -------------------------------------------------------
namespace {

// Loading a level's bodies: n boxes, each with a BoxCollider and a dynamic
// Rigidbody, on a grid 2 m apart (none touching), through the world's first
// step, which builds them in Bullet; against Bullet alone making and adding
// the same bodies and stepping once. Counter "per_body_us" for both; the
// goal is the engine within 3 times Bullet alone at 16,000 bodies, and a
// cost per body that does not grow with n.
glm::vec3 gridPoint(int i) {
    return {static_cast<float>(i % 128) * 2, 0, static_cast<float>(i / 128) * 2};
}

void BM_LoadBodies(benchmark::State& state) {
    engine::registerEngineTypes();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto world = std::make_unique<engine::World>();
        world->service<engine::PhysicsWorld>().setGravity({0, 0, 0});
        for (int i = 0; i < n; ++i) {
            engine::Object* o = world->createObject("Body");
            o->transform().setPosition(gridPoint(i));
            o->addComponent<engine::BoxCollider>();
            o->addComponent<engine::Rigidbody>();
        }
        world->step(kStep);
        state.PauseTiming();  // tearing the world down is not loading it
        world.reset();
        state.ResumeTiming();
    }
    state.counters["per_body_us"] = benchmark::Counter(
        static_cast<double>(n) * 1e-6,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadBodies)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

struct BulletBodies {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    ~BulletBodies() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
};

void BM_LoadBodiesBulletAlone(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto raw = std::make_unique<BulletBodies>();
        raw->world.setGravity(btVector3(0, 0, 0));
        for (int i = 0; i < n; ++i) {
            auto shape = std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
            btVector3 inertia;
            shape->calculateLocalInertia(1, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, shape.get(), inertia);
            auto body = std::make_unique<btRigidBody>(info);
            const glm::vec3 p = gridPoint(i);
            body->setWorldTransform(
                btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            body->setActivationState(DISABLE_DEACTIVATION);
            raw->world.addRigidBody(body.get());
            raw->shapes.push_back(std::move(shape));
            raw->bodies.push_back(std::move(body));
        }
        raw->world.stepSimulation(kStep, 0, kStep);
        state.PauseTiming();
        raw.reset();
        state.ResumeTiming();
    }
    state.counters["per_body_us"] = benchmark::Counter(
        static_cast<double>(n) * 1e-6,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadBodiesBulletAlone)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond);

// A large level's scenery: 10,000 static box colliders on a grid, with the
// 200 moving bodies and 50 trigger volumes of the scene above among them,
// (a) an engine step against (b) Bullet alone holding the same statics the
// way Bullet is best used for scenery (static bodies of mass 0, whose boxes
// Bullet does not refresh each step) stepped once, trigger pairs read from
// its manifolds. BM_StaticCollidersRatio reports a / b as "ratio"; the goal
// is at most 1.3.
constexpr int kStatics = 10000;

glm::vec3 staticPoint(int i) {
    return {static_cast<float>(i % 100) * 0.8f - 40, -3, static_cast<float>(i / 100) * 0.8f - 40};
}

class EngineStatics {
public:
    EngineStatics() {
        for (int i = 0; i < kStatics; ++i) {
            engine::Object* o = scene_.world().createObject("Static");
            o->transform().setPosition(staticPoint(i));
            o->addComponent<engine::BoxCollider>()->size = glm::vec3(0.5f);
        }
    }
    void step() { scene_.step(); }

private:
    EngineScene scene_;
};

class RawStatics {
public:
    RawStatics() {
        for (int i = 0; i < kStatics; ++i) {
            btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &box_);
            auto b = std::make_unique<btRigidBody>(info);
            const glm::vec3 p = staticPoint(i);
            b->setWorldTransform(
                btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            scene_.world().addRigidBody(b.get());
            statics_.push_back(std::move(b));
        }
        scene_.world().setForceUpdateAllAabbs(false);
    }
    ~RawStatics() {
        for (auto& b : statics_) scene_.world().removeRigidBody(b.get());
    }
    void step() { scene_.step(); }

private:
    btBoxShape box_{btVector3(0.25f, 0.25f, 0.25f)};
    RawScene scene_;
    std::vector<std::unique_ptr<btRigidBody>> statics_;
};

void BM_StaticCollidersRatio(benchmark::State& state) {
    engine::registerEngineTypes();
    EngineStatics engineScene;
    RawStatics raw;
    stepSideBySide(state, engineScene, raw, 20);
}
BENCHMARK(BM_StaticCollidersRatio)->MinTime(bench::minTime(2.0));

}  // namespace

// ---- overlap queries ---------------------------------------------------------------
namespace {

// 300 colliders strewn over a 40 m square, as a house and its garden would
// be: turned boxes, spheres and turned capsules, static and on kinematic
// bodies, some of them triggers. The same shapes stand in a Bullet world of
// their own, where the question is put the way the engine used to put it: a
// contact test of a box shape against the world, keeping the contacts at
// distance 0 or less. Before timing, every one of the query boxes must get
// the same colliders from both.
constexpr int kShapes = 300;
constexpr int kQueryBoxes = 64;  // more than the engine remembers: every query is worked out

struct ShapeSpec {
    int kind;  // 0 box, 1 sphere, 2 capsule
    glm::vec3 at, euler, size;
    bool trigger, onBody;
};

std::vector<ShapeSpec> strewnShapes() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> xz(-20, 20), y(0, 2), angle(0, 360), len(0.2f, 2),
        unit(0, 1);
    std::vector<ShapeSpec> out;
    for (int i = 0; i < kShapes; ++i)
        out.push_back({i % 3,
                       {xz(rng), y(rng), xz(rng)},
                       {angle(rng), angle(rng), angle(rng)},
                       {len(rng), len(rng), len(rng)},
                       unit(rng) < 0.3f,
                       unit(rng) < 0.3f});
    return out;
}

std::vector<std::pair<glm::vec3, glm::vec3>> queryBoxes() {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> xz(-20, 20), y(0, 2), half(0.3f, 2.5f);
    std::vector<std::pair<glm::vec3, glm::vec3>> out;
    for (int i = 0; i < kQueryBoxes; ++i)
        out.push_back({{xz(rng), y(rng), xz(rng)}, {half(rng), half(rng), half(rng)}});
    return out;
}

class EngineShapes {
public:
    EngineShapes() {
        engine::registerEngineTypes();
        int i = 0;
        for (const ShapeSpec& s : strewnShapes()) {
            engine::Object* o = world_.createObject("Shape" + std::to_string(i++));
            o->transform().setPosition(s.at);
            o->transform().setEulerAngles(s.euler);
            engine::Collider* c = nullptr;
            if (s.kind == 0) {
                auto* b = o->addComponent<engine::BoxCollider>();
                b->size = s.size;
                c = b;
            } else if (s.kind == 1) {
                auto* sp = o->addComponent<engine::SphereCollider>();
                sp->radius = s.size.x * 0.5f;
                c = sp;
            } else {
                auto* cap = o->addComponent<engine::CapsuleCollider>();
                cap->radius = s.size.x * 0.3f;
                cap->height = s.size.y * 2;
                c = cap;
            }
            c->isTrigger = s.trigger;
            if (s.onBody) o->addComponent<engine::Rigidbody>()->setKinematic(true);
            index_[c] = static_cast<int>(index_.size());
        }
        world_.step(0.02f);
    }
    std::vector<int> query(glm::vec3 centre, glm::vec3 half) {
        std::vector<int> out;
        for (engine::Collider* c : physics_.overlapBox(centre, half)) out.push_back(index_.at(c));
        return out;
    }

private:
    engine::World world_;
    engine::PhysicsWorld& physics_ = world_.service<engine::PhysicsWorld>();
    std::map<engine::Collider*, int> index_;
};

class BulletShapes {
public:
    BulletShapes() {
        int i = 0;
        for (const ShapeSpec& s : strewnShapes()) {
            std::unique_ptr<btCollisionShape> shape;
            if (s.kind == 0)
                shape =
                    std::make_unique<btBoxShape>(btVector3(s.size.x, s.size.y, s.size.z) * 0.5f);
            else if (s.kind == 1)
                shape = std::make_unique<btSphereShape>(s.size.x * 0.5f);
            else {
                float r = s.size.x * 0.3f;
                shape = std::make_unique<btCapsuleShape>(r, std::max(s.size.y * 2 - 2 * r, 0.0f));
            }
            glm::quat q = engine::quatFromEuler(s.euler);
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(shape.get());
            o->setWorldTransform(
                btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(s.at.x, s.at.y, s.at.z)));
            o->setUserIndex(i++);
            world_.addCollisionObject(o.get());
            shapes_.push_back(std::move(shape));
            objects_.push_back(std::move(o));
        }
        world_.updateAabbs();
    }
    ~BulletShapes() {
        for (auto& o : objects_) world_.removeCollisionObject(o.get());
    }
    // GJK on the exact shapes: boxes without their margin; a sphere or a
    // capsule against the query box rounded by its margin, as Bullet meets them.
    bool gjkOverlaps(int index, glm::vec3 centre, glm::vec3 half) const {
        const btCollisionObject& o = *objects_[static_cast<std::size_t>(index)];
        const btCollisionShape* shape = o.getCollisionShape();
        btBoxShape query(btVector3(half.x, half.y, half.z));
        btTransform at(btQuaternion::getIdentity(), btVector3(centre.x, centre.y, centre.z));
        btGjkEpaSolver2::sResults r;
        if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            btBoxShape exact(static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin());
            exact.setMargin(0);
            query.setMargin(0);
            return !btGjkEpaSolver2::Distance(&query, at, &exact, o.getWorldTransform(),
                                              btVector3(1, 0, 0), r) ||
                   r.distance <= 1e-5f;
        }
        const auto* convex = static_cast<const btConvexShape*>(shape);
        return !btGjkEpaSolver2::Distance(&query, at, convex, o.getWorldTransform(),
                                          btVector3(1, 0, 0), r) ||
               r.distance <= query.getMargin() + convex->getMargin() + 1e-5f;
    }
    std::vector<int> query(glm::vec3 centre, glm::vec3 half) {
        btBoxShape box(btVector3(half.x, half.y, half.z));
        btCollisionObject q;
        q.setCollisionShape(&box);
        q.setWorldTransform(
            btTransform(btQuaternion::getIdentity(), btVector3(centre.x, centre.y, centre.z)));
        struct Callback : btCollisionWorld::ContactResultCallback {
            const btCollisionObject* self;
            std::vector<int> found;
            bool needsCollision(btBroadphaseProxy*) const override { return true; }
            btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int,
                                     int, const btCollisionObjectWrapper* w1, int, int) override {
                if (cp.getDistance() > 0) return 0;
                const btCollisionObject* other = w0->getCollisionObject() == self
                                                     ? w1->getCollisionObject()
                                                     : w0->getCollisionObject();
                found.push_back(other->getUserIndex());
                return 0;
            }
        } cb;
        cb.self = &q;
        world_.contactTest(&q, cb);
        std::sort(cb.found.begin(), cb.found.end());
        cb.found.erase(std::unique(cb.found.begin(), cb.found.end()), cb.found.end());
        return cb.found;
    }

private:
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_{&config_};
    btDbvtBroadphase broadphase_;
    btCollisionWorld world_{&dispatcher_, &broadphase_, &config_};
    std::vector<std::unique_ptr<btCollisionShape>> shapes_;
    std::vector<std::unique_ptr<btCollisionObject>> objects_;
};

// The engine's answer against the contact test's, box for box; "hits" is
// the number of colliders found over all the boxes.
void BM_OverlapBoxQuery(benchmark::State& state) {
    EngineShapes engineShapes;
    BulletShapes bullet;
    const auto boxes = queryBoxes();
    int hits = 0, contactTestMisses = 0;
    for (const auto& [centre, half] : boxes) {
        std::vector<int> mine = engineShapes.query(centre, half),
                         theirs = bullet.query(centre, half);
        // Whatever the contact test finds must be found; what it alone
        // misses must overlap by GJK's measure on the exact shapes.
        if (!std::includes(mine.begin(), mine.end(), theirs.begin(), theirs.end())) {
            state.SkipWithError("the overlap query misses a collider Bullet's contact test finds");
            return;
        }
        for (int k : mine)
            if (!std::binary_search(theirs.begin(), theirs.end(), k)) {
                if (!bullet.gjkOverlaps(k, centre, half)) {
                    state.SkipWithError("the overlap query finds a collider that does not overlap");
                    return;
                }
                ++contactTestMisses;
            }
        hits += static_cast<int>(mine.size());
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& [centre, half] = boxes[i++ % boxes.size()];
        benchmark::DoNotOptimize(engineShapes.query(centre, half));
    }
    state.counters["hits"] = hits;
    // Overlaps the contact test did not report (its box-box clipping can
    // miss a corner poking in).
    state.counters["contact_test_misses"] = contactTestMisses;
}
BENCHMARK(BM_OverlapBoxQuery);

// The baseline: the same boxes put to Bullet as a contact test.
void BM_OverlapBoxBulletContactTest(benchmark::State& state) {
    BulletShapes bullet;
    const auto boxes = queryBoxes();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& [centre, half] = boxes[i++ % boxes.size()];
        benchmark::DoNotOptimize(bullet.query(centre, half));
    }
}
BENCHMARK(BM_OverlapBoxBulletContactTest);

}  // namespace
