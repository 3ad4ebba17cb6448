#include "game/mission/player_hands.h"

#include "engine/core/object.h"
#include "engine/core/require.h"

namespace game {

PlayerHands& PlayerHands::of(const engine::Object& player) {
    if (PlayerHands* hands = player.getComponent<PlayerHands>()) return *hands;
    // The component that keeps them, as a missing one is named.
    engine::throwMissing(player, "Conditioner");
}

}  // namespace game
