#pragma once
// How a played level stands, as the game shows it: for autoplay's summary,
// which reports it beside whether the level's script checks held.
#include <string>

namespace engine {
class World;
}

namespace game {

// "won" while the win panel is up, "failed" while the failure panel is up,
// else "not finished": the level controller's panels in the first flow, the
// playing level's clock's in the second.
std::string levelOutcome(engine::World& world);

}  // namespace game
