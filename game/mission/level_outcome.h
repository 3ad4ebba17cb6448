#pragma once
// How a level ends, reported once by whichever flow ends it, the moment its
// panel goes up: the trace records it and autoplay, `familyday test` and the
// pictures of the day read it (engine::World::outcomes), so nobody has to
// guess the outcome from which panel is showing.
namespace engine {
class World;
}

namespace game {

// Why a level ended: its closing step (won), its countdown, or the player or
// the car in the water.
enum class LevelEnd { Finale, TimeOut, Water };

const char* levelEndName(LevelEnd why);  // "finale", "time-out", "water"

// `level` is the level's index, 0 to 14, in the flow that played it.
void reportLevelOutcome(engine::World& world, int level, LevelEnd why);

}  // namespace game
