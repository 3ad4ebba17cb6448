#pragma once
// The argument of a call made by name (button bindings, timeline events,
// scheduled calls, messages, script `call`). The kind is fixed by the
// operation's signature and checked when content is loaded.
#include <string>
#include <variant>

#include "engine/core/handle.h"

namespace engine {

enum class ValueKind { None, Int, Float, Bool, String, Object, Component };

const char* valueKindName(ValueKind k);

struct ObjectArg {
    Handle handle;
};
struct ComponentArg {
    Handle handle;
};

class Value {
public:
    using Storage =
        std::variant<std::monostate, int, float, bool, std::string, ObjectArg, ComponentArg>;
    Value() = default;
    Value(int v) : v_(v) {}
    Value(float v) : v_(v) {}
    Value(bool v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(ObjectArg v) : v_(v) {}
    Value(ComponentArg v) : v_(v) {}

    ValueKind kind() const { return static_cast<ValueKind>(v_.index()); }
    int asInt() const;
    float asFloat() const;  // ints widen to float
    bool asBool() const;
    const std::string& asString() const;
    Handle asHandle() const;
    std::string describe() const;  // for logs and the trace

private:
    Storage v_;
};

}  // namespace engine
