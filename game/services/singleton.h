#pragma once
// Base for a component of which the whole run has exactly one: T derives
// from Singleton<T>. Instance(world) finds the T in the loaded scenes or
// makes one on a new object that survives scene loads, and once any T has
// been destroyed it refuses for good ("application quitting"): a component
// asking for the service from its own teardown must not bring a fresh one
// to life.
//
// World teardown runs no hooks, so quitting is set by
//   - the destruction of a T instance during the run (a scene unload, an
//     explicit destroy): its onDestroy sets the flag;
//   - Singleton<T>::applicationQuitting(), for a shutdown path that wants
//     the refusal before it tears the world down.
// The flag is per T and per process; a process that starts a fresh run in a
// new World (tests, repeated headless runs) calls resetForNewRun() first.
//
// The game's own services do not use this base: they store themselves in a
// static Ref when created (see AdNetworkManager and its neighbours).
#include <mutex>
#include <string>
#include <typeinfo>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace game {

namespace singleton_detail {
// "game::Foo": the C++ name of the type, readable.
std::string typeName(const std::type_info& type);
// "~game::Foo (engine::Object)": how the log shows a scene object.
std::string objectText(const engine::Object& object);
}  // namespace singleton_detail

template <class T>
class Singleton : public engine::Component {
public:
    // The single T; none once quitting has begun. T must be registered.
    static engine::Ref<T> Instance(engine::World& world);

    static void applicationQuitting() { applicationIsQuitting = true; }
    static bool isQuitting() { return applicationIsQuitting; }
    static void resetForNewRun() {
        std::lock_guard guard(_lock);
        _instance.reset();
        applicationIsQuitting = false;
    }

    void onDestroy() override { applicationIsQuitting = true; }

private:
    static inline engine::Ref<T> _instance;
    // Recursive: a T whose awake asks for Instance while it is being
    // created must not deadlock on its own creation.
    static inline std::recursive_mutex _lock;
    static inline bool applicationIsQuitting = false;
};

template <class T>
engine::Ref<T> Singleton<T>::Instance(engine::World& world) {
    const std::string name = singleton_detail::typeName(typeid(T));
    if (applicationIsQuitting) {
        world.log().warning(
            "[Singleton] Instance '" + name +
            "' already destroyed on application quit. Won't create again - returning null.");
        return {};
    }
    std::lock_guard guard(_lock);
    if (_instance) return _instance;

    _instance = world.findObjectOfType<T>();
    if (world.findObjectsOfType<T>().size() > 1) {
        world.log().error(
            "[Singleton] Something went really wrong  - there should never be more than 1 "
            "singleton! Reopenning "
            "the scene might fix it.");
        return _instance;
    }
    if (!_instance) {
        engine::Object* holder = world.createObject("");
        _instance = holder->addComponent<T>();
        holder->setName("~" + name);
        world.keepAlive(holder);
        world.log().info("[Singleton] An instance of " + name + " is needed in the scene, so '" +
                         singleton_detail::objectText(*holder) +
                         "' was created with DontDestroyOnLoad.");
    } else {
        world.log().info("[Singleton] Using instance already created: " +
                         _instance->object().name());
    }
    return _instance;
}

}  // namespace game
