#pragma once
// A list of calls bound in content (a button's click, a timeline's start and
// end). Content-bound calls and run-time listeners are kept apart: removing
// all listeners removes only the run-time ones, the content stays.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ref.h"
#include "engine/core/value.h"

namespace engine {

class Object;
struct TypeInfo;
struct OpInfo;

// One call resolved when the content was loaded: no names are looked up when
// it fires. A null type means an operation of the object itself (SetActive).
struct Binding {
    Ref<Object> target;
    const TypeInfo* type = nullptr;
    const OpInfo* op = nullptr;
    std::string objectOp;  // "SetActive" when type is null
    Value arg;
    std::string describe() const;  // "GameManager.Next on /Canvas/Win"
};

class Component;

class Event {
public:
    using Listener = std::function<void()>;
    // A listener that belongs to a component: it is skipped once the
    // component is gone, so a lambda capturing it can never dangle.
    void addListener(Component& owner, Listener l);
    // A free listener; it must not capture anything that can die first.
    void addListener(Listener l) { runtime_.push_back({Handle{}, false, std::move(l)}); }
    void removeAllListeners() { runtime_.clear(); }
    void addBinding(Binding b) { bound_.push_back(std::move(b)); }
    const std::vector<Binding>& bindings() const { return bound_; }
    std::size_t runtimeListenerCount() const { return runtime_.size(); }
    bool empty() const { return bound_.empty() && runtime_.empty(); }
    // Content-bound calls first, in content order, then run-time listeners
    // in the order they were added.
    void invoke() const;

private:
    struct Runtime {
        Handle owner;
        bool owned;
        Listener fn;
    };
    std::vector<Binding> bound_;
    std::vector<Runtime> runtime_;
};

// `via` names the caller kind in the trace ("binding", "timeline").
void invokeBinding(const Binding& b, std::string_view via = "binding");

}  // namespace engine
