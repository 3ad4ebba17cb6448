#pragma once
// Base of every behaviour attached to an Object. The engine calls the hooks;
// a type only overrides the ones it needs, and the registry notes which ones
// those are so that the frame loop never visits a component for nothing.
#include <cstdint>
#include <string_view>

#include "engine/core/handle.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/core/value.h"

namespace engine {

class Object;
class World;
class Collider;
struct TypeInfo;
struct OpInfo;

class Component : public Identified {
public:
    virtual ~Component() = default;

    Object& object() const { return *object_; }
    World& world() const;
    const TypeInfo& type() const { return *type_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled and on an object that is active in the hierarchy.
    bool isActiveAndEnabled() const { return live_; }
    // Counts components that stopped being active and enabled before their
    // onDisable ran (those of an object being destroyed hear it at the end of
    // the frame), process-wide: while it stands, every component that went
    // off has been told. The physics world looks for leavers only then.
    static uint64_t offUntoldCount() { return offUntold_; }

    // Hooks. Public so that the registry can tell which ones a type overrides.
    virtual void awake() {}  // first time the object is active; even when disabled
    virtual void onEnable() {}
    virtual void start() {}  // before the first update; once
    virtual void update() {}
    virtual void fixedUpdate() {}   // every physics step
    virtual void systemUpdate() {}  // engine players (animators, timelines) after routines
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerStay(Collider&) {}
    virtual void onTriggerExit(Collider&) {}

    // Calls by operation name on this component, on game time. They keep
    // running while the object is switched off and die with the component.
    void invoke(std::string_view op, float delay, Value arg = {});
    void invokeRepeating(std::string_view op, float delay, float rate);
    void cancelInvoke(std::string_view op);
    void cancelInvoke();
    bool isInvoking(std::string_view op) const;
    bool isInvoking() const;

    // Routines belong to this component and end when its object is switched
    // off or destroyed.
    RoutineId startRoutine(Routine routine);
    // Starts an operation registered as a routine, by name.
    RoutineId startRoutine(std::string_view op, Value arg = {});
    void stopRoutine(RoutineId id);
    void stopAllRoutines();

    template <class C>
    C* getComponent() const;

    // "GameManager on /Root/Manager": for logs and errors.
    std::string describe() const;

private:
    friend class World;
    friend class Object;
    friend class RoutineRunner;
    friend class Scheduler;
    friend struct ContentAccess;
    Object* object_ = nullptr;
    const TypeInfo* type_ = nullptr;
    bool enabled_ = true;
    bool live_ = false;
    static inline uint64_t offUntold_ = 0;
    bool awoken_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool dying_ = false;
    bool disableOnDestroy_ = false;  // was live when destruction was requested
    int routineCount_ = 0;
    int pendingCalls_ = 0;
};

}  // namespace engine
