#include "game/game.h"

#include "game/demo/demo_controller.h"

namespace game {

void registerGameTypes() {
    registerDemoTypes();
}

}  // namespace game
