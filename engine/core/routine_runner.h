#pragma once
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/routine.h"

namespace engine {

class Component;
class Log;

// Owns the frames of every running routine and resumes them once per frame.
class RoutineRunner {
public:
    explicit RoutineRunner(const Time& time, Log& log) : time_(time), log_(log) {}
    ~RoutineRunner();
    // Runs the routine at once up to its first wait (or its end).
    RoutineId start(Component& owner, Routine routine);
    void stop(RoutineId id);
    void stopAll(Component& owner);
    void resumeDue();
    std::size_t size() const;

private:
    struct Entry {
        RoutineId id;
        Routine::Handle frame;
        Handle owner;
        Component* ownerPtr;
        bool stopped = false;
        bool running = false;
    };
    // Resumes one entry; returns false when it has finished or was stopped.
    bool resume(Entry& e);
    void finish(Entry& e);
    bool isDue(const Entry& e) const;

    const Time& time_;
    Log& log_;
    std::vector<Entry> entries_;
    RoutineId nextId_ = 1;
    int passDepth_ = 0;
};

}  // namespace engine
