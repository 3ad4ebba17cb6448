/*
 * Makes the car's part references known to the registry by name, the names under which scene
 * content can set them on a car.
 */
#include "game/player/car_components.h"

#include "engine/core/registry.h"

namespace game {

void registerPlayerTypes() {
    engine::Registry::get()
        .add<CarComponents>("CarComponents")
        .field("handleTrigger", &CarComponents::handleTrigger)
        .field("sitPoint", &CarComponents::sitPoint)
        .field("door", &CarComponents::door)
        .field("CamAnim", &CarComponents::CamAnim)
        .field("Kids", &CarComponents::Kids);
}

}  // namespace game
