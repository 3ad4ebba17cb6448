#pragma once
// One queue of calls scheduled by operation name, emptied at one point of
// the frame (after updates). Entries hold a component handle, so a call whose
// component has died is dropped without ever touching it.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/value.h"

namespace engine {

class Component;
struct OpInfo;
class World;

class Scheduler {
public:
    void schedule(Component& c, const OpInfo& op, double due, double repeat, Value arg);
    void cancel(const Component& c, const OpInfo* op);  // null op: every call of c
    bool isPending(const Component& c, const OpInfo* op) const;
    // Runs every call due at or before `now` that was scheduled before this
    // dispatch began (a call scheduled from a call waits for the next frame).
    void dispatch(World& world, double now);
    std::size_t size() const { return heap_.size() - cancelled_; }

private:
    struct Entry {
        double due;
        uint64_t seq;
        double repeat;
        Handle component;
        const OpInfo* op;
        Value arg;
        bool cancelled = false;
    };
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.due != b.due ? a.due > b.due : a.seq > b.seq;
        }
    };
    static uint64_t key(Handle c, const OpInfo* op);
    void count(Handle c, const OpInfo* op, int delta);

    std::vector<Entry> heap_;
    std::vector<Entry> inFlight_;  // repeating calls taken out while they run
    std::unordered_map<uint64_t, int> pending_;  // (component, op) -> live entries
    std::unordered_map<uint64_t, int> pendingAny_;  // component -> live entries
    uint64_t nextSeq_ = 0;
    std::size_t cancelled_ = 0;
};

}  // namespace engine
