/*
 * Carries out the scene helpers, each as a direct call on the object or component behind its
 * reference. They keep no state and test no reference before using it, and only
 * showWhilePlayerInside leans on another helper, isTagged.
 */
#include "game/steps/scene_steps.h"

#include "engine/anim/animator.h"
#include "engine/core/object.h"
#include "engine/core/require.h"
#include "engine/physics/collider.h"
#include "engine/ui/ui.h"

namespace game {

void switchOn(const engine::Ref<engine::Object>& o) {
    o->setActive(true);
}

void switchOff(const engine::Ref<engine::Object>& o) {
    o->setActive(false);
}

void placeAt(const engine::Ref<engine::Object>& what, const engine::Ref<engine::Object>& at) {
    engine::Transform& moved = what->transform();
    const engine::Transform& marker = at->transform();
    // Scale is not copied, so the moved object keeps its own size.
    moved.setPosition(marker.position());
    moved.setRotation(marker.rotation());
}

void enableCanvas(const engine::Ref<engine::Canvas>& canvas) {
    canvas->setEnabled(true);
}

void disableCanvas(const engine::Ref<engine::Canvas>& canvas) {
    canvas->setEnabled(false);
}

void disableImage(const engine::Ref<engine::Image>& image) {
    image->setEnabled(false);
}

void disableImageOn(const engine::Ref<engine::Object>& o) {
    engine::require<engine::Image>(*o).setEnabled(false);
}

void setAnimatorBool(const engine::Ref<engine::Animator>& animator, const char* name, bool value) {
    animator->setBool(name, value);
}

bool isTagged(const engine::Collider& other, std::string_view tag) {
    return other.object().compareTag(tag);
}

void showWhilePlayerInside(const engine::Ref<engine::Object>& button, const engine::Collider& other,
                           bool inside) {
    // A collider with another tag, such as a car's, changes nothing, so its leaving cannot hide
    // the button while the player is still inside.
    if (isTagged(other, kPlayerTag)) button->setActive(inside);
}

}  // namespace game
