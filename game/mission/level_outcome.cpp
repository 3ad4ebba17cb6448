/*
 * Turns the reason a level ended into its report text and hands the world an outcome record, in
 * which Finale alone counts as won.
 */
#include "game/mission/level_outcome.h"

#include "engine/core/world.h"

namespace game {

const char* levelEndName(LevelEnd why) {
    switch (why) {
        case LevelEnd::TimeOut:
            return "time-out";
        case LevelEnd::Water:
            return "water";
        case LevelEnd::Finale:
            break;
    }
    return "finale";
}

void reportLevelOutcome(engine::World& world, int level, LevelEnd why) {
    world.reportOutcome({level, why == LevelEnd::Finale, levelEndName(why)});
}

}  // namespace game
