/*
 * Drives coroutines from their first step to their destruction. start runs a routine to its first
 * wait, resumeDue continues it whenever isDue agrees, and finish reports an error, lowers the
 * owner's count and destroys the frame. A finished entry keeps its place with a null frame until a
 * later erase, so indices hold during a pass. A routine that is executing is only marked stopped,
 * since destroying a coroutine that is not suspended is undefined behaviour.
 */
#include "engine/core/routine_runner.h"

#include <algorithm>

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/ref.h"

namespace engine {

RoutineRunner::~RoutineRunner() {
    // Bypasses finish, so no error is logged and no owner is touched.
    for (Entry& e : entries_)
        if (e.frame) e.frame.destroy();
}

std::size_t RoutineRunner::size() const {
    return static_cast<std::size_t>(std::count_if(
        entries_.begin(), entries_.end(), [](const Entry& e) { return e.frame && !e.stopped; }));
}

RoutineId RoutineRunner::start(Component& owner, Routine routine) {
    Routine::Handle h = routine.release();
    if (!h) return 0;
    // Must precede the first resume, because await_suspend reads the frame count and clocks
    // through this pointer.
    h.promise().time = &time_;
    const RoutineId id = nextId_++;
    entries_.push_back(Entry{id, h, owner.handle(), &owner});
    ++owner.routineCount_;
    // Run to the first wait now, as a plain call would. The entry may move
    // while it runs (a nested start appends), so it is found again by id.
    entries_.back().running = true;
    h.resume();
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    it->running = false;
    if (h.done() || it->stopped || h.promise().error) {
        finish(*it);
        // Erasing shifts later entries, so during a resumeDue pass, which walks by index, it is
        // left to the end of that pass.
        if (passDepth_ == 0) std::erase_if(entries_, [](const Entry& e) { return !e.frame; });
        // Ids begin at 1, so 0 means nothing is left waiting.
        return 0;
    }
    return id;
}

// Destroys the frame and reports an error the routine ended with.
void RoutineRunner::finish(Entry& e) {
    if (!e.frame) return;
    // ownerPtr may dangle, so it is followed only if the handle still resolves.
    const bool ownerAlive = HandleTable::resolve(e.owner) != nullptr;
    if (auto err = e.frame.promise().error) {
        std::string who =
            ownerAlive ? e.ownerPtr->describe() : std::string("a destroyed component");
        try {
            std::rethrow_exception(err);
        } catch (const std::exception& ex) {
            log_.error(fmt::format("Routine of {} stopped: {}", who, ex.what()));
        } catch (...) {
            log_.error(fmt::format("Routine of {} stopped by an unknown error", who));
        }
    }
    if (ownerAlive) --e.ownerPtr->routineCount_;
    e.frame.destroy();
    e.frame = {};
    e.stopped = true;
}

void RoutineRunner::stop(RoutineId id) {
    for (Entry& e : entries_) {
        if (e.id != id || !e.frame) continue;
        if (e.running)
            e.stopped = true;  // destroyed once it suspends
        else
            finish(e);
    }
}

void RoutineRunner::stopAll(Component& owner) {
    if (owner.routineCount_ == 0) return;
    for (Entry& e : entries_) {
        // The handle is compared too, since a new component may occupy a destroyed one's address.
        if (e.ownerPtr != &owner || e.owner != owner.handle() || !e.frame) continue;
        if (e.running)
            e.stopped = true;
        else
            finish(e);
    }
}

bool RoutineRunner::isDue(const Entry& e) const {
    const RoutineWait& w = e.frame.promise().wait;
    // A wait begun in frame 10 is first considered in frame 11, so even a wait of zero seconds
    // gives up a frame.
    if (time_.frameCount <= w.suspendedFrame) return false;
    switch (w.kind) {
        case RoutineWait::Kind::Frame:
            return true;
        case RoutineWait::Kind::GameSeconds:
            return time_.gameTime >= w.until;
        case RoutineWait::Kind::RealSeconds:
            return time_.realTime >= w.until;
        case RoutineWait::Kind::Until:
            // An empty condition counts as met; calling it would throw.
            return !w.condition || w.condition();
    }
    return true;
}

void RoutineRunner::resumeDue() {
    ++passDepth_;
    // Routines started during the pass have already run to their first wait.
    const std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!entries_[i].frame || entries_[i].stopped) continue;
        if (!HandleTable::resolve(entries_[i].owner)) {
            finish(entries_[i]);  // owner destroyed: never resume into it
            continue;
        }
        bool due = false;
        // The condition runs outside the coroutine, so the promise does not capture what it
        // throws.
        try {
            due = isDue(entries_[i]);
        } catch (const std::exception& ex) {
            log_.error(fmt::format("Routine of {} stopped: its wait condition failed: {}",
                                   entries_[i].ownerPtr->describe(), ex.what()));
            finish(entries_[i]);
            continue;
        }
        if (!due) continue;
        Routine::Handle h = entries_[i].frame;
        entries_[i].running = true;
        h.resume();
        Entry& e = entries_[i];  // entries_ may have moved during the resume
        e.running = false;
        if (h.done() || e.stopped || h.promise().error) finish(e);
    }
    --passDepth_;
    std::erase_if(entries_, [](const Entry& e) { return !e.frame; });
}

}  // namespace engine
