// The player or the car moved the way a person would: by the stick, frame
// by frame, until they arrive.
#include "engine/headless/physics_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/headless/runner.h"
#include "engine/headless/script.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/vehicle.h"

namespace engine {

namespace {

// How long walk-to and drive-to try before they fail.
constexpr int kWalkSeconds = 60;
constexpr int kDriveSeconds = 120;

using headless::ArgReader;
using headless::RunContext;
using headless::ScriptRef;

// The stick is let go however the command ends.
struct StickRelease {
    World& world;
    ~StickRelease() { world.input().setStick({0, 0}); }
};

CharacterWalker* findPlayer(World& w) {
    for (CharacterWalker* c : w.findObjectsOfType<CharacterWalker>())
        if (c->isActiveAndEnabled()) return c;
    return nullptr;
}

Vehicle* findCar(World& w) {
    for (Vehicle* v : w.findObjectsOfType<Vehicle>())
        if (v->isActiveAndEnabled() && v->playerControl()) return v;
    return nullptr;
}

// The one found on a command's first frame, for as long as it still
// qualifies: looking the whole scene through on every frame of a long walk
// or drive costs more than the frame itself.
template <class T>
class Found {
public:
    Found(T* (*find)(World&), bool (*qualifies)(const T&)) : find_(find), qualifies_(qualifies) {}
    T* get(World& w) {
        if (T* c = cached_.get(); c && qualifies_(*c)) return c;
        T* c = find_(w);
        cached_ = c;
        return c;
    }

private:
    T* (*find_)(World&);
    bool (*qualifies_)(const T&);
    Ref<T> cached_;
};

Found<CharacterWalker> livePlayer() {
    return {&findPlayer, [](const CharacterWalker& c) { return c.isActiveAndEnabled(); }};
}
Found<Vehicle> drivenCar() {
    return {&findCar, [](const Vehicle& v) { return v.isActiveAndEnabled() && v.playerControl(); }};
}

Collider* triggerOf(const Object& o) {
    for (Collider* c : o.getComponents<Collider>())
        if (c->isTrigger && c->isActiveAndEnabled()) return c;
    return nullptr;
}

std::string where(const glm::vec3& p) {
    return fmt::format("({:.2f}, {:.2f}, {:.2f})", p.x, p.y, p.z);
}

glm::vec2 flat(const glm::vec3& v) {
    return {v.x, v.z};
}

// The nearest solid collider just ahead of the player that is not its own.
std::string inTheWay(World& w, const CharacterWalker& player, glm::vec2 dir) {
    const Object& me = player.object();
    glm::vec3 centre = me.transform().position();
    float reach = 0.5f;
    if (const CapsuleCollider* cap = player.getComponent<CapsuleCollider>()) {
        centre = me.transform().transformPoint(cap->center);
        reach = cap->radius + 0.3f;
    }
    centre += glm::vec3(dir.x, 0, dir.y) * reach;
    const Collider* best = nullptr;
    float bestDistance = 0;
    for (Collider* c : w.service<PhysicsWorld>().overlapBox(centre, {0.3f, 0.4f, 0.3f})) {
        if (c->isTrigger || &c->object() == &me) continue;
        if (Rigidbody* rb = c->attachedRigidbody(); rb && &rb->object() == &me) continue;
        float d = glm::length(c->object().transform().position() - me.transform().position());
        if (!best || d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return best ? best->describe() : "nothing";
}

void walkTo(RunContext& run, const ScriptRef& ref) {
    World& w = run.world();
    StickRelease release{w};
    const int64_t limit = run.framesFor(kWalkSeconds);
    const std::string expected =
        fmt::format("the player reaching {} within {} s", ref.describe(), kWalkSeconds);
    Found<CharacterWalker> players = livePlayer();
    for (int64_t frame = 0;; ++frame) {
        CharacterWalker* player = players.get(w);
        if (!player) run.fail(expected, "no live CharacterWalker");
        Object& target = run.resolve(ref);
        const Collider* trigger = triggerOf(target);
        glm::vec3 at = player->object().transform().position();
        glm::vec2 to = flat(target.transform().position() - at);
        float distance = glm::length(to);
        bool arrived = trigger ? w.service<PhysicsWorld>().inTrigger(*trigger, player->object())
                               : distance <= 0.2f;
        if (arrived) return;
        glm::vec2 dir = distance > 1e-6f ? to / distance : glm::vec2(0, 1);
        if (frame >= limit) {
            run.fail(expected,
                     fmt::format("player at {}, {:.2f} m from {} {}; in the way: {}", where(at),
                                 distance, target.path(), trigger ? "(not in its trigger)" : "",
                                 inTheWay(w, *player, dir)));
        }
        // Slow down over the last half metre so as not to walk past a small goal.
        w.input().setStick(dir * std::clamp(distance / 0.5f, 0.35f, 1.0f));
        run.frame();
    }
}

void teleport(RunContext& run, const ScriptRef& ref) {
    World& w = run.world();
    CharacterWalker* player = findPlayer(w);
    if (!player)
        run.fail("a player (a live CharacterWalker) to teleport", "no live CharacterWalker");
    glm::vec3 to = run.resolve(ref).transform().position();
    if (Rigidbody* rb = player->getComponent<Rigidbody>())
        rb->teleport(to);
    else
        player->object().transform().setPosition(to);
}

// The car is inside the target's trigger box, switched on or not, with the
// chassis' half length to spare: a stop line or parking spot that takes the
// wheel usually switches itself off in the same step, so by the time the
// command looks the trigger has left the physics world.
bool withinTriggerBox(const Object& target, const Vehicle& car) {
    for (const BoxCollider* box : target.getComponents<BoxCollider>()) {
        if (!box->isTrigger) continue;
        glm::vec3 local =
            target.transform().inverseTransformPoint(car.object().transform().position()) -
            box->center;
        glm::vec3 half = box->size * 0.5f + glm::vec3(2.5f);
        if (std::abs(local.x) <= half.x && std::abs(local.y) <= half.y &&
            std::abs(local.z) <= half.z)
            return true;
    }
    return false;
}

void driveTo(RunContext& run, const ScriptRef& ref) {
    World& w = run.world();
    StickRelease release{w};
    const int64_t limit = run.framesFor(kDriveSeconds);
    const std::string expected =
        fmt::format("the car reaching {} within {} s", ref.describe(), kDriveSeconds);
    Ref<Vehicle> driven;
    Found<Vehicle> cars = drivenCar();
    for (int64_t frame = 0;; ++frame) {
        Vehicle* car = cars.get(w);
        if (!car) {
            // The game took the wheel during the drive: that is arriving when it
            // happened at the target.
            Vehicle* taken = driven.get();
            if (taken && withinTriggerBox(run.resolve(ref), *taken)) return;
            if (taken)
                run.fail(
                    expected,
                    fmt::format("the game took the car away from the player at {}, short of {}",
                                where(taken->object().transform().position()),
                                run.resolve(ref).path()));
            run.fail(expected, "no live Vehicle under player control");
        }
        driven = car;
        Object& target = run.resolve(ref);
        const Collider* trigger = triggerOf(target);
        const Transform& t = car->object().transform();
        glm::vec2 to = flat(target.transform().position() - t.position());
        float distance = glm::length(to);
        bool arrived = trigger ? w.service<PhysicsWorld>().inTrigger(*trigger, car->object())
                               : distance <= 1.0f;
        if (arrived) return;
        if (frame >= limit)
            run.fail(expected,
                     fmt::format("car at {}, {:.2f} m from {}, speed {:.2f} m/s",
                                 where(t.position()), distance, target.path(), car->speed()));
        glm::vec2 fwd = flat(t.forward());
        if (glm::length(fwd) > 1e-6f) fwd = glm::normalize(fwd);
        // Positive angles turn from forward (+z) toward +x, as positive steer does.
        float angle = std::atan2(fwd.y * to.x - fwd.x * to.y, glm::dot(fwd, to));
        float steer = std::clamp(angle / glm::radians(std::max(car->maxSteer, 1.0f)), -1.0f, 1.0f);
        float wanted = std::clamp(distance * 0.7f, 2.0f, 15.0f);
        float throttle = std::clamp((wanted - car->speed()) * 0.5f, -1.0f, 1.0f);
        w.input().setStick({steer, throttle});
        run.frame();
    }
}

}  // namespace

void registerPhysicsScriptCommands() {
    static bool done = false;
    if (done) return;
    done = true;
    auto& t = headless::ScriptCommands::get();
    // `limit`: the seconds after which the command gives up (for the run's estimate of its length).
    auto command = [&t](const char* name, void (*fn)(RunContext&, const ScriptRef&), double limit) {
        t.addCommand({name, std::string(name) + " REF", [name, fn, limit](ArgReader& r) {
                          ScriptRef ref = r.ref();
                          return headless::makeStep(std::string(name) + " " + ref.describe(),
                                                    [ref, fn](RunContext& run) { fn(run, ref); },
                                                    {.seconds = limit});
                      }});
    };
    command("walk-to", &walkTo, kWalkSeconds);
    command("teleport", &teleport, 0);
    command("drive-to", &driveTo, kDriveSeconds);
}

}  // namespace engine
