#include "game/objectives/zone_buttons.h"

#include "engine/core/object.h"
#include "engine/physics/collider.h"

namespace game {

namespace {

// Shown on every step the player is inside rather than once on entering, so
// that a button hidden by its task script while the player stays comes back.
void showWhilePlayerInside(engine::Ref<engine::Object>& button, engine::Collider& other,
                           bool inside) {
    if (other.object().compareTag("Player")) button->setActive(inside);
}

}  // namespace

void CakeManager::onTriggerStay(engine::Collider& other) {
    showWhilePlayerInside(cakeBtns, other, true);
}
void CakeManager::onTriggerExit(engine::Collider& other) {
    showWhilePlayerInside(cakeBtns, other, false);
}

void balloonsCollider::onTriggerStay(engine::Collider& other) {
    showWhilePlayerInside(btn, other, true);
}
void balloonsCollider::onTriggerExit(engine::Collider& other) {
    showWhilePlayerInside(btn, other, false);
}

}  // namespace game
