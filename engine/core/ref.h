#pragma once
#include <string>
#include <typeinfo>

#include "engine/core/handle.h"

namespace engine {

// Thrown when code goes through an empty or destroyed reference. The engine
// catches it at every dispatch point (hooks, by-name calls, routines), logs it
// and carries on, so a missing scene object stops only the step that needed it.
struct NullReference : std::exception {
    explicit NullReference(std::string what) : message(std::move(what)) {}
    const char* what() const noexcept override { return message.c_str(); }
    std::string message;
};

[[noreturn]] void throwNullReference(const std::type_info& type);

// A weak, generation-checked reference to an Object or a component.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : handle_(target ? target->handle() : Handle{}) {}

    T* get() const { return static_cast<T*>(HandleTable::resolve(handle_)); }
    T* operator->() const { return checked(); }
    T& operator*() const { return *checked(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& other) const { return get() == other.get(); }
    bool operator==(const T* other) const { return get() == other; }
    Handle handle() const { return handle_; }
    void reset() { handle_ = {}; }

private:
    T* checked() const {
        T* p = get();
        if (!p) throwNullReference(typeid(T));
        return p;
    }
    Handle handle_;
};

}  // namespace engine
