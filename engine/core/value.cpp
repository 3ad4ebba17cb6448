/*
 * Reads a stored call argument as the type the receiver wants. Each reader tries the kinds it can
 * convert and otherwise returns a neutral default (zero, false, empty text or an empty handle)
 * instead of throwing, so a mismatch passes silently.
 */
#include "engine/core/value.h"

#include <fmt/format.h>

namespace engine {

const char* valueKindName(ValueKind k) {
    switch (k) {
        case ValueKind::None:
            return "nothing";
        case ValueKind::Int:
            return "an integer";
        case ValueKind::Float:
            return "a number";
        case ValueKind::Bool:
            return "true or false";
        case ValueKind::String:
            return "a string";
        case ValueKind::Object:
            return "an object reference";
        case ValueKind::Component:
            return "a component reference";
    }
    return "?";
}

int Value::asInt() const {
    if (auto* i = std::get_if<int>(&v_)) return *i;
    // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    if (auto* f = std::get_if<float>(&v_)) return static_cast<int>(*f);
    if (auto* b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
    return 0;
}

float Value::asFloat() const {
    if (auto* f = std::get_if<float>(&v_)) return *f;
    if (auto* i = std::get_if<int>(&v_)) return static_cast<float>(*i);
    // Bools end up here as 0, although asInt turns true into 1.
    return 0.0f;
}

bool Value::asBool() const {
    if (auto* b = std::get_if<bool>(&v_)) return *b;
    if (auto* i = std::get_if<int>(&v_)) return *i != 0;
    // Floats are not converted, so even 1.0f reads as false.
    return false;
}

const std::string& Value::asString() const {
    // The static string gives the returned reference something to point at when no text is held. A
    // reference to held text lasts only as long as this value keeps it.
    static const std::string empty;
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    return empty;
}

Handle Value::asHandle() const {
    if (auto* o = std::get_if<ObjectArg>(&v_)) return o->handle;
    if (auto* c = std::get_if<ComponentArg>(&v_)) return c->handle;
    return {};
}

std::string Value::describe() const {
    switch (kind()) {
        case ValueKind::None:
            return "";
        case ValueKind::Int:
            return fmt::format("{}", std::get<int>(v_));
        case ValueKind::Float:
            return fmt::format("{}", std::get<float>(v_));
        case ValueKind::Bool:
            return std::get<bool>(v_) ? "true" : "false";
        case ValueKind::String:
            return std::get<std::string>(v_);
        case ValueKind::Object:
        case ValueKind::Component:
            // References print as the handle's index, so describing one does not need its target
            // to be alive.
            return fmt::format("#{}", asHandle().index);
    }
    return "";
}

}  // namespace engine
