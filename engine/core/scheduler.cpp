#include "engine/core/scheduler.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace engine {

namespace {
constexpr int64_t kNever = INT64_MAX / 4;  // a slice no frame reaches
}  // namespace

int64_t Scheduler::sliceOf(double due) {
    const double slice = std::floor(due * kSlicesPerSecond);
    if (!(slice >= 0)) return -1;  // before the first frame: due at once
    if (!(slice < 0x1p60)) return kNever;
    return static_cast<int64_t>(slice);
}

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

void Scheduler::place(const Key& key) {
    const int64_t slice = sliceOf(key.due);
    if (slice <= opened_) {
        incoming_.push_back(key);
    } else if (slice - opened_ < kRingSlices) {
        const auto slot = static_cast<std::size_t>(slice & (kRingSlices - 1));
        ring_[slot].push_back(key);
        ringUsed_[slot / 64] |= uint64_t{1} << (slot % 64);
    } else {
        far_.push_back(key);
        std::push_heap(far_.begin(), far_.end(), Later{});
    }
}

void Scheduler::push(Key key) {
    key.seq = nextSeq_++;
    staged_.push_back(key);
}

// The ring is far larger than the caches, so the slices' ends are seldom in
// them: touching them all first lets their misses overlap, instead of one
// call waiting for memory at each append.
void Scheduler::placeStaged() {
    for (const Key& k : staged_) {
        const int64_t slice = sliceOf(k.due);
        if (slice > opened_ && slice - opened_ < kRingSlices) {
            const std::vector<Key>& v = ring_[static_cast<std::size_t>(slice & (kRingSlices - 1))];
            if (v.data() == nullptr) continue;
            const auto end = reinterpret_cast<std::uintptr_t>(v.data() + v.size());
            __builtin_prefetch(reinterpret_cast<const void*>(end), 1);
            __builtin_prefetch(reinterpret_cast<const void*>(end + sizeof(Key) - 1),
                               1);  // it may span two lines
        }
    }
    for (const Key& k : staged_) place(k);
    staged_.clear();
}

void Scheduler::schedule(Component& c, const OpInfo& op, double due, float repeat, Value arg) {
    if (std::isnan(due)) due = 0;  // would break the order of the whole queue
    push(Key{due, 0, c.handle(), &op, repeat, storeArg(std::move(arg))});
    ++c.pendingCalls_;
    ++live_;
}

// Visits every queued entry until `f` returns true.
template <class Self, class F>
void Scheduler::forEachQueued(Self& self, F&& f) {
    for (std::size_t i = self.runAt_; i < self.run_.size(); ++i)
        if (f(self.run_[i])) return;
    for (auto& k : self.incoming_)
        if (f(k)) return;
    for (auto& k : self.staged_)
        if (f(k)) return;
    for (std::size_t word = 0; word < self.ringUsed_.size(); ++word) {
        for (uint64_t bits = self.ringUsed_[word]; bits; bits &= bits - 1) {
            for (auto& k : self.ring_[word * 64 + static_cast<std::size_t>(std::countr_zero(bits))])
                if (f(k)) return;
        }
    }
    for (auto& k : self.far_)
        if (f(k)) return;
}

void Scheduler::cancel(Component& c, const OpInfo* which) {
    if (c.pendingCalls_ == 0) return;
    const Handle h = c.handle();
    // Cancelled calls stay queued with no operation and are skipped when due,
    // or dropped by the next compaction.
    forEachQueued(*this, [&](Key& k) {
        if (k.op && k.component == h && (!which || k.op == which)) {
            k.op = nullptr;
            dropArg(k.arg);
            k.arg = 0;
            --c.pendingCalls_;
            --live_;
            ++cancelled_;
        }
        return c.pendingCalls_ == 0;
    });
}

bool Scheduler::isPending(const Component& c, const OpInfo* op) const {
    if (c.pendingCalls_ == 0) return false;
    if (!op) return true;
    const Handle h = c.handle();
    bool found = false;
    forEachQueued(*this, [&](const Key& k) { return found = k.op == op && k.component == h; });
    return found;
}

std::size_t Scheduler::queued() const {
    std::size_t n = 0;
    forEachQueued(*this, [&n](const Key&) { return ++n, false; });
    return n;
}

// Drops cancelled entries and those of components that have died, once they
// outnumber the live ones: many cancelled far-off calls would otherwise hold
// memory and lengthen every cancel until they came due.
void Scheduler::compact() {
    auto dead = [this](const Key& k) {
        if (!k.op) return true;
        if (HandleTable::resolve(k.component)) return false;
        dropArg(k.arg);
        --live_;
        return true;
    };
    run_.erase(run_.begin(), run_.begin() + static_cast<std::ptrdiff_t>(runAt_));
    runAt_ = 0;
    std::erase_if(run_, dead);  // keeps the order
    std::erase_if(incoming_, dead);
    std::erase_if(staged_, dead);
    for (std::size_t word = 0; word < ringUsed_.size(); ++word) {
        for (uint64_t bits = ringUsed_[word]; bits; bits &= bits - 1) {
            const std::size_t slot = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            std::erase_if(ring_[slot], dead);
            if (ring_[slot].empty()) ringUsed_[word] &= ~(uint64_t{1} << (slot % 64));
        }
    }
    std::erase_if(far_, dead);
    std::make_heap(far_.begin(), far_.end(), Later{});
    cancelled_ = 0;
}

