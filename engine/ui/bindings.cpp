/*
 * Turns key, pad and pointer input into button clicks and named holds, and works out which keys to
 * show on which buttons. A binding with a hold name starts that hold on down and ends it on up;
 * one without looks for a button to click. Key hints and real presses share one search, so a hint
 * names the button the key would press at that moment. ControlState remembers what is down per
 * device, which makes each down act once and pairs it with its up.
 */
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
    // The name goes along with the path, so the matcher can use either.
    return matchesObjectPattern(pattern, o.path(), o.name());
}

}  // namespace

// Patterns are tried in order, with a fresh walk of the world for each, so an earlier pattern wins
// wherever its object sits. With press patterns "Ok" then "Close", an "Ok" that is inactive, not
// clickable or not reachable is passed over and "Close" gets its turn.
Button* boundButton(const World& world, const ControlBinding& binding,
                    const ControlState::Reachable& reachable) {
    for (const std::string& pattern : binding.press) {
        Button* found = nullptr;
        world.visit([&](Object& o) {
            if (!o.activeInHierarchy()) return true;
            Button* b = o.getComponent<Button>();
            if (!b || !b->clickable() || !matches(pattern, o)) return true;
            // An empty reachable function means no such limit.
            if (reachable && !reachable(*b)) return true;
            found = b;
            return false;
        });
        if (found) return found;
    }
    return nullptr;
}

namespace {

// The first binding with a button to press takes the key: one press per key.
// `by`: the binding that takes it.
Button* pressTarget(const World& world, const std::vector<const ControlBinding*>& bindings,
                    const ControlState::Reachable& reachable, const ControlBinding** by = nullptr) {
    for (const ControlBinding* b : bindings)
        if (b->hold.empty())
            if (Button* button = boundButton(world, *b, reachable)) {
                // Written only on success, so a caller's null stays null when no button is found.
                if (by) *by = b;
                return button;
            }
    return nullptr;
}

}  // namespace

Button* keyTarget(const World& world, const Controls& controls, const std::string& key,
                  const ControlState::Reachable& reachable) {
    return pressTarget(world, controls.forKey(key), reachable);
}

std::map<const Object*, std::string> keyLabels(const World& world, const Controls& controls,
                                               const ControlState::Reachable& reachable) {
    std::map<const Object*, std::string> labels;
    // Each key listed once, in the order of the binding that takes it.
    for (const ControlBinding& b : controls.bindings)
        for (const std::string& key : b.keys) {
            const ControlBinding* by = nullptr;
            Button* target = pressTarget(world, controls.forKey(key), reachable, &by);
            // If two bindings list the same key and only the second finds a button, the first turn
            // is skipped here and the key is added on the second's turn.
            if (!target || by != &b) continue;
            std::string& label = labels[&target->object()];
            // Keys E and Space on one button give "E/Space".
            label += (label.empty() ? "" : "/") + key;
        }
    return labels;
}

std::string keyLabel(const World& world, const Controls& controls, const Object& button,
                     const ControlState::Reachable& reachable) {
    const auto labels = keyLabels(world, controls, reachable);
    const auto it = labels.find(&button);
    return it == labels.end() ? std::string() : it->second;
}

Button* ControlState::down(World& world, const std::vector<const ControlBinding*>& bindings,
                           const Reachable& reachable) {
    // The same answer the buttons' key hints are drawn from.
    const ControlBinding* pressing = nullptr;
    // Chosen before any hold starts or click runs, so their effects cannot change which button
    // this press goes to.
    Button* button = pressTarget(world, bindings, reachable, &pressing);
    Button* pressed = nullptr;
    // Holds and the press in the bindings' order, as a recording writes them.
    for (const ControlBinding* b : bindings) {
        if (!b->hold.empty()) {
            if (sink_.hold)
                sink_.hold(b->hold);
            else
                world.input().hold(b->hold);
        } else if (b == pressing && (sink_.press ? sink_.press(*button) : button->click())) {
            // Stays null when the sink or the click refuses; no later binding is tried instead.
            pressed = button;
        }
    }
    return pressed;
}

void ControlState::up(World& world, const std::vector<const ControlBinding*>& bindings) {
    for (const ControlBinding* b : bindings) {
        // Clicks were finished on down, so only holds have something to end.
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
    // An up with no recorded down does nothing, such as one arriving after releaseAll.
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
    // Loops over copies, because keyUp erases from the set and would invalidate the iterator in
    // use.
    for (const std::string& k : std::set<std::string>(keys_)) keyUp(world, k);
    for (const std::string& b : std::set<std::string>(pad_)) padUp(world, b);
    for (const std::string& b : std::set<std::string>(pointer_)) pointerUp(world, b);
}

}  // namespace engine
