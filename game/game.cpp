#include "game/game.h"

namespace game {
void registerGameTypes() {}
}  // namespace game
