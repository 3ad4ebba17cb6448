/*
 * Makes small one-off changes to scene objects, at once in awake or start, on a button call, or
 * after a delay. The delayed ones pass invoke the name of a method that is also registered as an
 * op at the end, so the string, the method and the registration have to stay in step.
 */
#include "game/debug/debug_scripts.h"

#include "engine/anim/animator.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/require.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"

namespace game {

namespace {
constexpr const char* kCarrying = "Carrying";
}

void Test::start() {
    engine::Transform& t = player->transform();
    // Position and rotation are copied once; the player doesn't follow Destination afterwards, and
    // its scale is left alone.
    t.setPosition(Destination->transform().position());
    t.setRotation(Destination->transform().rotation());
}

void TestingScript::onClick() {
    PlayerAnim->setBool(kCarrying, true);
}

void TestingScript::onClick2() {
    PlayerAnim->setBool(kCarrying, false);
}

void TestingTimeScript::start() {
    // Enables the Text component alone; the active state of its object is not changed.
    engine::require<engine::Text>(timmmr->object()).setEnabled(true);
}

void testingScript::start() {
    // Hidden straight away, then shown again by camEra 5 seconds later.
    cam->setActive(false);
    invoke("camEra", kCameraDelay);
}

void testingScript::camEra() {
    cam->setActive(true);
}

void TextOff::start() {
    invoke("Des", kDelay);
}

void TextOff::Des() {
    world().destroy(&object());
}

void DeactiveDialougeBox::start() {
    invoke("now", kDelay);
}

void DeactiveDialougeBox::now() {
    dialougeBox->setActive(false);
}

void ActivatorEnv::awake() {
    Env->setActive(true);
}

void registerDebugTypes() {
    engine::Registry& r = engine::Registry::get();
    r.add<Test>("Test").field("player", &Test::player).field("Destination", &Test::Destination);
    r.add<TestingScript>("TestingScript")
        .field("PlayerAnim", &TestingScript::PlayerAnim)
        .op("onClick", &TestingScript::onClick)
        .op("onClick2", &TestingScript::onClick2);
    r.add<TestingTimeScript>("TestingTimeScript").field("timmmr", &TestingTimeScript::timmmr);
    r.add<testingScript>("testingScript")
        .field("cam", &testingScript::cam)
        .op("camEra", &testingScript::camEra);
    // Has no field to register, since Des acts on the component's own object.
    r.add<TextOff>("TextOff").op("Des", &TextOff::Des);
    r.add<DeactiveDialougeBox>("DeactiveDialougeBox")
        .field("dialougeBox", &DeactiveDialougeBox::dialougeBox)
        .op("now", &DeactiveDialougeBox::now);
    r.add<ActivatorEnv>("ActivatorEnv").field("Env", &ActivatorEnv::Env);
}

}  // namespace game
