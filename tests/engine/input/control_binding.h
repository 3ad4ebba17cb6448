#pragma once
// A binding made in one line for the controls tests: keys (and controller
// or pointer buttons) that press buttons or hold a virtual button.
#include <string>
#include <utility>
#include <vector>

#include "engine/input/controls.h"

namespace controls_test {

inline engine::ControlBinding binding(std::vector<std::string> keys, std::vector<std::string> press,
                                      std::string hold = "", std::vector<std::string> pad = {},
                                      std::vector<std::string> pointer = {}) {
    engine::ControlBinding b;
    b.keys = std::move(keys);
    b.press = std::move(press);
    b.hold = std::move(hold);
    b.pad = std::move(pad);
    b.pointer = std::move(pointer);
    return b;
}

}  // namespace controls_test
