#pragma once
// Giving control back after the cutscenes the level scripts start by
// switching a cutscene object on. Each component waits from its own first
// frame (the first time its object is switched on), then brings the player
// character, its camera and the joystick back and takes the cutscene's
// objects away; onCamerScript ends the level instead. The waits run on game
// time, so a pause holds them; switching the object off during the wait
// ends it for good.
//
// Names (classes, fields, the routine "PlayerActive", the call "WonGame")
// are what the level content refers to; `controls` and `Player` are set by
// content and read by nothing here.
#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"

namespace engine {
class Object;
class Canvas;
}  // namespace engine

namespace game {

class playerActivation : public engine::Component {
public:
    engine::Ref<engine::Object> player, Destination, controls, momdummy, cutScene, maincam, img,
        PlayerCam;
    engine::Ref<engine::Canvas> joy;

    void start() override;
    static constexpr float kWait = 5;

private:
    friend void registerHandBackTypes();
    engine::Routine PlayerActive();
};

// Leaves the cutscene object to the cutscene itself.
class level2PlayerActivation : public engine::Component {
public:
    engine::Ref<engine::Object> player, Destination, controls, dummyMom, dummyCarDad, MainnCam,
        PlayerCam;
    glm::vec3 Player{0};
    engine::Ref<engine::Canvas> joy;

    void start() override;
    static constexpr float kWait = 30;

private:
    friend void registerHandBackTypes();
    engine::Routine PlayerActive();
};

// Takes the player's camera away and wins the level a moment later.
class onCamerScript : public engine::Component {
public:
    engine::Ref<engine::Object> playerCam, temp;

    void start() override;
    static constexpr float kWinDelay = 4;

private:
    friend void registerHandBackTypes();
    void WonGame();
};

void registerHandBackTypes();

}  // namespace game
