#pragma once
// The screens over the world: every canvas that is on, laid out for a
// screen of a given size. The same layout is drawn and answers where a
// press lands, so what a person sees is what they can press.
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "engine/ui/bindings.h"

namespace engine {
struct Controls;
class World;
class Object;
class Button;
}  // namespace engine

namespace engine::window {

struct ScreenRect {
    glm::vec2 min{0}, max{0};  // pixels from the top left
    bool contains(glm::vec2 p) const {
        return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y;
    }
    glm::vec2 size() const { return max - min; }
    glm::vec2 center() const { return (min + max) * 0.5f; }
};

enum class ButtonLook { None, Normal, Pressed, NotInteractable, Disabled };

struct ScreenItem {
    enum class Kind { Image, Text };
    Kind kind = Kind::Image;
    ScreenRect rect;
    glm::vec4 color{1};  // canvas groups' alpha and the button's look included
    float fill = 1;      // images: the part drawn, from the left
    std::string text;    // texts; a button with no text of its own shows its name
    float fontPixels = 0;
    ButtonLook look = ButtonLook::None;
    std::string shortcut;  // the keys shown on a button, as drawn: "[E/Space]", "[Esc]"
    // Where the key is drawn: a strip at the button's right when the button
    // is wide enough to keep its label beside it, else a tag just under (or
    // over) the button. The button's texts are laid out clear of it.
    ScreenRect shortcutRect;
    float shortcutPixels = 0;
    const Object* object = nullptr;  // the UI object drawn
};

struct ScreenLayout {
    glm::ivec2 screen{0};
    std::vector<ScreenItem> items;  // in drawing order
};

// `pressed`: the object of the button held down under the pointer (shown
// pressed). `controls`: a button shows the keys that press it now, as a
// front end passing reachableOn(world, screen) would press it (keyLabels). `dragged`:
// an image drawn `draggedBy` pixels from where it stands (the knob of an
// on-screen stick under the pointer), the world itself left as it is.
ScreenLayout layoutScreens(const World& world, glm::ivec2 screen, const Object* pressed = nullptr,
                           const Controls* controls = nullptr, const Object* dragged = nullptr,
                           glm::vec2 draggedBy = glm::vec2(0));

// The button drawn topmost under the point, whether or not it can be
// pressed now; null when there is none.
Button* buttonAt(const World& world, glm::ivec2 screen, glm::vec2 point);
// A bound button takes a key only where a pointer could press it: it is
// drawn and nothing drawn over its centre takes the press (a panel over
// it). The screen as it stands now, for the keys of this moment.
ControlState::Reachable reachableOn(const World& world, glm::ivec2 screen);
// The screen rectangle of a UI object as drawn now (none when it is not drawn).
bool rectOf(const World& world, glm::ivec2 screen, const Object& object, ScreenRect& out);
// A press at the point, with exactly the checks of a script's `press`: the
// topmost button there runs its onClick when a person could press it.
// Returns the button pressed, null when nothing was.
Button* pressAt(World& world, glm::ivec2 screen, glm::vec2 point);

// "E/Escape" -> "[E/Esc]": the key hint drawn on a button, from its keys
// as keyLabel lists them.
std::string keyHint(const std::string& keys);

// "WinRestartBtn" -> "Win Restart": a readable label from an object name.
std::string labelFromName(const std::string& name);

}  // namespace engine::window
