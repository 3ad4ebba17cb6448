#pragma once
// Small components left in the scenes for trying things out while building
// levels. No game code refers to them; each acts only on what the scene
// assigns to it. Delays are scheduled calls on game time, so a pause holds
// them.
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Object;
class Animator;
class Text;
}  // namespace engine

namespace game {

// Puts the player on a test spot on its first frame.
class Test : public engine::Component {
public:
    engine::Ref<engine::Object> player;
    engine::Ref<engine::Object> Destination;
    void start() override;
};

// Test buttons for the carrying pose.
class TestingScript : public engine::Component {
public:
    engine::Ref<engine::Animator> PlayerAnim;
    void onClick();   // "Carrying" on
    void onClick2();  // "Carrying" off
};

// Switches a text on that the scene keeps off.
class TestingTimeScript : public engine::Component {
public:
    engine::Ref<engine::Text> timmmr;
    void start() override;
};

// Hides a camera for the first seconds of the scene.
class testingScript : public engine::Component {
public:
    engine::Ref<engine::Object> cam;
    void start() override;
    void camEra();  // shows cam again
    static constexpr float kCameraDelay = 5;
};

// Removes its own object, whatever else is on it, a while after it appears.
class TextOff : public engine::Component {
public:
    void start() override;
    void Des();
    static constexpr float kDelay = 3;
};

// Hides a dialogue box shortly after the scene starts.
class DeactiveDialougeBox : public engine::Component {
public:
    engine::Ref<engine::Object> dialougeBox;
    void start() override;
    void now();
    static constexpr float kDelay = 0.5f;
};

// Switches an environment on as soon as it exists, ahead of every first frame.
class ActivatorEnv : public engine::Component {
public:
    engine::Ref<engine::Object> Env;
    void awake() override;
};

void registerDebugTypes();

}  // namespace game
