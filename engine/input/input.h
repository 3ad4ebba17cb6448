#pragma once
// Input state for one frame: the movement stick, virtual buttons and the
// characters typed this frame. Headless runs feed it from a script, a window
// from the keyboard and mouse.
#include <glm/glm.hpp>
#include <set>
#include <string>

namespace engine {

class Input {
public:
    glm::vec2 stick() const { return stick_; }
    void setStick(glm::vec2 v) { stick_ = v; }

    bool button(const std::string& name) const { return held_.count(name) > 0; }
    bool buttonDown(const std::string& name) const { return pressedThisFrame_.count(name) > 0; }
    bool buttonUp(const std::string& name) const { return releasedThisFrame_.count(name) > 0; }
    void hold(const std::string& name) {
        if (held_.insert(name).second) pendingDown_.insert(name);
    }
    void release(const std::string& name) {
        if (held_.erase(name)) pendingUp_.insert(name);
    }

    // Characters typed during the current frame.
    const std::string& typed() const { return typedThisFrame_; }
    void queueTyped(const std::string& chars) { pendingTyped_ += chars; }

    // Called by the world at the start of each frame: what was queued
    // becomes this frame's input.
    void beginFrame() {
        typedThisFrame_ = std::move(pendingTyped_);
        pendingTyped_.clear();
        pressedThisFrame_ = std::move(pendingDown_);
        pendingDown_.clear();
        releasedThisFrame_ = std::move(pendingUp_);
        pendingUp_.clear();
    }

private:
    glm::vec2 stick_{0};
    std::set<std::string> held_, pendingDown_, pendingUp_, pressedThisFrame_, releasedThisFrame_;
    std::string typedThisFrame_, pendingTyped_;
};

}  // namespace engine
