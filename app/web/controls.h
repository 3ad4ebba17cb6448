#pragma once
// How a person plays a build in the page: the keys that press buttons, the
// on-screen sticks a finger drags and the buttons that pause the game when
// the page is hidden. The same bindings as the desktop window's.
#include <string>
#include <vector>

#include "engine/window/screen_layout.h"

namespace engine {
struct Build;
}

namespace familyday::web {

struct Controls {
    std::vector<engine::window::ShortcutLabel> shortcuts;  // by button object name
    std::vector<std::string> sticks;                       // object names
    std::vector<std::string> pauseButtons;                 // the first that can be pressed
};

Controls controlsFor(const engine::Build& build);

}  // namespace familyday::web