void Scheduler::openSlicesUpTo(int64_t last) {
    if (last <= opened_) return;
    // Every slice of the ring lies before `last` when time jumps past it.
    const int64_t end = opened_ + 1 + std::min(last - opened_, kRingSlices);
    for (int64_t slice = opened_ + 1; slice < end; ++slice) {
        const auto slot = static_cast<std::size_t>(slice & (kRingSlices - 1));
        uint64_t& word = ringUsed_[slot / 64];
        const uint64_t bit = uint64_t{1} << (slot % 64);
        if (!(word & bit)) continue;
        word &= ~bit;
        incoming_.insert(incoming_.end(), ring_[slot].begin(), ring_[slot].end());
        ring_[slot].clear();  // keeps its memory for the slice's next turn
    }
    opened_ = last;
    // Calls beyond the ring move in as it advances.
    while (!far_.empty() && sliceOf(far_.front().due) - opened_ < kRingSlices) {
        std::pop_heap(far_.begin(), far_.end(), Later{});
        const Key k = far_.back();
        far_.pop_back();
        place(k);
    }
}

void Scheduler::run(World& world, const Key& key) {
    if (!key.op) {  // cancelled
        --cancelled_;
        return;
    }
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

// Brings the calls that arrived in opened slices into the sorted run.
// Spreads the calls over as many buckets as there are calls, by due time,
// then sorts each bucket. A frame's due times lie spread enough that most
// buckets hold one or two calls, which takes far fewer (mispredicted)
// comparisons than one sort of the whole; the buckets follow due time, so
// at worst (every call in one bucket) this is that one sort.
void Scheduler::sortByDue(std::vector<Key>& keys) {
    const std::size_t n = keys.size();
    auto sortWhole = [&keys] { std::sort(keys.begin(), keys.end(), Earlier{}); };
    if (n < 32) return sortWhole();
    const auto [lo, hi] = std::minmax_element(
        keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.due < b.due; });
    const double scale = static_cast<double>(n - 1) / (hi->due - lo->due);
    if (!std::isfinite(scale)) return sortWhole();  // all due at once, or too far apart to spread
    const double first = lo->due;
    auto bucket = [first, scale, n](double due) {
        const double at = (due - first) * scale;  // never decreases with `due`
        return at < static_cast<double>(n - 1) ? static_cast<std::size_t>(at) : n - 1;
    };
    bucketEnds_.assign(n + 1, 0);
    for (const Key& k : keys) ++bucketEnds_[bucket(k.due) + 1];
    for (std::size_t b = 1; b <= n; ++b) bucketEnds_[b] += bucketEnds_[b - 1];
    sorted_.resize(n);
    for (const Key& k : keys) sorted_[bucketEnds_[bucket(k.due)]++] = k;
    std::size_t begin = 0;
    for (std::size_t b = 0; b < n; ++b) {
        const std::size_t end = bucketEnds_[b];
        if (end - begin > 1)
            std::sort(sorted_.begin() + static_cast<std::ptrdiff_t>(begin),
                      sorted_.begin() + static_cast<std::ptrdiff_t>(end), Earlier{});
        begin = end;
    }
    keys.swap(sorted_);
}

void Scheduler::sortIncoming() {
    if (incoming_.empty()) return;
    sortByDue(incoming_);
    if (runAt_ == run_.size()) {
        run_.swap(incoming_);
    } else {
        merged_.clear();
        std::merge(run_.begin() + static_cast<std::ptrdiff_t>(runAt_), run_.end(),
                   incoming_.begin(), incoming_.end(), std::back_inserter(merged_), Earlier{});
        run_.swap(merged_);
    }
    runAt_ = 0;
    incoming_.clear();
}

void Scheduler::dispatch(World& world, double now) {
    if (cancelled_ >= 64 && cancelled_ > live_) compact();
    placeStaged();
    openSlicesUpTo(sliceOf(now));
    sortIncoming();
    // Calls scheduled from here on go to `incoming_` or further out, so that
    // none of them runs in this pass.
    while (runAt_ < run_.size() && run_[runAt_].due <= now) {
        const Key key = run_[runAt_++];
        run(world, key);
    }
    if (runAt_ == run_.size()) {
        run_.clear();
        runAt_ = 0;
    }
}

}  // namespace engine
