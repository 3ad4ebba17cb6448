#pragma once
// A build's controls: which keys and game-controller buttons press which
// on-screen buttons or hold which virtual buttons, the keys that stand in
// for the movement stick, and the on-screen sticks a pointer drags. Plain
// data read from the build file, shared by every front end (the window, the
// browser build, scripts' `key` lines), so each flow's keys are content.
#include <glm/glm.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One binding: what acts (keys as a keyboard names them: "E", "Escape",
// "Space"; game-controller buttons: "A", "B", "X", "Y", "Start", "Back";
// pointer buttons: "Right") and what it does: press the first of `press`
// that a person could press now, or hold the virtual button `hold` while
// down. A `press` entry is an object path from a scene root ("/Canvas/Pause",
// "*" standing for any one name) or, without a leading "/", an object name.
struct ControlBinding {
    std::vector<std::string> keys;
    std::vector<std::string> pad;
    std::vector<std::string> pointer;
    std::vector<std::string> press;
    std::string hold;
};

// An on-screen stick: a press inside `area` and a drag move the stick; the
// `knob` image (optional) follows the drag.
struct StickArea {
    std::string area;
    std::string knob;
};

struct Controls {
    std::vector<ControlBinding> bindings;
    // Keys that push the stick full in one direction while held.
    std::vector<std::string> up, down, left, right;
    std::vector<StickArea> sticks;
    // The buttons that pause the game (the first a person could press now),
    // pressed by a front end when the player is called away: a browser tab
    // hidden, a phone locked. Never a button that resumes.
    std::vector<std::string> pause;

    bool empty() const { return bindings.empty() && sticks.empty() && up.empty(); }
    // The bindings a key, controller button or pointer button acts on, in order.
    std::vector<const ControlBinding*> forKey(std::string_view key) const;
    std::vector<const ControlBinding*> forPad(std::string_view button) const;
    std::vector<const ControlBinding*> forPointer(std::string_view button) const;
    // The stick the held keys give, each axis -1..1 and the length at most 1.
    glm::vec2 stickFromKeys(const std::set<std::string>& held) const;
    // Every key the controls name, for checking that a front end knows them.
    std::vector<std::string> keyNames() const;
};

// Game-controller buttons a binding may name.
const std::vector<std::string>& padButtonNames();
const std::vector<std::string>& pointerButtonNames();

// Whether `path` (an object's path, "/Root/Child") matches a `press` entry.
// `name` is the object's own name.
bool matchesObjectPattern(std::string_view pattern, std::string_view path, std::string_view name);

}  // namespace engine
