#include "engine/core/scheduler.h"

#include <algorithm>
#include <cstring>

#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace engine {

namespace {
// Game time is never negative, so the bit patterns order like the values.
uint64_t dueBits(double due) {
    if (!(due > 0)) due = 0;  // -0 and NaN sort first
    uint64_t bits;
    std::memcpy(&bits, &due, sizeof bits);
    return bits;
}
}  // namespace

uint32_t Scheduler::storeArg(Value v) {
    if (v.kind() == ValueKind::None) return 0;
    uint32_t index;
    if (!freeArgs_.empty()) {
        index = freeArgs_.back();
        freeArgs_.pop_back();
        args_[index] = std::move(v);
    } else {
        index = static_cast<uint32_t>(args_.size());
        args_.push_back(std::move(v));
    }
    return index + 1;
}

void Scheduler::dropArg(uint32_t index) {
    if (index == 0) return;
    args_[index - 1] = Value{};
    freeArgs_.push_back(index - 1);
}

void Scheduler::push(Key key) {
    key.seq = nextSeq_++;
    // Calls queued while a dispatch runs (a repeat, or one scheduled from a
    // call) wait outside the heap until it ends: at the heap's front, an
    // entry that is due but not runnable this dispatch would hide the due
    // calls behind it.
    if (dispatching_) {
        deferred_.push_back(key);
        return;
    }
    heap_.push_back(key);
    std::push_heap(heap_.begin(), heap_.end(), Later{});
}

void Scheduler::schedule(Component& c, const OpInfo& op, double due, double repeat, Value arg) {
    push(Key{due, 0, c.handle(), &op, repeat, storeArg(std::move(arg))});
    ++c.pendingCalls_;
    ++live_;
}

template <class F>
void Scheduler::forEachQueued(F&& f) {
    for (Key& k : heap_) f(k);
    for (std::size_t i = runningAt_; i < running_.size(); ++i) f(running_[i]);
    for (Key& k : deferred_) f(k);
}

void Scheduler::cancel(Component& c, const OpInfo* which) {
    if (c.pendingCalls_ == 0) return;
    const Handle h = c.handle();
    // Cancelled calls stay queued with no operation and are skipped when due.
    forEachQueued([&](Key& k) {
        if (k.op && k.component == h && (!which || k.op == which)) {
            k.op = nullptr;
            dropArg(k.arg);
            k.arg = 0;
            --c.pendingCalls_;
            --live_;
        }
    });
}

bool Scheduler::isPending(const Component& c, const OpInfo* op) const {
    if (c.pendingCalls_ == 0) return false;
    if (!op) return true;
    const Handle h = c.handle();
    auto match = [&](const Key& k) { return k.op == op && k.component == h; };
    if (std::any_of(heap_.begin(), heap_.end(), match)) return true;
    if (std::any_of(deferred_.begin(), deferred_.end(), match)) return true;
    return std::any_of(running_.begin() + static_cast<std::ptrdiff_t>(runningAt_), running_.end(), match);
}

void Scheduler::run(World& world, Key key) {
    if (!key.op) return;  // cancelled
    auto* c = static_cast<Component*>(HandleTable::resolve(key.component));
    if (!c) {  // the component died: its calls die with it
        dropArg(key.arg);
        --live_;
        return;
    }
    const OpInfo* op = key.op;
    if (key.repeat > 0) {
        // Back in the queue before it runs, so that it can cancel itself.
        Value arg = key.arg ? args_[key.arg - 1] : Value{};
        Key next = key;
        next.due += key.repeat;
        push(next);
        world.callOperation(*c, *op, arg, "scheduled");
    } else {
        Value arg;
        if (key.arg) {
            arg = std::move(args_[key.arg - 1]);
            dropArg(key.arg);
        }
        --c->pendingCalls_;
        --live_;
        world.callOperation(*c, *op, arg, "scheduled");
    }
}

