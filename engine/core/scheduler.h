#pragma once
// One queue of calls scheduled by operation name, emptied at one point of
// the frame (after updates). Entries hold a component handle, so a call whose
// component has died is dropped without ever touching it.
//
// The queue is a calendar: game time is cut into slices of 1/64 s, and a
// ring of slices covers the next four minutes or so. The calls scheduled in
// a frame are filed under their slices together when the next dispatch
// begins; it then takes the slices that time has reached, sorts their calls
// (due time, then order of scheduling) and runs the due ones front to back.
// So a call costs about the same whether ten or a million wait, and a
// frame's work follows the calls due in it. Calls beyond the ring wait in a
// heap of their own and move into the ring as it comes within reach.
#include <array>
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
    // `repeat` > 0: runs again every `repeat` seconds until cancelled.
    void schedule(Component& c, const OpInfo& op, double due, float repeat, Value arg);
    void cancel(Component& c, const OpInfo* op);  // null op: every call of c
    bool isPending(const Component& c, const OpInfo* op) const;
    // Runs every call due at or before `now` that was scheduled before this
    // dispatch began (a call scheduled from a call waits for the next frame).
    void dispatch(World& world, double now);
    std::size_t size() const { return live_; }
    // Entries held, cancelled ones included until a compaction drops them.
    std::size_t queued() const;

private:
    struct Key {
        double due;
        uint64_t seq;
        Handle component;
        const OpInfo* op;  // null once cancelled
        float repeat;
        uint32_t arg;  // index into args_ plus one; 0: no argument
    };
    struct Later {
        bool operator()(const Key& a, const Key& b) const {
            return a.due != b.due ? a.due > b.due : a.seq > b.seq;
        }
    };
    struct Earlier {
        bool operator()(const Key& a, const Key& b) const { return Later{}(b, a); }
    };
    static constexpr double kSlicesPerSecond = 64;   // a power of two: slicing is exact
    static constexpr int64_t kRingSlices = 1 << 14;  // about four minutes ahead
    static int64_t sliceOf(double due);

    void push(Key key);
    void place(const Key& key);
    void placeStaged();
    void run(World& world, const Key& key);
    void openSlicesUpTo(int64_t slice);
    void sortIncoming();
    void sortByDue(std::vector<Key>& keys);
    void compact();
    uint32_t storeArg(Value v);
    void dropArg(uint32_t index);
    template <class Self, class F>
    static void forEachQueued(Self& self, F&& f);

    // Slices up to and including `opened_` have been taken out of the ring:
    // their calls stand in `run_` in order from `runAt_` on, or in `incoming_`
    // (arrived since, unsorted) until the next dispatch sorts them in. Calls
    // scheduled during a dispatch for an opened slice so wait for the next.
    int64_t opened_ = -1;
    std::vector<Key> staged_;  // scheduled since the last dispatch, not yet placed
    std::vector<Key> run_;
    std::size_t runAt_ = 0;
    std::vector<Key> incoming_;
    // Scratch for sorting and merging, kept from frame to frame.
    std::vector<Key> merged_, sorted_;
    std::vector<uint32_t> bucketEnds_;
    std::vector<std::vector<Key>> ring_ = std::vector<std::vector<Key>>(kRingSlices);
    std::array<uint64_t, kRingSlices / 64> ringUsed_{};  // one bit per non-empty slice
    std::vector<Key> far_;                               // a heap by Later: beyond the ring

    std::vector<Value> args_;
    std::vector<uint32_t> freeArgs_;
    uint64_t nextSeq_ = 0;
    std::size_t live_ = 0;
    std::size_t cancelled_ = 0;  // entries still queued with no operation
};

}  // namespace engine
