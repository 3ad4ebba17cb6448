#pragma once
// The UI model: what a screen shows and whether a person could press it.
// Nothing is drawn; state changes a player would notice are traced.
#include <glm/glm.hpp>
#include <string>

#include "engine/core/component.h"
#include "engine/core/event.h"

namespace engine {

void registerUiTypes();

// Root of a UI tree; its enabled flag shows or hides everything below it.
// Content is laid out for `referenceSize` pixels and scaled to the screen
// (by the smaller of the two ratios, so a screen of another shape shows it all).
class Canvas : public Component {
public:
    glm::vec2 referenceSize() const { return referenceSize_; }
    // Higher draws later, over lower.
    int sortOrder() const { return sortOrder_; }

private:
    friend void registerUiTypes();
    glm::vec2 referenceSize_{1920, 1080};
    int sortOrder_ = 0;
};

// Where a UI object sits inside its parent's rectangle, in canvas reference
// pixels. The anchors are fractions of the parent (0,0 bottom left, 1,1 top
// right); with both anchors equal the object is `size` big, otherwise it
// stretches between them and `size` is added. The object's local position
// (x, y) moves its pivot from the anchor point. A UI object without one sits
// at its parent's centre at a size that suits its components, and siblings
// that are all at the centre are stacked in a column.
class RectTransform : public Component {
public:
    glm::vec2 anchorMin() const { return anchorMin_; }
    glm::vec2 anchorMax() const { return anchorMax_; }
    glm::vec2 pivot() const { return pivot_; }
    glm::vec2 size() const { return size_; }
    void setAnchors(glm::vec2 min, glm::vec2 max) {
        anchorMin_ = min;
        anchorMax_ = max;
    }
    void setPivot(glm::vec2 p) { pivot_ = p; }
    void setSize(glm::vec2 s) { size_ = s; }

private:
    friend void registerUiTypes();
    glm::vec2 anchorMin_{0.5f}, anchorMax_{0.5f}, pivot_{0.5f};
    glm::vec2 size_{200, 80};
};

class Text : public Component {
public:
    const std::string& text() const { return text_; }
    void setText(std::string text);
    glm::vec4 color() const { return color_; }
    void setColor(glm::vec4 color) { color_ = color; }
    // Letter height in canvas reference pixels.
    float fontSize() const { return fontSize_; }

private:
    friend void registerUiTypes();
    // By-name form of setText for bindings and scripts.
    void setTextOp(std::string text) { setText(std::move(text)); }
    std::string text_;
    glm::vec4 color_{1.0f};
    float fontSize_ = 40;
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
