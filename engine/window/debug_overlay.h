#pragma once
// The F1 overlay of `play`: the frame's figures, the object tree and the
// last lines of the log, in one Dear ImGui window that never grows past the
// window it is drawn in (so nothing of it is cut off, in any window shape).
#include <cstdint>
#include <string>

namespace engine {
class World;
}

namespace engine::window {

class LogLines;

inline constexpr const char* kOverlayTitle = "familyday (F1)";

struct OverlayFigures {
    double logicMs = 0, drawMs = 0;
    bool recording = false;  // F9 stops a recording rather than starting one
};

// Between ImGui::NewFrame and ImGui::Render.
void drawDebugOverlay(const World& world, const OverlayFigures& figures, const LogLines& log);

}  // namespace engine::window
