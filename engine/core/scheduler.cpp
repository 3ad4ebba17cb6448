#include "engine/core/scheduler.h"

#include <algorithm>

#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace engine {

uint64_t Scheduler::key(Handle c, const OpInfo* op) {
    return (static_cast<uint64_t>(c.index) << 32) | (static_cast<uint64_t>(c.generation & 0xfffu) << 20) |
           (op ? op->id & 0xfffffu : 0);
}

void Scheduler::count(Handle c, const OpInfo* op, int delta) {
    auto bump = [delta](std::unordered_map<uint64_t, int>& m, uint64_t k) {
        auto it = m.find(k);
        if (it == m.end()) {
            if (delta > 0) m.emplace(k, delta);
            return;
        }
        it->second += delta;
        if (it->second <= 0) m.erase(it);
    };
    bump(pending_, key(c, op));
    bump(pendingAny_, key(c, nullptr));
}

void Scheduler::schedule(Component& c, const OpInfo& op, double due, double repeat, Value arg) {
    heap_.push_back(Entry{due, nextSeq_++, repeat, c.handle(), &op, std::move(arg)});
    std::push_heap(heap_.begin(), heap_.end(), Later{});
    count(c.handle(), &op, +1);
}

void Scheduler::cancel(const Component& c, const OpInfo* op) {
    Handle h = c.handle();
    if (!pendingAny_.count(key(h, nullptr))) return;
    for (Entry& e : heap_) {
        if (!e.cancelled && e.component == h && (!op || e.op == op)) {
            e.cancelled = true;
            ++cancelled_;
            count(h, e.op, -1);
        }
    }
    for (Entry& e : inFlight_) {
        if (!e.cancelled && e.component == h && (!op || e.op == op)) {
            e.cancelled = true;
            count(h, e.op, -1);
        }
    }
}

bool Scheduler::isPending(const Component& c, const OpInfo* op) const {
    return (op ? pending_.count(key(c.handle(), op)) : pendingAny_.count(key(c.handle(), nullptr))) > 0;
}

void Scheduler::dispatch(World& world, double now) {
    const uint64_t horizon = nextSeq_;
    inFlight_.clear();
    while (!heap_.empty() && heap_.front().due <= now && heap_.front().seq < horizon) {
        std::pop_heap(heap_.begin(), heap_.end(), Later{});
        Entry e = std::move(heap_.back());
        heap_.pop_back();
        if (e.cancelled) {
            --cancelled_;
            continue;
        }
        auto* c = static_cast<Component*>(HandleTable::resolve(e.component));
        if (!c) {
            count(e.component, e.op, -1);
            continue;
        }
        if (e.repeat > 0) {
            e.due += e.repeat;
            e.seq = nextSeq_++;
            // Stays counted as pending: it is pushed back after the call.
            const OpInfo* op = e.op;
            Value arg = e.arg;
            inFlight_.push_back(std::move(e));
            world.callOperation(*c, *op, arg, "scheduled");
        } else {
            count(e.component, e.op, -1);
            world.callOperation(*c, *e.op, e.arg, "scheduled");
        }
    }
    for (Entry& e : inFlight_) {
        if (e.cancelled) continue;  // cancelled from inside its own call
        heap_.push_back(std::move(e));
        std::push_heap(heap_.begin(), heap_.end(), Later{});
    }
    inFlight_.clear();
}

}  // namespace engine
