#include "engine/ui/bindings.h"

#include <algorithm>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"

namespace engine {

namespace {

bool matches(const std::string& pattern, const Object& o) {
    // Only a pattern that is a path needs the object's path built.
    if (pattern.front() != '/') return pattern == o.name();
    return matchesObjectPattern(pattern, o.path(), o.name());
}

}  // namespace

Button* boundButton(const World& world, const ControlBinding& binding,
                    const ControlState::Reachable& reachable) {
    for (const std::string& pattern : binding.press) {
        Button* found = nullptr;
        world.visit([&](Object& o) {
            if (!o.activeInHierarchy()) return true;
            Button* b = o.getComponent<Button>();
            if (!b || !b->clickable() || !matches(pattern, o)) return true;
            if (reachable && !reachable(*b)) return true;
            found = b;
            return false;
        });
        if (found) return found;
    }
    return nullptr;
}

std::string keyLabel(const Controls& controls, const Object& button) {
    std::vector<std::string> keys;
    for (const ControlBinding& b : controls.bindings) {
        if (b.keys.empty()) continue;
        if (std::none_of(b.press.begin(), b.press.end(),
                         [&](const std::string& pattern) { return matches(pattern, button); }))
            continue;
        for (const std::string& key : b.keys)
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
    std::string label;
    for (const std::string& key : keys) label += (label.empty() ? "" : "/") + key;
    return label;
}

Button* ControlState::down(World& world, const std::vector<const ControlBinding*>& bindings,
                           const Reachable& reachable) {
    Button* pressed = nullptr;
    for (const ControlBinding* b : bindings) {
        if (!b->hold.empty()) {
            if (sink_.hold)
                sink_.hold(b->hold);
            else
                world.input().hold(b->hold);
            continue;
        }
        // One press per key: the first binding with a button to press takes it.
        if (pressed) continue;
        Button* button = boundButton(world, *b, reachable);
        if (button && (sink_.press ? sink_.press(*button) : button->click())) pressed = button;
    }
    return pressed;
}

void ControlState::up(World& world, const std::vector<const ControlBinding*>& bindings) {
    for (const ControlBinding* b : bindings) {
        if (b->hold.empty()) continue;
        if (sink_.release)
            sink_.release(b->hold);
        else
            world.input().release(b->hold);
    }
}

Button* ControlState::keyDown(World& world, const std::string& key, const Reachable& reachable) {
    // A held key repeating is not a second press.
    if (!keys_.insert(key).second) return nullptr;
    return down(world, controls_.forKey(key), reachable);
}

void ControlState::keyUp(World& world, const std::string& key) {
    if (keys_.erase(key)) up(world, controls_.forKey(key));
}

Button* ControlState::padDown(World& world, const std::string& button, const Reachable& reachable) {
    if (!pad_.insert(button).second) return nullptr;
    return down(world, controls_.forPad(button), reachable);
}

void ControlState::padUp(World& world, const std::string& button) {
    if (pad_.erase(button)) up(world, controls_.forPad(button));
}

Button* ControlState::pointerDown(World& world, const std::string& button) {
    if (!pointer_.insert(button).second) return nullptr;
    return down(world, controls_.forPointer(button), {});
}

void ControlState::pointerUp(World& world, const std::string& button) {
    if (pointer_.erase(button)) up(world, controls_.forPointer(button));
}

void ControlState::releaseAll(World& world) {
    for (const std::string& k : std::set<std::string>(keys_)) keyUp(world, k);
    for (const std::string& b : std::set<std::string>(pad_)) padUp(world, b);
    for (const std::string& b : std::set<std::string>(pointer_)) pointerUp(world, b);
}

}  // namespace engine
