#include "game/objectives/conditioner.h"

#include "engine/core/registry.h"
#include "engine/physics/collider.h"

namespace game {

void registerObjectiveTypes() {
    engine::Registry::get()
        .add<Conditioner>("Conditioner")
        .field("Bags", &Conditioner::Bags)
        .field("Trays", &Conditioner::Trays)
        .field("clothes", &Conditioner::clothes)
        .field("Foods", &Conditioner::Foods)
        .field("ShopingBag", &Conditioner::ShopingBag)
        .field("Water_Pot", &Conditioner::Water_Pot)
        .field("colObj", &Conditioner::colObj)
        .field("bagPlaced", &Conditioner::bagPlaced)
        .field("TrayPlaced", &Conditioner::TrayPlaced)
        .field("FoodPlaced", &Conditioner::FoodPlaced)
        .field("Customize_camPos", &Conditioner::Customize_camPos);
}

}  // namespace game
