#include "game/game.h"

#include "game/cutscenes/timeline_controller.h"
#include "game/demo/demo_controller.h"
#include "game/mission/game_manager.h"
#include "game/objectives/conditioner.h"
#include "game/player/car_components.h"

namespace game {

void registerGameTypes() {
    registerDemoTypes();
    registerCutsceneTypes();
    registerMissionTypes();
    registerObjectiveTypes();
    registerPlayerTypes();
}

}  // namespace game
