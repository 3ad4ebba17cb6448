#pragma once
// Registration of the player-and-vehicle components: the car's parts, the
// drive button and the boarding sequence.
namespace game {

void registerPlayerTypes();

}  // namespace game
