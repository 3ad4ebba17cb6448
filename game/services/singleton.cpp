/*
 * Builds the readable type and object names for Singleton's log messages.
 */
#include "game/services/singleton.h"

#include <cstdlib>
#include <memory>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace game::singleton_detail {

std::string typeName(const std::type_info& type) {
#if defined(__GNUG__)
    int status = 0;
    // __cxa_demangle allocates with malloc, so std::free must release the buffer; if it fails, the
    // raw type name serves.
    std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && readable) return readable.get();
#endif
    return type.name();
}

std::string objectText(const engine::Object& object) {
    return object.name() + " (engine::Object)";
}

}  // namespace game::singleton_detail
