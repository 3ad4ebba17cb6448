#include "engine/core/event.h"

#include <fmt/format.h>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace engine {

std::string Binding::describe() const {
    Object* o = target.get();
    std::string where = o ? o->path() : std::string("a destroyed object");
    if (!type) return fmt::format("GameObject.{} on {}", objectOp, where);
    return fmt::format("{}.{} on {}", type->name, op ? op->name : "?", where);
}

void invokeBinding(const Binding& b, std::string_view via) {
    Object* o = b.target.get();
    if (!o) return;  // the target went away: nothing to call, as with a destroyed listener
    if (!b.type) {
        if (b.objectOp == "SetActive") {
            if (o->world().trace().enabled())
                o->world().trace().emit("call", {{"call", "GameObject.SetActive"},
                                                 {"on", o->path()},
                                                 {"via", via},
                                                 {"arg", b.arg.asBool()}});
            o->setActive(b.arg.asBool());
        }
        return;
    }
    // The component is looked up by its registered type each time: the
    // object may have lost or gained it since the content was loaded.
    Component* c = o->getComponent(*b.type);
    if (!c) {
        o->world().log().error(
            fmt::format("Bound call {} found no {} on the object", b.describe(), b.type->name));
        return;
    }
    o->world().callOperation(*c, *b.op, b.arg, via);
}

void Event::addListener(Component& owner, Listener l) {
    runtime_.push_back({owner.handle(), true, std::move(l)});
}

void Event::invoke() const {
    // Copies: a handler may rebind this very event (a skip button does).
    std::vector<Binding> bound = bound_;
    std::vector<Runtime> runtime = runtime_;
    for (const Binding& b : bound) invokeBinding(b);
    for (const Runtime& r : runtime) {
        Component* owner = nullptr;
        if (r.owned) {
            owner = static_cast<Component*>(HandleTable::resolve(r.owner));
            if (!owner) continue;
        }
        try {
            r.fn();
        } catch (const std::exception& e) {
            if (!owner) throw;
            owner->world().log().error(
                fmt::format("Listener of {} stopped: {}", owner->describe(), e.what()));
        }
    }
}

}  // namespace engine
