/*
 * Tells the registry the names of the boarding stages, the car's parts, the drive button and the
 * boarding sequence, together with the calls that can be made on them by name.
 */
#include "game/player/player.h"

#include "engine/anim/animator.h"
#include "engine/core/registry.h"
#include "game/player/car_components.h"
#include "game/player/drive_vehical.h"
#include "game/player/game_control.h"

namespace game {

void registerPlayerTypes() {
    engine::Registry& r = engine::Registry::get();
    // Names pair with enumerators by position, from Idle at 0 to CloseDoor at 6, so a stage added
    // to the enum needs its name at the same place here.
    r.addEnum<PlayerCarStatus>(
        "PlayerCarStatus", {"Idle", "OpenDoor", "inCar", "RollDoor", "Sit", "OutCar", "CloseDoor"});
    r.addEnum<PlayerBikeStatus>("PlayerBikeStatus", {"Idle", "GettingOn", "Sit", "GettingOff"});

    r.add<CarComponents>("CarComponents")
        .field("handleTrigger", &CarComponents::handleTrigger)
        .field("sitPoint", &CarComponents::sitPoint)
        .field("door", &CarComponents::door)
        .field("CamAnim", &CarComponents::CamAnim)
        .field("Kids", &CarComponents::Kids);

    r.add<GameControl>("GameControl")
        .field("getInVehicle", &GameControl::getInVehicle)
        .state("drivingTimer", &GameControl::drivingTimer)
        .op("GetInVehicle", &GameControl::GetInVehicle)
        .op("GetOutVehicle", &GameControl::GetOutVehicle);

    // No scene fields here: start() finds the animator and a handle notice copies the rest from
    // the car. RenableDriveByn and PlayerCntActive are scheduled through invoke() by these exact
    // strings, so renaming one means changing both places.
    r.add<DriveVehical>("DriveVehical")
        .state("playerCarStatus", &DriveVehical::playerCarStatus)
        .state("gettingOnCar", &DriveVehical::gettingOnCar)
        .state("carComponents", &DriveVehical::carComponents)
        .state("handleTrigger", &DriveVehical::handleTrigger)
        .state("door", &DriveVehical::door)
        .state("sitPoint", &DriveVehical::sitPoint)
        .state("m_Animator", &DriveVehical::m_Animator)
        .op("GetinCar", &DriveVehical::GetinCar)
        .op("RenableDriveByn", &DriveVehical::RenableDriveByn)
        .op("PlayerCntActive", &DriveVehical::PlayerCntActive);
}

}  // namespace game
