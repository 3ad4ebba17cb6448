#include "game/services/app_tracking.h"

#include "engine/core/world.h"

namespace game {

engine::Ref<AppTracking> AppTracking::_Instance;

engine::Ref<AppTracking> AppTracking::Instance() {
    return _Instance;
}

void AppTracking::awake() {
    if (!_Instance) _Instance = this;
}

void AppTracking::start() {
    startRoutine(Start());
}

engine::Routine AppTracking::Start() {
    if (Manual) co_return;
    // Game time: a paused start-up holds the step back.
    co_await engine::wait::seconds(DelayInTracking);
    // A routine of its own, so the step can outlast this one.
    startRoutine(ShowTracking());
}

engine::Routine AppTracking::ShowTracking() {
    world().trace().emit("tracking-consent", {{"state", "started"}});
    co_await engine::wait::seconds(0.01);
    world().trace().emit("tracking-consent", {{"state", "finished"}});
}

}  // namespace game
