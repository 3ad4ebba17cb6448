/*
 * Carries a component's requests to its world: switching on and off, delayed calls by operation
 * name, and routines. Names are resolved to an OpInfo through the component's type, then the
 * world's scheduler or routine runner takes over. Both object_ and type_ must be set first, as
 * Object::attachComponent does. Once dying_ is set, no call is scheduled and no routine is
 * started.
 */
#include "engine/core/component.h"

#include <fmt/format.h>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace engine {

void throwNullReference(const std::type_info& type) {
    const TypeInfo* t = Registry::get().find(std::type_index(type));
    // An unregistered type falls back to the name the C++ runtime gives it, except Object itself.
    std::string name = t ? t->name : (type == typeid(Object) ? "object" : type.name());
    throw NullReference(fmt::format("a reference to {} is none (unset or destroyed)", name));
}

World& Component::world() const {
    return object_->world();
}

void Component::setEnabled(bool on) {
    if (enabled_ == on || dying_) return;
    enabled_ = on;
    // On an inactive object only the flag changes, because the component is not live either way.
    if (object_->activeInHierarchy()) world().setLive(*this, on);
}

std::string Component::describe() const {
    return fmt::format("{} on {}", type_ ? type_->name : "component",
                       object_ ? object_->path() : "?");
}

namespace {
const OpInfo* findOrLog(const Component& c, std::string_view op) {
    const OpInfo* info = c.type().findOp(op);
    if (!info)
        c.world().log().error(
            fmt::format("{} has no operation \"{}\" to call by name", c.describe(), op));
    return info;
}
}  // namespace

void Component::invoke(std::string_view op, float delay, Value arg) {
    if (dying_) return;
    // A negative delay counts as 0: at game time 10, a delay of 1.5 is due at 11.5 and a delay of
    // -2 at 10. The 0 stands where invokeRepeating() passes its rate.
    if (const OpInfo* info = findOrLog(*this, op))
        world().scheduler().schedule(*this, *info, world().time().gameTime + std::max(0.0f, delay),
                                     0, std::move(arg));
}

void Component::invokeRepeating(std::string_view op, float delay, float rate) {
    if (dying_) return;
    // The rate is raised to at least 0.0001, so a zero or negative rate cannot arrive as the 0
    // that invoke() passes.
    if (const OpInfo* info = findOrLog(*this, op))
        world().scheduler().schedule(*this, *info, world().time().gameTime + std::max(0.0f, delay),
                                     std::max(rate, 1e-4f), {});
}

void Component::cancelInvoke(std::string_view op) {
    // An unknown name must stop here: a null info is how cancelInvoke() without a name asks for
    // all calls of this component.
    if (const OpInfo* info = type().findOp(op)) world().scheduler().cancel(*this, info);
}

void Component::cancelInvoke() {
    world().scheduler().cancel(*this, nullptr);
}

bool Component::isInvoking(std::string_view op) const {
    const OpInfo* info = type().findOp(op);
    return info && world().scheduler().isPending(*this, info);
}

bool Component::isInvoking() const {
    return pendingCalls_ > 0;
}

RoutineId Component::startRoutine(Routine routine) {
    if (dying_ || !object_->activeInHierarchy()) {
        world().log().warning(fmt::format(
            "Routine not started: {} is on an object that is switched off", describe()));
        return 0;
    }
    return world().routines().start(*this, std::move(routine));
}

RoutineId Component::startRoutine(std::string_view op, Value arg) {
    const OpInfo* info = findOrLog(*this, op);
    if (!info) return 0;
    if (!info->isRoutine) {
        world().log().error(fmt::format("{}.{} is not a routine", type().name, op));
        return 0;
    }
    try {
        // The other overload checks that the object is active, after the routine has been made. An
        // exception from making or starting it becomes an error line and the id 0.
        return startRoutine(info->makeRoutine(*this, arg));
    } catch (const std::exception& e) {
        world().log().error(fmt::format("{}.{} stopped: {}", type().name, op, e.what()));
        return 0;
    }
}

void Component::stopRoutine(RoutineId id) {
    world().routines().stop(id);
}

void Component::stopAllRoutines() {
    world().routines().stopAll(*this);
}

}  // namespace engine
