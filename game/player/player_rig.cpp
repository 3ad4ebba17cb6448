/*
 * Keeps the one installed rig and hands it out while its owner exists.
 */
#include "game/player/player_rig.h"

#include "engine/core/object.h"

namespace game {

engine::Ref<engine::Component> PlayerRig::owner_;
PlayerRig* PlayerRig::rig_ = nullptr;
const std::type_info* PlayerRig::ownerType_ = nullptr;

PlayerRig& PlayerRig::current() {
    // rig_ is a plain pointer that stays set after the owner is destroyed; only owner_ tells.
    if (!owner_ || !rig_) {
        if (ownerType_) engine::throwNullReference(*ownerType_);
        throw engine::NullReference("no level controller in the scene to drive the player's car");
    }
    return *rig_;
}

}  // namespace game
