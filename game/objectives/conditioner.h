#pragma once
// The player's side of the delivery tasks: which trigger volume the player
// stands in, the items in hand and how many of each have been delivered.
// GameManager's action button reads and advances these; this component
// itself only reacts to volumes: it shows the action button in a "Trigger"
// volume, runs the dressing camera of the school-uniform level and turns
// touching water into a game over.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/mission/player_hands.h"

namespace engine {
class Object;
class Collider;
}  // namespace engine

namespace game {

// The hands (items, counts, current volume) are PlayerHands, which the
// action button reads and advances.
class Conditioner : public engine::Component, public PlayerHands {
public:
    void onTriggerEnter(engine::Collider& other) override;
    void onTriggerStay(engine::Collider& other) override;
    void onTriggerExit(engine::Collider& other) override;

    // Scheduled 3 s after the player touches the water.
    void GameOverFun();

    // How fast the dressing camera closes in: this many times the remaining
    // way per second, as a per-step fraction.
    static constexpr float kCameraGlideRate = 3;
    static constexpr float kDrownSeconds = 3;
};

// Conditioner and the zone components beside it.
void registerObjectiveTypes();

}  // namespace game
