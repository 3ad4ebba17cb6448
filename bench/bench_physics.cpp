// What the engine's physics layer costs on top of Bullet: 200 moving bodies
// and 50 trigger volumes, (a) a full engine frame (one physics step with
// transform sync and trigger hooks) against (b) the same bodies in a
// btDiscreteDynamicsWorld built here, stepped once (its one pass of contact
// detection inside the step) with the touching trigger pairs read from its
// contact manifolds: Bullet doing the same detection once, and nothing
// more. BM_PhysicsLayerRatio reports a / b as "ratio"; the goal is at most 1.3.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/registry.h"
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
BENCHMARK(BM_PhysicsEngineStep)->Iterations(3000);

void BM_PhysicsRawBulletStep(benchmark::State& state) {
    RawScene scene;
    for (int i = 0; i < 100; ++i) scene.step();
    long before = scene.pairs();
    for (auto _ : state) scene.step();
    state.counters["pairs/step"] = benchmark::Counter(static_cast<double>(scene.pairs() - before),
                                                      benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PhysicsRawBulletStep)->Iterations(3000);

// Both in one loop, step for step, so that the ratio sees the same machine load.
void BM_PhysicsLayerRatio(benchmark::State& state) {
    EngineScene engineScene;
    RawScene raw;
    for (int i = 0; i < 100; ++i) {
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
    state.counters["ratio"] = std::chrono::duration<double>(engineTime).count() /
                              std::max(1e-12, std::chrono::duration<double>(rawTime).count());
}
BENCHMARK(BM_PhysicsLayerRatio)->MinTime(2.0);

}  // namespace
