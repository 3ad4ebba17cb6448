#pragma once
// "This scene object must have that": the component or child a step needs.
// What is missing throws NullReference, which the engine catches at every
// dispatch point, so a missing scene object stops only the step that needed
// it, with a log line "<object path> has no <what>".
#include <string_view>
#include <typeinfo>

#include "engine/core/object.h"

namespace engine {

// NullReference with the one wording: "<object path> has no <what>".
[[noreturn]] void throwMissing(const Object& object, std::string_view what);
// The same, naming a component type by its registered name.
[[noreturn]] void throwMissingComponent(const Object& object, const std::type_info& type);

// The object's first live component of type T (or derived from it).
template <class T>
T& require(const Object& object) {
    if (T* found = object.getComponent<T>()) return *found;
    throwMissingComponent(object, typeid(T));
}

// Child `index` of the object, in transform order.
Object& requireChild(const Object& object, int index);

}  // namespace engine
