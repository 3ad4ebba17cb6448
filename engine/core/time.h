#pragma once
#include <cstdint>

namespace engine {

// Frame clock. Game time ("scaled") advances by the frame step times the
// time scale, so a time scale of 0 holds everything that counts it; real
// ("unscaled") time always advances. Kept in double so long runs do not drift;
// game code reads the float steps.
struct Time {
    double realTime = 0;   // unscaled seconds since the world started
    double gameTime = 0;   // scaled seconds
    double fixedTime = 0;  // scaled seconds covered by physics steps
    float deltaTime = 0;   // scaled step of this frame (the fixed step inside physics steps)
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;
    int maxFixedStepsPerFrame = 8;
    int64_t frameCount = 0;
    bool inFixedStep = false;
};

}  // namespace engine
