#pragma once
// The pace of a game a person plays, the same in the desktop window and in
// the web page: the logic steps fixed 1/60 s frames, as many as the real
// time since the last drawing makes due, and the drawing mixes the views of
// the last two frames by how far the display stands between them.
//
//   FrameStepper stepper(world);
//   each display frame:
//       stepper.advance(secondsSinceLastDrawing, [&](int i) { ...one frame...; return true; });
//       draw(stepper.view());
#include <functional>

#include "engine/window/world_view.h"

namespace engine {
class World;
}

namespace engine::window {

class FrameStepper {
public:
    static constexpr float kStep = 1.0f / 60.0f;  // what each frame steps the world by
    // A stall (a window dragged, a tab in the background, a breakpoint)
    // drops the backlog rather than racing to catch up.
    static constexpr int kMaxFramesPerDraw = 8;

    // The views start from the world as it stands.
    explicit FrameStepper(const World& world);

    // The views start again from the world as it is now (a scene built
    // again under the game): nothing is mixed with what was there before.
    void restart();

    // `seconds` more of real time (already scaled by the play's speed): runs
    // the logic frames now due, each through `frame(i)` (i counts from 0),
    // which steps the world once and returns false to stop there (the frame
    // counts as not run). Past kMaxFramesPerDraw the backlog is dropped.
    // Returns how many frames ran.
    int advance(double seconds, const std::function<bool(int)>& frame);

    // What to draw now.
    WorldView view() const;
    // How far the display stands between the last two frames (0 to 1).
    float blend() const;
    // The logic time per frame of the last advance that ran any, in ms.
    double logicMs() const { return logicMs_; }

private:
    const World& world_;
    MotionMemory motion_;  // strides and wheel turns, from logic frame to logic frame
    WorldView before_, after_;
    double backlog_ = 0;
    double logicMs_ = 0;
};

}  // namespace engine::window
