#pragma once
// Constant motion for scene props (a bus driving off, its turning wheels, a
// spinning sign): each spins or glides its own object in its own local axes
// every frame. Rotate counts degrees per second of game time, so a pause
// holds it; the others count per frame and keep going through a pause, and
// go faster at higher frame rates, as the scenes were tuned with them.
#include "engine/core/component.h"

namespace game {

// About the local y axis, `speed` degrees per second of game time.
class Rotate : public engine::Component {
public:
    float speed = 0;
    void update() override;
};

// About the local x axis (a wheel on its axle), `speeed` degrees a frame.
class Rotationn : public engine::Component {
public:
    float speeed = 0;
    void update() override;
};

// About the local y axis, `speeed` degrees a frame.
class rotation2 : public engine::Component {
public:
    float speeed = 0;
    void update() override;
};

// Along the local z axis, `speed` units a frame.
class Movement : public engine::Component {
public:
    float speed = 2;
    void update() override;
};

// Along the local z axis, `speed` units a frame; still unless the scene sets a speed.
class Movet : public engine::Component {
public:
    float speed = 0;
    void update() override;
};

void registerMotionTypes();

}  // namespace game
