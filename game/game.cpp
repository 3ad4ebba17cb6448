/*
 * Gathers the registration functions of the game's separate areas behind one entry point. Each
 * area lists its own types in its own function, as registerDemoTypes() does for a single
 * component, and this file only calls them in turn.
 */
#include "game/game.h"

#include "game/cutscenes/hand_back.h"
#include "game/cutscenes/timeline_controller.h"
#include "game/debug/debug_scripts.h"
#include "game/demo/demo_controller.h"
#include "game/frontend/frontend.h"
#include "game/interactables/interactables.h"
#include "game/mission/game_manager.h"
#include "game/mission/level_timers.h"
#include "game/mission/ui_manager.h"
#include "game/objectives/car_objectives.h"
#include "game/objectives/conditioner.h"
#include "game/objectives/level_finale_scripts.h"
#include "game/objectives/level_start_scripts.h"
#include "game/objectives/level_task_scripts.h"
#include "game/player/cameras.h"
#include "game/player/motion.h"
#include "game/player/player.h"
#include "game/services/services.h"

namespace game {

// A new area needs its header included above and its call added here, or its types stay unknown to
// the registry unless something else registers them.
void registerGameTypes() {
    registerDemoTypes();
    registerCutsceneTypes();
    registerMissionTypes();
    registerLevelTimerTypes();
    registerInGameMenuTypes();
    registerObjectiveTypes();
    registerCarObjectiveTypes();
    registerPlayerTypes();
    registerMotionTypes();
    registerLevelStartTypes();
    registerLevelTaskTypes();
    registerLevelFinaleTypes();
    registerHandBackTypes();
    registerCameraTypes();
    registerServiceTypes();
    registerFrontendTypes();
    registerInteractableTypes();
    registerDebugTypes();
}

}  // namespace game
