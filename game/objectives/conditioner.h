#pragma once
// The player's side of the delivery tasks: which trigger volume the player
// stands in, the items in hand and how many of each have been delivered.
// GameManager's action button reads and advances these; this component
// itself only reacts to volumes: it shows the action button in a "Trigger"
// volume, runs the dressing camera of the school-uniform level and turns
// touching water into a game over.
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Object;
class Collider;
}  // namespace engine

namespace game {

class Conditioner : public engine::Component {
public:
    // Carried-item nodes on the player; child 0 is the first item, child 1 the second.
    engine::Ref<engine::Object> Bags;
    engine::Ref<engine::Object> Trays;
    engine::Ref<engine::Object> clothes;
    engine::Ref<engine::Object> Foods;
    engine::Ref<engine::Object> ShopingBag;
    engine::Ref<engine::Object> Water_Pot;
    // The trigger volume entered last; none once the player leaves any.
    engine::Ref<engine::Collider> colObj;
    // Deliveries in this level: a two-item task counts 0, 1, 2.
    int bagPlaced = 0;
    int TrayPlaced = 0;
    int FoodPlaced = 0;
    // Where the dressing camera glides to.
    engine::Ref<engine::Object> Customize_camPos;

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
