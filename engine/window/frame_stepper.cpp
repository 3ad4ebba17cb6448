#include "engine/window/frame_stepper.h"

#include <algorithm>
#include <chrono>

namespace engine::window {

namespace {
// The backlog is counted in doubles against the same 1/60 s, so that a
// display at exactly 60 Hz runs its frame in the drawing it is due in
// (float's 1/60 is a little longer than double's).
constexpr double kStepSeconds = 1.0 / 60.0;
}  // namespace

FrameStepper::FrameStepper(const World& world) : world_(world) {
    restart();
}

void FrameStepper::restart() {
    after_ = viewWorld(world_, &motion_);
    before_ = after_;
}

int FrameStepper::advance(double seconds, const std::function<bool(int)>& frame) {
    backlog_ += std::max(0.0, seconds);
    const auto start = std::chrono::steady_clock::now();
    int steps = 0;
    while (backlog_ >= kStepSeconds && steps < kMaxFramesPerDraw) {
        if (!frame(steps)) return steps;
        before_ = std::move(after_);
        after_ = viewWorld(world_, &motion_);
        backlog_ -= kStepSeconds;
        ++steps;
    }
    if (steps == kMaxFramesPerDraw) backlog_ = 0;
    if (steps)
        logicMs_ =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count() /
            steps;
    return steps;
}

float FrameStepper::blend() const {
    return std::clamp(static_cast<float>(backlog_ / kStepSeconds), 0.0f, 1.0f);
}

WorldView FrameStepper::view() const {
    return interpolate(before_, after_, blend());
}

}  // namespace engine::window
