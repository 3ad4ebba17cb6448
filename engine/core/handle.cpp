/*
 * Hands out and takes back the slots behind handles. Free slots form a list linked through
 * nextFree from gFreeHead, ended by 0, and add() uses it before growing the table.
 */
#include "engine/core/handle.h"

namespace engine {

namespace {
uint32_t gFreeHead = 0;
std::size_t gLive = 0;
}  // namespace

std::vector<HandleTable::Slot>& HandleTable::slots() {
    static std::vector<Slot> table(1);  // slot 0 stays empty: the null handle
    return table;
}

Handle HandleTable::add(Identified* target) {
    auto& t = slots();
    uint32_t index;
    if (gFreeHead != 0) {
        index = gFreeHead;
        gFreeHead = t[index].nextFree;
    } else {
        index = static_cast<uint32_t>(t.size());
        t.emplace_back();
    }
    t[index].target = target;
    t[index].nextFree = 0;
    ++gLive;
    return Handle{index, t[index].generation};
}

void HandleTable::remove(Handle h) {
    auto& t = slots();
    // A null or stale handle is ignored, so removing twice cannot free a slot's new occupant.
    if (h.index == 0 || h.index >= t.size() || t[h.index].generation != h.generation) return;
    Slot& s = t[h.index];
    s.target = nullptr;
    ++s.generation;
    // Generation 0 is skipped on wrap-around.
    if (s.generation == 0) s.generation = 1;
    s.nextFree = gFreeHead;
    gFreeHead = h.index;
    --gLive;
}

std::size_t HandleTable::liveCount() {
    return gLive;
}

}  // namespace engine