// Stable LSD radix sort by (due, seq), 16 bits a pass: order within the
// burst first, then the due time's bits (non-negative doubles order like
// their bit patterns). A pass whose digit is the same for every record is
// skipped, which for a burst of nearby times leaves only a few passes.
void Scheduler::radixSort(std::vector<SortKey>& keys, std::vector<SortKey>& scratch) {
    scratch.resize(keys.size());
    auto pass = [&](auto digit) {
        std::vector<uint32_t> count(65537, 0);
        for (const SortKey& k : keys) ++count[digit(k) + 1];
        for (const uint32_t c : count)
            if (c == keys.size()) return;  // one digit for all: nothing to reorder
        for (std::size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
        for (const SortKey& k : keys) scratch[count[digit(k)]++] = k;
        keys.swap(scratch);
    };
    for (int shift = 0; shift < 32; shift += 16)
        pass([shift](const SortKey& k) { return (k.seq >> shift) & 0xffffu; });
    for (int shift = 0; shift < 64; shift += 16)
        pass([shift](const SortKey& k) { return static_cast<uint32_t>((k.dueBits >> shift) & 0xffffu); });
}

void Scheduler::dispatch(World& world, double now) {
    // Calls run guarded, but the deferred calls must reach the heap whatever
    // happens: hence the scope object.
    struct Settle {
        Scheduler& s;
        ~Settle() {
            s.dispatching_ = false;
            for (const Key& k : s.deferred_) {
                s.heap_.push_back(k);
                std::push_heap(s.heap_.begin(), s.heap_.end(), Later{});
            }
            s.deferred_.clear();
        }
    };
    dispatching_ = true;
    Settle settle{*this};
    runDue(world, now);
}

void Scheduler::runDue(World& world, double now) {
    const uint64_t horizon = nextSeq_;
    auto isDue = [now, horizon](const Key& k) { return k.due <= now && k.seq < horizon; };
    // Few due calls: pop them off the heap one by one.
    constexpr int kPopsBeforeBulk = 256;
    int popped = 0;
    while (!heap_.empty() && isDue(heap_.front())) {
        if (++popped > kPopsBeforeBulk) break;
        std::pop_heap(heap_.begin(), heap_.end(), Later{});
        const Key key = heap_.back();
        heap_.pop_back();
        run(world, key);
    }
    if (heap_.empty() || !isDue(heap_.front())) return;
    // A burst: taking the due calls out in one pass and sorting them is far
    // cheaper than sifting the heap for each one.
    auto split = std::partition(heap_.begin(), heap_.end(), [&](const Key& k) { return !isDue(k); });
    running_.assign(split, heap_.end());
    heap_.erase(split, heap_.end());
    std::make_heap(heap_.begin(), heap_.end(), Later{});
    // Sort small (due, order, index) records rather than whole calls, then
    // lay the calls out in that order so that running them reads memory
    // front to back.
    uint64_t firstSeq = UINT64_MAX, lastSeq = 0;
    for (const Key& k : running_) {
        firstSeq = std::min(firstSeq, k.seq);
        lastSeq = std::max(lastSeq, k.seq);
    }
    if (lastSeq - firstSeq > UINT32_MAX) {  // a burst too long for 32-bit order numbers
        std::sort(running_.begin(), running_.end(), [](const Key& a, const Key& b) { return Later{}(b, a); });
        for (runningAt_ = 0; runningAt_ < running_.size();) {
            const Key key = running_[runningAt_++];
            run(world, key);
        }
        running_.clear();
        runningAt_ = 0;
        return;
    }
    order_.resize(running_.size());
    for (std::size_t i = 0; i < running_.size(); ++i)
        order_[i] = {dueBits(running_[i].due), static_cast<uint32_t>(running_[i].seq - firstSeq),
                     static_cast<uint32_t>(i)};
    radixSort(order_, scratch_);
    sorted_.resize(running_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) sorted_[i] = running_[order_[i].index];
    running_.swap(sorted_);
    for (runningAt_ = 0; runningAt_ < running_.size();) {
        const Key key = running_[runningAt_++];
        run(world, key);
    }
    running_.clear();
    runningAt_ = 0;
}

}  // namespace engine
