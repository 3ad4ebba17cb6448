#pragma once
// What a front end a person plays in (the desktop window, the web page)
// feeds into the world: straight in, or, while a recording runs, through it,
// as the script lines that feed the same.
#include <glm/glm.hpp>
#include <string>

#include "engine/core/world.h"
#include "engine/headless/recording.h"
#include "engine/input/controls.h"
#include "engine/ui/ui.h"

namespace engine::window {

// The first object shown that a binding's path names (a stick, its knob, the
// pause button): what a pointer or key acts on in either front end.
inline Object* shownObject(const World& world, const std::string& pattern) {
    Object* found = nullptr;
    world.visit([&](Object& o) {
        if (!o.activeInHierarchy()) return true;
        if (!matchesObjectPattern(pattern, o.path(), o.name())) return true;
        found = &o;
        return false;
    });
    return found;
}

class PlayInput {
public:
    explicit PlayInput(World& world) : world_(world) {}
    headless::Recording* recording = nullptr;

    void setStick(glm::vec2 v) {
        if (headless::Recording* r = live()) return r->setStick(v);
        world_.input().setStick(v);
    }
    void hold(const std::string& b) {
        if (headless::Recording* r = live()) return r->hold(b);
        world_.input().hold(b);
    }
    void release(const std::string& b) {
        if (headless::Recording* r = live()) return r->release(b);
        world_.input().release(b);
    }
    void type(const std::string& chars) {
        if (headless::Recording* r = live()) return r->type(chars);
        world_.input().queueTyped(chars);
    }
    // With the checks of a script's `press`.
    bool press(Button& b) {
        if (headless::Recording* r = live()) return r->press(b);
        return b.clickable() && b.click();
    }

private:
    headless::Recording* live() const {
        return recording && !recording->finished() ? recording : nullptr;
    }
    World& world_;
};

}  // namespace engine::window
