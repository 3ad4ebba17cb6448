/*
 * Builds the messages for missing scene parts: the component and child variants only work out a
 * name and pass it on to throwMissing.
 */
#include "engine/core/require.h"

#include <fmt/format.h>

#include "engine/core/ref.h"
#include "engine/core/registry.h"

namespace engine {

void throwMissing(const Object& object, std::string_view what) {
    throw NullReference(fmt::format("{} has no {}", object.path(), what));
}

void throwMissingComponent(const Object& object, const std::type_info& type) {
    throwMissing(object, componentDisplayName(std::type_index(type)));
}

Object& requireChild(const Object& object, int index) {
    if (Object* child = object.child(index)) return *child;
    // No return follows, because throwMissing is declared noreturn.
    throwMissing(object, fmt::format("child {}", index));
}

}  // namespace engine
