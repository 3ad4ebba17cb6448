#pragma once
// One queue of calls scheduled by operation name, emptied at one point of
// the frame (after updates). Entries hold a component handle, so a call whose
// component has died is dropped without ever touching it.
//
// A queued call is one small record: due time, order, component, operation.
// Arguments are rare and live in a side table, so that running a burst of
// calls reads memory in order.
#include <cstdint>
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
    void cancel(Component& c, const OpInfo* op);  // null op: every call of c
    bool isPending(const Component& c, const OpInfo* op) const;
    // Runs every call due at or before `now` that was scheduled before this
    // dispatch began (a call scheduled from a call waits for the next frame).
    void dispatch(World& world, double now);
    std::size_t size() const { return live_; }

private:
    struct Key {
        double due;
        uint64_t seq;
        Handle component;
        const OpInfo* op;  // null once cancelled
        double repeat;
        uint32_t arg;  // index into args_ plus one; 0: no argument
    };
    struct Later {
        bool operator()(const Key& a, const Key& b) const {
            return a.due != b.due ? a.due > b.due : a.seq > b.seq;
        }
    };
    void push(Key key);
    void run(World& world, Key key);
    void runDue(World& world, double now);
    uint32_t storeArg(Value v);
    void dropArg(uint32_t index);
    template <class F>
    void forEachQueued(F&& f);

    std::vector<Key> heap_;
    std::vector<Key> deferred_;  // queued during a dispatch, in order
    bool dispatching_ = false;
    struct SortKey {
        uint64_t dueBits;
        uint32_t seq;  // order within the burst
        uint32_t index;
    };
    static void radixSort(std::vector<SortKey>& keys, std::vector<SortKey>& scratch);
    std::vector<Key> running_;  // a burst taken out of the heap, in order
    std::vector<Key> sorted_;
    std::vector<SortKey> order_, scratch_;
    std::size_t runningAt_ = 0;
    std::vector<Value> args_;
    std::vector<uint32_t> freeArgs_;
    uint64_t nextSeq_ = 0;
    std::size_t live_ = 0;
};

}  // namespace engine
