/*
 * Hands the scene back after a cutscene, or ends the level, a fixed wait after a component's first
 * frame. In two of the classes start only launches the PlayerActive routine, and the scene changes
 * all follow its single wait. onCamerScript instead acts at once on its camera and leaves the win
 * to a delayed call. The strings given to startRoutine and invoke match the op names registered at
 * the end, so rename both together.
 */
#include "game/cutscenes/hand_back.h"

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "game/cutscenes/level_win.h"
#include "game/steps/scene_steps.h"

namespace game {

void playerActivation::start() {
    startRoutine("PlayerActive");
}

engine::Routine playerActivation::PlayerActive() {
    // The one suspension point: after 5 seconds the steps below run in one go, so no frame falls
    // between the player's view coming on and the cutscene's going off.
    co_await engine::wait::seconds(kWait);
    switchOn(PlayerCam);
    switchOn(player);
    placeAt(player, Destination);
    switchOff(img);
    enableCanvas(joy);
    switchOff(momdummy);
    switchOff(maincam);
    // A wait added after this line might never resume if cutScene is the object carrying this
    // component.
    switchOff(cutScene);
}

void level2PlayerActivation::start() {
    startRoutine("PlayerActive");
}

engine::Routine level2PlayerActivation::PlayerActive() {
    co_await engine::wait::seconds(kWait);
    enableCanvas(joy);
    switchOn(player);
    switchOn(PlayerCam);
    switchOff(MainnCam);
    placeAt(player, Destination);
    switchOff(dummyCarDad);
    switchOff(dummyMom);
}

void onCamerScript::start() {
    switchOff(playerCam);
    invoke("WonGame", kWinDelay);
}

// `temp` remembers the object the win went through.
void onCamerScript::WonGame() {
    // Assigned only when the win went through; a throw leaves temp as it was.
    temp = &winThroughWinObject(world());
}

void registerHandBackTypes() {
    engine::Registry& r = engine::Registry::get();
    using PA = playerActivation;
    r.add<PA>("playerActivation")
        .field("player", &PA::player)
        .field("Destination", &PA::Destination)
        .field("controls", &PA::controls)
        .field("momdummy", &PA::momdummy)
        .field("cutScene", &PA::cutScene)
        .field("maincam", &PA::maincam)
        .field("img", &PA::img)
        .field("PlayerCam", &PA::PlayerCam)
        .field("joy", &PA::joy)
        .op("PlayerActive", &PA::PlayerActive);

    using L2 = level2PlayerActivation;
    r.add<L2>("level2PlayerActivation")
        .field("player", &L2::player)
        .field("Destination", &L2::Destination)
        .field("controls", &L2::controls)
        .field("dummyMom", &L2::dummyMom)
        .field("dummyCarDad", &L2::dummyCarDad)
        .field("MainnCam", &L2::MainnCam)
        .field("PlayerCam", &L2::PlayerCam)
        .field("Player", &L2::Player)
        .field("joy", &L2::joy)
        .op("PlayerActive", &L2::PlayerActive);

    r.add<onCamerScript>("onCamerScript")
        .field("playerCam", &onCamerScript::playerCam)
        .state("temp", &onCamerScript::temp)
        .op("WonGame", &onCamerScript::WonGame);
}

}  // namespace game
