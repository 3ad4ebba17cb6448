// The player's Conditioner in the shipped classic scene: which volumes show
// and hide the action button and become the current one, the dressing spot
// and its camera glide, and drowning.
#include "game/objectives/conditioner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "../mission/classic_gameplay.h"
#include "engine/core/registry.h"
#include "engine/ui/ui.h"
#include "game/mission/game_manager.h"

namespace classictest {
namespace {

class ConditionerTest : public ClassicGamePlay {
protected:
    // A trigger volume made for the test, far from anything in the level.
    engine::Object& makeVolume(const char* name, const char* tag) {
        engine::Object* o = world.createObject(name);
        o->setTag(tag);
        o->transform().setPosition({500, 500, 500});
        o->addComponent<engine::BoxCollider>()->isTrigger = true;
        return *o;
    }
    bool imageOn(const std::string& path) {
        return at(path).getComponent<engine::Image>()->enabled();
    }
};

// ---- entering and leaving --------------------------------------------------------

TEST_F(ConditionerTest, VolumesShowAndHideTheActionButtonByNameAndTag) {
    struct Case {
        const char* name;
        const char* tag;
        bool showsOnEnter, hidesOnLeave;
    };
    const Case cases[] = {
        {"Maid1stTalk", "Trigger", true, true},
        {"SomethingNew", "Trigger", true,
         true},  // the tag decides, not whether the button knows the name
        {"Cube", "Trigger", false, true},
        {"Cube", "Untagged", false, true},
        {"Switch", "Untagged", false, false},
        {"waterPlane", "Untagged", false, false},
    };
    startLevel(1);
    for (const Case& c : cases) {
        for (bool shownBefore : {false, true}) {
            SCOPED_TRACE(fmt::format("{} tagged {}, button {} before", c.name, c.tag,
                                     shownBefore ? "shown" : "hidden"));
            engine::Object& volume = makeVolume(c.name, c.tag);
            at(kActionBtn).setActive(shownBefore);
            enter(volume);
            EXPECT_EQ(actionButtonShown(), c.showsOnEnter || shownBefore);
            EXPECT_EQ(player().colObj.get(), &colliderOf(volume))
                << "every volume entered becomes the current one";

            at(kActionBtn).setActive(true);
            leave(volume);
            EXPECT_EQ(actionButtonShown(), !c.hidesOnLeave);
            EXPECT_EQ(player().colObj.get(), nullptr);
            player().cancelInvoke();  // the water's game over is another test's business
        }
    }
}

TEST_F(ConditionerTest, UntaggedVolumeBecomesWhatTheShownButtonActsOn) {
    // The maid's volume shows the button; walking on into an untagged volume
    // named "Bag" makes the next press pick up a bag instead of talking.
    startLevel(1);
    engine::Object& maid = level("4");
    enter(maid);
    ASSERT_TRUE(actionButtonShown());
    enter(makeVolume("Bag", "Untagged"));
    pressActionButton();
    EXPECT_TRUE(player().Bags->child(0)->activeSelf());
    EXPECT_TRUE(maid.activeSelf()) << "the maid was never talked to";
    EXPECT_TRUE(started.empty());
}

TEST_F(ConditionerTest, LeavingOneOfTwoOverlappingVolumesLeavesNoneCurrent) {
    startLevel(1);
    engine::Object& maid = level("4");
    engine::Object& other = makeVolume("Bye", "Trigger");
    enter(maid);
    enter(other);
    leave(maid);
    EXPECT_EQ(player().colObj.get(), nullptr) << "even though the player still stands in the other";
}

// ---- the dressing spot -----------------------------------------------------------

TEST_F(ConditionerTest, EnteringTheDressingSpotHandsTheViewToTheDressingControls) {
    startLevel(2);
    engine::Object& spot = level("5");
    ASSERT_EQ(spot.name(), "Customize");
    level("4/0").setActive(
        false);  // the scene has it on from the start; see that entering turns it on

    enter(spot);
    EXPECT_TRUE(level("4/0").activeSelf());
    EXPECT_FALSE(at("/playerCam").activeSelf());
    EXPECT_FALSE(imageOn("/Canvas/Controls/PadBase"));
    EXPECT_FALSE(imageOn("/Canvas/Controls/PadBase/playerCnt"));
    EXPECT_EQ(player().Customize_camPos.get(), &level("2/0"));
    EXPECT_FALSE(actionButtonShown()) << "the dressing spot is untagged";
    EXPECT_EQ(player().colObj.get(), &colliderOf(spot));

    // The level ends with a win, so nothing is given back on leaving.
    leave(spot);
    EXPECT_FALSE(at("/playerCam").activeSelf());
    EXPECT_FALSE(imageOn("/Canvas/Controls/PadBase"));
    EXPECT_FALSE(imageOn("/Canvas/Controls/PadBase/playerCnt"));
}

// Raises the stay hook from inside the physics step, as the physics does,
// and notes the camera's distance and angle to the target around each one.
struct StaysEveryPhysicsStep : engine::Component {
    engine::Collider* player = nullptr;
    engine::Collider* volume = nullptr;
    engine::Object* camera = nullptr;
    engine::Object* target = nullptr;
    std::vector<float> distances{}, angles{}, steps{};

