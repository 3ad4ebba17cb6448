#include "app/web/controls.h"

#include "engine/content/build.h"

namespace familyday::web {

Controls controlsFor(const engine::Build&) {
    Controls c;
    // The buttons pressed most, and the keys that press them.
    c.shortcuts = {{"ActionBtn", "E"},       {"getInVehicle", "G"},   {"getOutVehicle", "G"},
                   {"nextbtn", "N"},         {"WinRestartBtn", "R"},  {"FailRestartBtn", "R"},
                   {"PauseRestartBtn", "R"}, {"ResumeBtn", "Escape"}, {"PauseBtn", "Escape"}};
    c.sticks = {"PadBase", "Steer"};
    c.pauseButtons = {"PauseBtn"};
    return c;
}

}  // namespace familyday::web
