#pragma once
// Resumable routines on C++20 coroutines. A routine is a member function that
// returns Routine and co_awaits one of the waits below; the world resumes it
// between frames.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>

#include "engine/core/time.h"

namespace engine {

using RoutineId = uint64_t;

struct RoutineWait {
    enum class Kind { Frame, GameSeconds, RealSeconds, Until } kind = Kind::Frame;
    double until = 0;
    std::function<bool()> condition;
    int64_t suspendedFrame = 0;
};

class Routine {
public:
    struct promise_type {
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        RoutineWait wait;
        std::exception_ptr error;
        const Time* time = nullptr;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = o.h_;
            o.h_ = {};
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }
    explicit operator bool() const { return static_cast<bool>(h_); }
    Handle release() {
        Handle h = h_;
        h_ = {};
        return h;
    }

private:
    Handle h_;
};

namespace wait {

struct Awaiter {
    RoutineWait::Kind kind;
    double amount = 0;
    std::function<bool()> condition;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        auto& p = h.promise();
        p.wait.kind = kind;
        p.wait.condition = std::move(condition);
        p.wait.suspendedFrame = p.time->frameCount;
        if (kind == RoutineWait::Kind::GameSeconds) p.wait.until = p.time->gameTime + amount;
        if (kind == RoutineWait::Kind::RealSeconds) p.wait.until = p.time->realTime + amount;
    }
    void await_resume() const noexcept {}
};

// Game (scaled) seconds: held while the time scale is 0.
inline Awaiter seconds(double s) {
    return {RoutineWait::Kind::GameSeconds, s, {}};
}
// Real seconds: run on through a pause.
inline Awaiter realSeconds(double s) {
    return {RoutineWait::Kind::RealSeconds, s, {}};
}
inline Awaiter frame() {
    return {RoutineWait::Kind::Frame, 0, {}};
}
// Checked once per frame, from the next frame on.
inline Awaiter until(std::function<bool()> condition) {
    return {RoutineWait::Kind::Until, 0, std::move(condition)};
}

}  // namespace wait
}  // namespace engine