    void fixedUpdate() override {
        if (distances.empty()) note();
        steps.push_back(world().time().deltaTime);
        engine::sendTriggerStay(*player, *volume);
        note();
    }
    void note() {
        const engine::Transform& c = camera->transform();
        const engine::Transform& t = target->transform();
        distances.push_back(glm::distance(c.position(), t.position()));
        // From the vector part of the difference: precise for small angles too.
        const glm::quat d = glm::inverse(c.rotation()) * t.rotation();
        angles.push_back(2 * std::asin(std::min(1.0f, glm::length(glm::vec3(d.x, d.y, d.z)))));
    }
};

TEST_F(ConditionerTest, DressingCameraGlidesTowardItsTargetWithoutEverSnapping) {
    engine::Registry::get().add<StaysEveryPhysicsStep>("StaysEveryPhysicsStep");
    struct Case {
        const char* stayIn;
        bool glides;
    };
    for (const Case& c : {Case{"Customize", true}, Case{"Bag", false}}) {
        SCOPED_TRACE(c.stayIn);
        startLevel(2);
        engine::Object& camera = level("1");
        ASSERT_FALSE(camera.activeSelf());
        engine::Object& spot = level("5");
        enter(spot);  // sets the target
        engine::Object& volume = c.glides ? spot : makeVolume(c.stayIn, "Trigger");
        auto* driver = at("/Player").addComponent<StaysEveryPhysicsStep>();
        driver->player = &playerCollider();
        driver->volume = &colliderOf(volume);
        driver->camera = &camera;
        driver->target = player().Customize_camPos.get();
        const glm::vec3 start = camera.transform().position();

        world.step(1.0f / 30);  // frames longer than the physics step: more than one stay per frame
        seconds(2);             // the driver goes with the scene at the next level start

        ASSERT_GT(driver->steps.size(), 90u);
        if (!c.glides) {
            EXPECT_FALSE(camera.activeSelf());
            EXPECT_EQ(camera.transform().position(), start);
            continue;
        }
        EXPECT_TRUE(camera.activeSelf());
        for (std::size_t i = 0; i < driver->steps.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_FLOAT_EQ(driver->steps[i], world.time().fixedDeltaTime)
                << "the hook runs in the physics step";
            // The same share of the remaining way each step, whatever the frame.
            EXPECT_NEAR(driver->distances[i + 1] / driver->distances[i],
                        1 - 3 * world.time().fixedDeltaTime, 1e-3);
            EXPECT_GT(driver->distances[i + 1], 0) << "snapped onto the target";
            EXPECT_LT(driver->angles[i + 1], driver->angles[i] + 1e-6f)
                << "turned away from the target";
        }
        EXPECT_LT(driver->distances.back(), 0.01f * driver->distances.front()) << "barely moved";
        EXPECT_LT(driver->angles.back(), 0.01f * driver->angles.front() + 1e-5f);
    }
}

// ---- water -----------------------------------------------------------------------

TEST_F(ConditionerTest, TouchingTheWaterDrownsThePlayerAndFailsThreeSecondsLater) {
    struct Case {
        const char* state;
        void (game::GameManager::*before)();  // nullptr: still playing
    };
    const Case cases[] = {
        {"playing", nullptr},
        {"won", &game::GameManager::LevelCompletefunction},
        {"failed", &game::GameManager::GameOver},  // the slowed time scale stretches the 3 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        game::GameManager& gm = startLevel(6);
        if (c.before) (gm.*c.before)();
        enter(at("/World/waterPlane"));
        const double entered = world.time().gameTime;
        // Frames long enough that the slowed clock still covers 3 s quickly.
        const float frame = static_cast<float>(kFrame / world.timeScale());
        world.step(frame);
        EXPECT_TRUE(playerAnim().isInState("Drown"));

        // Bounded by frames (the fail panel slows the clock a thousandfold, so some thousands
        // are needed): a clock that stops fails the test instead of hanging it.
        const auto stepUntil = [&](double until) {
            for (int n = 0; world.time().gameTime < until; ++n) {
                ASSERT_LT(n, 50'000) << "game time stopped at " << world.time().gameTime << " s";
                world.step(frame);
            }
        };
        stepUntil(entered + 2.9);
        EXPECT_EQ(timesCalled("Conditioner.GameOverFun"), 0);
        if (!c.before) {
            EXPECT_FALSE(at("/Canvas/GameFailedPanel").activeSelf());
        }
        stepUntil(entered + 3.1);
        EXPECT_EQ(timesCalled("Conditioner.GameOverFun"), 1);
        EXPECT_TRUE(at("/Canvas/GameFailedPanel").activeSelf());
        EXPECT_FLOAT_EQ(world.timeScale(), 0.001f);
    }
}

}  // namespace
}  // namespace classictest
