#pragma once
// What the game asks of the device: screen sleep, the cursor, opening a link,
// the app's identity, the master volume and the sky. Opening a URL is only
// recorded (and traced): nothing is ever executed.
#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace engine {

enum class CursorLockMode { None, Locked, Confined };

struct Platform {
    static constexpr int kNeverSleep = -1;
    int sleepTimeout = 0;  // seconds; kNeverSleep keeps the screen on
    CursorLockMode cursorLock = CursorLockMode::None;
    std::string packageIdentifier = "com.familyday.game";
    std::vector<std::string> openedUrls;
};

}  // namespace engine
