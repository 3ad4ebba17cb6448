#pragma once
// Generation-checked handles. Every object and component gets one when it is
// created; references store the handle, never the pointer, so a destroyed
// target reads as none instead of dangling.
#include <cstdint>
#include <vector>

namespace engine {

struct Handle {
    uint32_t index = 0;  // 0 is the null handle
    uint32_t generation = 0;
    bool isNull() const { return index == 0; }
    friend bool operator==(Handle, Handle) = default;
};

class Identified;

// Process-wide table, main thread only. Slots are reused with a bumped
// generation so that an old handle never resolves to a new occupant.
class HandleTable {
public:
    static Handle add(Identified* target);
    static void remove(Handle h);
    static Identified* resolve(Handle h) {
        auto& t = slots();
        if (h.index == 0 || h.index >= t.size()) return nullptr;
        const Slot& s = t[h.index];
        return s.generation == h.generation ? s.target : nullptr;
    }
    static std::size_t liveCount();

private:
    struct Slot {
        Identified* target = nullptr;
        uint32_t generation = 1;
        uint32_t nextFree = 0;
    };
    static std::vector<Slot>& slots();
};

// Base of everything a reference can point at.
class Identified {
public:
    Handle handle() const { return handle_; }

protected:
    Identified() : handle_(HandleTable::add(this)) {}
    ~Identified() { HandleTable::remove(handle_); }
    // Makes references read as none before the memory actually goes away
    // (destruction is deferred to the end of the frame).
    void invalidateHandle() {
        HandleTable::remove(handle_);
        handle_ = {};
    }
    Identified(const Identified&) = delete;
    Identified& operator=(const Identified&) = delete;

private:
    Handle handle_;
};

}  // namespace engine
