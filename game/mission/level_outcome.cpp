#include "game/mission/level_outcome.h"

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "game/mission/game_manager.h"
#include "game/mission/level_timers.h"

namespace game {

namespace {

bool showing(const engine::Ref<engine::Object>& panel) {
    return panel && panel->activeInHierarchy();
}

}  // namespace

std::string levelOutcome(engine::World& world) {
    // The first flow: the level controller's own panels.
    if (const GameManager* manager = world.findObjectOfType<GameManager>()) {
        if (showing(manager->GameWinPanel)) return "won";
        if (showing(manager->GameFailedPanel)) return "failed";
        return "not finished";
    }
    // The second flow: the playing level's clock (only its level is switched
    // on, so the active one is the one that counts). A win shown over a
    // time-out still reads as won, as the player sees it.
    if (const TimeRequiredScript* clock = world.findObjectOfType<TimeRequiredScript>()) {
        if (showing(clock->WinPanel)) return "won";
        if (showing(clock->levelfailed)) return "failed";
    }
    return "not finished";
}

}  // namespace game
