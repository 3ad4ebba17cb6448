/*
 * Changes the state of the UI components, decides whether a button can be pressed, and ties the
 * types to the registry's names. The setters for a text and for a button's interactable flag write
 * a trace line only when the value really changes. A press runs through one gate: click asks
 * whyNotClickable, by way of clickable, and invokes the event only when no reason comes back.
 */
#include "engine/ui/ui.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace engine {

void Text::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    // The trace reads text_, since the parameter has been moved from by now.
    world().trace().emit("text", {{"path", object().path()}, {"text", text_}});
}

float Image::fillAmount() const {
    // Clamped on reading as well as in the setter, because the registered field names the member
    // itself: a stored 1.5 reads as 1.
    return std::clamp(fillAmount_, 0.0f, 1.0f);
}

void Image::setFillAmount(float amount) {
    fillAmount_ = std::clamp(amount, 0.0f, 1.0f);
}

void Button::setInteractable(bool on) {
    if (on == interactable_) return;
    interactable_ = on;
    world().trace().emit("interactable", {{"path", object().path()}, {"interactable", on}});
}

std::string Button::whyNotClickable() const {
    const Object& self = object();
    if (!self.activeInHierarchy())
        return fmt::format("object {} is not active in the hierarchy", self.path());
    if (!enabled()) return fmt::format("the Button on {} is disabled", self.path());
    if (!interactable_) return fmt::format("the Button on {} is not interactable", self.path());
    // The image is what receives the press; switched off, nothing does.
    if (const Image* image = self.getComponent<Image>(); image && !image->enabled())
        return fmt::format("the Image on {} is disabled", self.path());
    // Starts at the button's own object and climbs to the root, so the nearest blocker is the one
    // named.
    for (const Object* o = &self; o; o = o->parent()) {
        for (const Canvas* c : o->getComponents<Canvas>())
            if (!c->enabled()) return fmt::format("the Canvas on {} is disabled", o->path());
        // A disabled group has no say over its children.
        for (const CanvasGroup* g : o->getComponents<CanvasGroup>())
            if (g->enabled() && !g->interactable())
                return fmt::format("the CanvasGroup on {} is not interactable", o->path());
    }
    return {};
}

bool Button::click() {
    if (!clickable()) return false;
    // Traced before the handlers run, so whatever they trace follows the click that caused it.
    world().trace().emit("click", {{"path", object().path()}});
    onClick_.invoke();
    return true;
}

// The strings are the names each type, field and operation is registered under, so renaming one
// breaks whatever looks it up. Each class befriends this function to let it reach the private
// members.
void registerUiTypes() {
    Registry& r = Registry::get();
    r.add<Canvas>("Canvas")
        .field("referenceSize", &Canvas::referenceSize_)
        .field("sortOrder", &Canvas::sortOrder_);
    r.add<RectTransform>("RectTransform")
        .field("anchorMin", &RectTransform::anchorMin_)
        .field("anchorMax", &RectTransform::anchorMax_)
        .field("pivot", &RectTransform::pivot_)
        .field("size", &RectTransform::size_);
    r.add<Text>("Text")
        .field("text", &Text::text_)
        .field("color", &Text::color_)
        .field("fontSize", &Text::fontSize_)
        .op("SetText", &Text::setTextOp);
    r.add<Image>("Image")
        .field("fillAmount", &Image::fillAmount_)
        .field("color", &Image::color_)
        .op("SetFillAmount", &Image::setFillAmount);
    r.add<CanvasGroup>("CanvasGroup")
        .field("alpha", &CanvasGroup::alpha_)
        .field("interactable", &CanvasGroup::interactable_)
        .op("SetInteractable", &CanvasGroup::setInteractable);
    r.add<Button>("Button")
        .field("interactable", &Button::interactable_)
        .field("onClick", &Button::onClick_)
        .op("SetInteractable", &Button::setInteractable);
}

}  // namespace engine
