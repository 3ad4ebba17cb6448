#include "game/mission/level_outcome.h"

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "game/mission/game_manager.h"

namespace game {

std::string levelOutcome(engine::World& world) {
    const GameManager* manager = world.findObjectOfType<GameManager>();
    if (!manager) return "not finished";
    if (manager->GameWinPanel && manager->GameWinPanel->activeInHierarchy()) return "won";
    if (manager->GameFailedPanel && manager->GameFailedPanel->activeInHierarchy()) return "failed";
    return "not finished";
}

}  // namespace game
