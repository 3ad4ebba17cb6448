// The scenes' test components: what each one does and when.
#include "game/debug/debug_scripts.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <string>

#include "../interactables/scene_fixture.h"
#include "engine/anim/animator.h"
#include "engine/core/registry.h"
#include "engine/ui/ui.h"

namespace {

using scenetest::json;

// Notes, on its first frame, whether the watched object was on.
struct ActiveProbe : engine::Component {
    engine::Ref<engine::Object> watch;
    // Stays -1 until start() runs, so a probe that never started is told apart from one that saw
    // the object off (0).
    int seen = -1;
    void start() override { seen = watch->activeSelf() ? 1 : 0; }
};

class DebugScriptsTest : public scenetest::SceneTest {
protected:
    static constexpr float kDt = 0.0625f;  // exact in binary: delays end on a known frame

    // This hides the base class's function of the same name, so it has to call it itself.
    // Registering the probe lets scene JSON create it by type name and fill in its watch
    // reference.
    static void SetUpTestSuite() {
        scenetest::SceneTest::SetUpTestSuite();
        engine::Registry::get()
            .add<ActiveProbe>("DebugActiveProbe")
            .field("watch", &ActiveProbe::watch);
    }
    // An object already marked for destruction counts as gone, even while its path can still be
    // found.
    bool exists(const std::string& path) {
        engine::Object* o = world->findPath(path);
        return o && !o->isBeingDestroyed();
    }
    // Switched off and destroyed both read as not shown, so one check serves both outcomes. The
    // existence test comes first so that at() is not asked for a missing object.
    bool shown(const std::string& path) { return exists(path) && at(path).activeSelf(); }
};

// Runs each case at normal speed and again paused from the second frame on. In the paused run the
// subject must keep its earlier state for as many frames as the delay would take.
TEST_F(DebugScriptsTest, DelayedStepsHappenOnGameTimeAfterTheFirstFrame) {
    struct Case {
        const char* name;
        json component;
        const char* subject;
        float delay;
        bool shownBefore, shownAfter;
    };
    // The delays are whole numbers of frames at 0.0625 s: 5 s is 80 frames, 0.5 s is 8 and 3 s is
    // 48. testingScript must also hide its subject by the first frame, since the object is
    // expected off before the delay ends.
    const Case cases[] = {
        {"testingScript",
         {{"type", "testingScript"}, {"cam", "/Subject"}},
         "/Subject",
         5,
         false,
         true},
        {"DeactiveDialougeBox",
         {{"type", "DeactiveDialougeBox"}, {"dialougeBox", "/Subject"}},
         "/Subject",
         0.5f,
         true,
         false},
        // Everything on the object goes with it.
        {"TextOff", {{"type", "TextOff"}}, "/Host", 3, true, false},
    };
    for (const Case& c : cases) {
        for (bool paused : {false, true}) {
            SCOPED_TRACE(fmt::format("{}{}", c.name, paused ? ", paused" : ""));
            load(json::array(
                {{{"name", "Subject"}},
                 {{"name", "Host"},
                  {"components",
                   json::array({c.component, {{"type", "Text"}}, {{"type", "BoxCollider"}}})}}}));
            frames(1, kDt);  // the first frame schedules the step
            if (paused) world->setTimeScale(0);
            // For the 0.5 s case this runs 7 frames, and the one after the check is the eighth,
            // where the step is due.
            frames(static_cast<int>(c.delay / kDt) - 1, kDt);
            EXPECT_EQ(shown(c.subject), c.shownBefore) << "just before the delay";
            frames(1, kDt);
            EXPECT_EQ(shown(c.subject), paused ? c.shownBefore : c.shownAfter) << "at the delay";
            // Undoes the pause before the next round loads its scene.
            world->setTimeScale(1);
        }
    }
}

// The probe comes first in the scene and notes what it sees in its own start(). If ActivatorEnv
// switched the object on in a later start, the probe could record 0; the expected 1 needs the
// switch to come before that.
TEST_F(DebugScriptsTest, ActivatorEnvShowsTheEnvironmentBeforeAnyFirstFrame) {
    load(json::array(
        {{{"name", "Probe"},
          {"components", json::array({{{"type", "DebugActiveProbe"}, {"watch", "/Env"}}})}},
         {{"name", "Env"}, {"active", false}},
         {{"name", "Activator"},
          {"components", json::array({{{"type", "ActivatorEnv"}, {"Env", "/Env"}}})}}}));
    frames(1, kDt);
    EXPECT_EQ(at("/Probe").getComponent<ActiveProbe>()->seen, 1);
}

TEST_F(DebugScriptsTest, FirstFrameHelpers) {
    // The smallest controller that serves here: one state, and the bool parameter that the click
    // handlers set.
    json animator = {{"type", "Animator"},
                     {"controller",
                      {{"parameters", json::array({{{"name", "Carrying"}, {"type", "bool"}}})},
                       {"states", json::array({{{"name", "Idle"}}})}}}};
    load(json::array(
        {{{"name", "Player"}, {"components", json::array({animator})}},
         {{"name", "Spot"}, {"position", {3, 1, -2}}, {"rotation", {0, 45, 0}}},
         {{"name", "Timer"}, {"components", json::array({{{"type", "Text"}, {"enabled", false}}})}},
         {{"name", "Tools"},
          {"components",
           json::array({{{"type", "Test"}, {"player", "/Player"}, {"Destination", "/Spot"}},
                        {{"type", "TestingScript"}, {"PlayerAnim", "/Player"}},
                        {{"type", "TestingTimeScript"}, {"timmmr", "/Timer"}}})}}}));
    frames(1, kDt);
    const engine::Transform& player = at("/Player").transform();
    EXPECT_TRUE(engine::approximatelyEqual(player.position(), glm::vec3(3, 1, -2)));
    // The scene gives the rotation as Euler angles, so the expected value is converted to a
    // quaternion before comparing.
    EXPECT_TRUE(engine::approximatelyEqual(player.rotation(), engine::quatFromEuler({0, 45, 0})));
    EXPECT_TRUE(at("/Timer").getComponent<engine::Text>()->enabled());

    auto* anim = at("/Player").getComponent<engine::Animator>();
    // onClick sets the flag and onClick2 clears it; the third message shows that it can be set
    // again after clearing. No frame runs between message and check, so the change must happen
    // within the call.
    for (const char* op : {"onClick", "onClick2", "onClick"}) {
        at("/Tools").sendMessage(op);
        EXPECT_EQ(anim->getBool("Carrying"), std::string(op) == "onClick") << op;
    }
}

}  // namespace
