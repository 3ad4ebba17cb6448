#pragma once
// The UI model: what a screen shows and whether a person could press it.
// Nothing is drawn; state changes a player would notice are traced.
#include <string>

#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/event.h"

namespace engine {

void registerUiTypes();

// Root of a UI tree; its enabled flag shows or hides everything below it.
class Canvas : public Component {};

class Text : public Component {
public:
    const std::string& text() const { return text_; }
    void setText(std::string text);
    glm::vec4 color() const { return color_; }
    void setColor(glm::vec4 color) { color_ = color; }

private:
    friend void registerUiTypes();
    // By-name form of setText for bindings and scripts.
    void setTextOp(std::string text) { setText(std::move(text)); }
    std::string text_;
    glm::vec4 color_{1.0f};
};

class Image : public Component {
public:
    // Content may hold any number; the value used is always within [0, 1].
    float fillAmount() const;
    void setFillAmount(float amount);
    glm::vec4 color() const { return color_; }
    void setColor(glm::vec4 color) { color_ = color; }

private:
    friend void registerUiTypes();
    float fillAmount_ = 1.0f;
    glm::vec4 color_{1.0f};
};

class CanvasGroup : public Component {
public:
    float alpha() const { return alpha_; }
    void setAlpha(float a) { alpha_ = a; }
    bool interactable() const { return interactable_; }
    void setInteractable(bool on) { interactable_ = on; }

private:
    friend void registerUiTypes();
    float alpha_ = 1.0f;
    bool interactable_ = true;
};

class Button : public Component {
public:
    bool interactable() const { return interactable_; }
    void setInteractable(bool on);
    Event& onClick() { return onClick_; }
    // "" when a person could press the button now, else what stops them.
    std::string whyNotClickable() const;
    bool clickable() const { return whyNotClickable().empty(); }
    // A press: runs onClick when the button can be pressed, else nothing.
    bool click();

private:
    friend void registerUiTypes();
    bool interactable_ = true;
    Event onClick_;
};

}  // namespace engine
