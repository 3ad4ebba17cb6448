#pragma once
// The player's side of the delivery tasks as the action button sees it: the
// items in hand, the volume the player stands in and how many of each have
// been delivered. The player's delivery-zone component (Conditioner, in the
// objectives library above this one) keeps them; the mission library needs
// nothing of it but this.
#include "engine/core/ref.h"

namespace engine {
class Object;
class Collider;
}  // namespace engine

namespace game {

class PlayerHands {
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

    // The hands kept on `player`; none throws NullReference ("<path> has no
    // Conditioner"), which stops only the step that needed them.
    static PlayerHands& of(const engine::Object& player);

protected:
    virtual ~PlayerHands() = default;
};

}  // namespace game
