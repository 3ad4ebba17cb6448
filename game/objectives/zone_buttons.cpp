#include "game/objectives/zone_buttons.h"

#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "game/steps/scene_steps.h"

namespace game {

// Both zones show their button on every step the player is inside, not once
// on entering.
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
