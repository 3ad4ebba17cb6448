/*
 * Answers lookups over the plain lists in Controls: which bindings a key or button triggers, what
 * stick the held keys give, and whether an object fits a press pattern. Names are compared
 * exactly, case included. Nothing here changes the controls, and the lookups return pointers into
 * `bindings`, so those stay valid only while that vector is left alone.
 */
#include "engine/input/controls.h"

#include <algorithm>

namespace engine {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// One held key is enough, so two keys bound to the same direction count once.
bool anyHeld(const std::vector<std::string>& keys, const std::set<std::string>& held) {
    for (const std::string& k : keys)
        if (held.count(k)) return true;
    return false;
}

// The next "/"-separated part of `s` from `at`, moving `at` past it.
std::string_view nextPart(std::string_view s, std::size_t& at) {
    const std::size_t end = std::min(s.find('/', at), s.size());
    std::string_view part = s.substr(at, end - at);
    // Steps over the "/" too. After the last part `at` is size + 1, which tells "used up" from "an
    // empty part remains" after a trailing "/".
    at = end + 1;
    return part;
}

}  // namespace

std::vector<const ControlBinding*> Controls::forKey(std::string_view key) const {
    std::vector<const ControlBinding*> out;
    for (const ControlBinding& b : bindings)
        if (contains(b.keys, key)) out.push_back(&b);
    return out;
}

std::vector<const ControlBinding*> Controls::forPad(std::string_view button) const {
    std::vector<const ControlBinding*> out;
    for (const ControlBinding& b : bindings)
        if (contains(b.pad, button)) out.push_back(&b);
    return out;
}

std::vector<const ControlBinding*> Controls::forPointer(std::string_view button) const {
    std::vector<const ControlBinding*> out;
    for (const ControlBinding& b : bindings)
        if (contains(b.pointer, button)) out.push_back(&b);
    return out;
}

glm::vec2 Controls::stickFromKeys(const std::set<std::string>& held) const {
    glm::vec2 v{0};
    // Opposite directions cancel to 0 on their axis.
    if (anyHeld(right, held)) v.x += 1;
    if (anyHeld(left, held)) v.x -= 1;
    if (anyHeld(up, held)) v.y += 1;
    if (anyHeld(down, held)) v.y -= 1;
    // Right and up give (1, 1), length about 1.41, scaled to about (0.71, 0.71). The test also
    // keeps a zero vector out of normalize, which would divide by zero.
    if (glm::length(v) > 1) v = glm::normalize(v);
    return v;
}

std::vector<std::string> Controls::keyNames() const {
    std::vector<std::string> out;
    // Keeps the first occurrence, so a key shared by several bindings is listed once.
    auto add = [&](const std::vector<std::string>& keys) {
        for (const std::string& k : keys)
            if (!contains(out, k)) out.push_back(k);
    };
    for (const ControlBinding& b : bindings) add(b.keys);
    add(up);
    add(down);
    add(left);
    add(right);
    return out;
}

const std::vector<std::string>& padButtonNames() {
    static const std::vector<std::string> names{
        "A",  "B",    "X",    "Y",     "Start",        "Back",
        "Up", "Down", "Left", "Right", "LeftShoulder", "RightShoulder"};
    return names;
}

const std::vector<std::string>& pointerButtonNames() {
    static const std::vector<std::string> names{"Left", "Middle", "Right"};
    return names;
}

bool matchesObjectPattern(std::string_view pattern, std::string_view path, std::string_view name) {
    if (pattern.empty()) return false;
    if (pattern.front() != '/') return pattern == name;
    std::size_t p = 1, q = 1;
    while (p <= pattern.size() && q <= path.size()) {
        const std::string_view want = nextPart(pattern, p);
        const std::string_view have = nextPart(path, q);
        if (want != "*" && want != have) return false;
    }
    // Both used up together: as many parts in the path as in the pattern.
    return p > pattern.size() && q > path.size();
}

}  // namespace engine
