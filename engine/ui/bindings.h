#pragma once
// A build's controls acting on a world: a key, controller button or pointer
// button going down presses the first bound button a person could press now,
// or holds a virtual button until it goes up; held direction keys give the
// stick. No window system here: the window, the browser build and scripts'
// `key` lines all come through this.
#include <functional>
#include <map>
#include <set>
#include <string>

#include "engine/input/controls.h"

namespace engine {

class World;
class Object;
class Button;

class ControlState {
public:
    // What else must hold for a bound button to take a press (a front end that
    // draws: the button is not covered by another); none: every clickable one.
    using Reachable = std::function<bool(const Button&)>;

    explicit ControlState(const Controls& controls) : controls_(controls) {}

    // Returns the button pressed, null when the key pressed none.
    Button* keyDown(World& world, const std::string& key, const Reachable& reachable = {});
    void keyUp(World& world, const std::string& key);
    Button* padDown(World& world, const std::string& button, const Reachable& reachable = {});
    void padUp(World& world, const std::string& button);
    Button* pointerDown(World& world, const std::string& button);
    void pointerUp(World& world, const std::string& button);
    // Lets go of every held key and virtual button (focus lost, window closed).
    void releaseAll(World& world);

    bool keyHeld(const std::string& key) const { return keys_.count(key) > 0; }
    // The stick the held direction keys give.
    glm::vec2 keyStick() const { return controls_.stickFromKeys(keys_); }
    const Controls& controls() const { return controls_; }

    // Where the holds, releases and presses go instead of straight into the
    // world (a recording writes each as the script line that does the same).
    struct Sink {
        std::function<void(const std::string&)> hold, release;
        std::function<bool(Button&)> press;
    };
    void setSink(Sink sink) { sink_ = std::move(sink); }

private:
    Button* down(World& world, const std::vector<const ControlBinding*>& bindings,
                 const Reachable& reachable);
    void up(World& world, const std::vector<const ControlBinding*>& bindings);

    const Controls& controls_;
    std::set<std::string> keys_, pad_, pointer_;
    Sink sink_;
};

// The first of the binding's buttons that a person could press now; null
// when none is.
Button* boundButton(const World& world, const ControlBinding& binding,
                    const ControlState::Reachable& reachable = {});

// The button a key going down presses now: the first of its bindings with a
// button a person could press takes it. Null when it presses none.
Button* keyTarget(const World& world, const Controls& controls, const std::string& key,
                  const ControlState::Reachable& reachable = {});

// The keys shown on each button: every key whose press would press that
// button now (keyTarget), in the bindings' order, each once, joined by "/"
// ("E/Space"). A button no key reaches now (greyed, covered by a panel,
// or second to another button on the same key) is absent: it shows no key,
// so the key drawn on a button is always the one that presses it.
std::map<const Object*, std::string> keyLabels(const World& world, const Controls& controls,
                                               const ControlState::Reachable& reachable = {});

// keyLabels for one button; "" when no key presses it now.
std::string keyLabel(const World& world, const Controls& controls, const Object& button,
                     const ControlState::Reachable& reachable = {});

}  // namespace engine
