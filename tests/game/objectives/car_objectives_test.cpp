// Where the family car's drives end: CarConditioner on the car reacting to
// the volumes it enters, and the road Check of the shopping level.
#include "game/objectives/car_objectives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../player/driving_fixture.h"
#include "game/cutscenes/timeline_controller.h"

namespace drivingtest {
namespace {

// Checks what happens when the family car meets a volume and when an object meets the road check.
// SetUp adds the volumes to the drivable scene, then each test starts a level and raises the
// trigger hook by hand instead of driving there. The collider passed first is the side that
// reacts. Two tables feed the rule tests, one row per case, and a separate test covers water after
// parking. Delayed results are reached by stepping frames.
class CarObjectivesTest : public DrivingTest {
protected:
    // The scene is written last because an object pushed after writeScene would not be in what was
    // written. The five volumes can share one position, since the tests choose which one is
    // entered.
    void SetUp() override {
        DrivingTest::SetUp();
        json scene = drivableScene();
        for (const char* name : {"Park", "ParkHome", "Stop", "waterPlane", "Garage"}) {
            json v = trigger(name);
            v["position"] = {-60, 0, -60};
            scene["objects"].push_back(v);
        }
        json zone = trigger("CheckZone");
        zone["position"] = {-70, 0, -70};
        zone["components"].push_back({{"type", "Check"}});
        scene["objects"].push_back(zone);
        json truck = trigger("Truck");
        truck["position"] = {-80, 0, -80};
        scene["objects"].push_back(truck);
        writeScene(scene);
    }
    // The car's own collider (a trigger here, so the car stays out of the simulation).
    engine::Collider& carCollider() { return *at("/Car").getComponent<engine::BoxCollider>(); }
    // The car's collider goes first because CarConditioner sits on the car. Check sits on the
    // zone, so its test passes the zone first instead.
    void carEnters(const std::string& volume) {
        engine::sendTriggerEnter(carCollider(), colliderOf(volume));
    }
    engine::Vehicle& vehicle() { return *at("/Car").getComponent<engine::Vehicle>(); }
    game::TimelineController& controller() {
        return *at("/Canvas/ActionBtn").getComponent<game::TimelineController>();
    }
};

// ---- CarConditioner ---------------------------------------------------------------

struct ConditionerCase {
    int level;
    const char* volume;
    bool controlAfter;     // the player still drives the car
    bool volumeShown;      // the volume's object afterwards
    const char* cutscene;  // started, or nullptr
    bool path3Shown, path4Shown;
    bool fails;  // the fail panel 3 s later
};

// The three "/Stop" rows differ in level and in the paths left showing: level 6 keeps path 3,
// level 7 keeps path 4 and level 8 keeps both.
const ConditionerCase kConditioner[] = {
    {9, "/Park", false, false, "ParkEnter", true, true, false},
    {10, "/ParkHome", false, false, "Kids_Return", true, true, false},
    {6, "/Stop", false, false, nullptr, true, false, false},
    {7, "/Stop", false, false, nullptr, false, true, false},
    {8, "/Stop", false, false, nullptr, true, true,
     false},  // no indicator outside the shopping drives
    {9, "/waterPlane", true, true, nullptr, true, true, true},
    {9, "/Garage", true, true, nullptr, true, true, false},
};

class CarConditionerRules : public CarObjectivesTest,
                            public ::testing::WithParamInterface<ConditionerCase> {};

TEST_P(CarConditionerRules, CarEntersVolume) {
    const ConditionerCase& c = GetParam();
    start(c.level);
    // Read after start, so that a row without a cutscene can demand that entering the volume
    // changed nothing, whatever the level had selected.
    const game::Cutscene before = controller().Cutscene;
    carEnters(c.volume);
    EXPECT_EQ(vehicle().playerControl(), c.controlAfter);
    EXPECT_EQ(active(c.volume), c.volumeShown);
    if (c.cutscene)
        EXPECT_STREQ(game::cutsceneName(controller().Cutscene), c.cutscene);
    else
        EXPECT_EQ(controller().Cutscene, before);
    EXPECT_EQ(levelAt(c.level, "3").activeSelf(), c.path3Shown);
    EXPECT_EQ(levelAt(c.level, "4").activeSelf(), c.path4Shown);

    // A null target is expected for the water row alone. In the parking rows the camera keeps its
    // target although the player has lost control.
    auto* follow = at("/CarCam").getComponent<engine::FollowCamera>();
    EXPECT_EQ(follow->target.get() == nullptr, c.fails)
        << "only the water stops the car camera following";
    // 2.9375 s is 3 s less a sixteenth. The panel must still be hidden after these frames, and in
    // the water row it must appear on the very next one. The cast drops a fraction of a frame.
    step(static_cast<int>(2.9375f / kDt));
    EXPECT_FALSE(active("/Canvas/Fail"));
    step(1);
    EXPECT_EQ(active("/Canvas/Fail"), c.fails);
    EXPECT_EQ(at("/Car").getComponent<game::CarConditioner>() == nullptr, c.fails);
}

// Rows are named by index because test names must be unique and cannot hold a slash, while the
// volumes are paths and "/Stop" comes three times.
INSTANTIATE_TEST_SUITE_P(Volumes, CarConditionerRules, ::testing::ValuesIn(kConditioner),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(CarObjectivesTest, WaterAfterParkingStillFailsAndOnlyOnce) {
    start(9);
    carEnters("/Park");
    ASSERT_FALSE(vehicle().playerControl());
    carEnters("/waterPlane");
    step(static_cast<int>(3.0f / kDt));
    ASSERT_TRUE(active("/Canvas/Fail"));
    // Hiding the panel by hand makes a second failure visible: the 4 s played below are longer
    // than the 3 s delay, so a new countdown would show it again.
    at("/Canvas/Fail").setActive(false);
    // The component is gone: the water is harmless now.
    carEnters("/waterPlane");
    step(static_cast<int>(4.0f / kDt));
    EXPECT_FALSE(active("/Canvas/Fail"));
}

// ---- Check --------------------------------------------------------------------------

struct CheckCase {
    const char* entering;
    bool fires;
};

const CheckCase kChecks[] = {
    {"/Car", true},
    {"/Truck", false},       // not the car
    {"/Car/Handle", false},  // part of the car, but not the object named "Car"
    {"/Player", false},
};

class CheckRules : public CarObjectivesTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckRules, ObjectEntersZone) {
    const CheckCase& c = GetParam();
    start(7);
    // Sets both paths opposite to what a firing zone leaves. For "/Car" they swap, to 2/2 on and 3
    // off; for "/Truck" they must stay as set here.
    levelAt(7, "2/2").setActive(false);
    levelAt(7, "3").setActive(true);
    const std::string briefBefore = text("/Canvas/BriefPanel/Brief");
    engine::sendTriggerEnter(colliderOf("/CheckZone"), colliderOf(c.entering));
    // One frame is played before the zone is looked up, so its removal may wait until that frame
    // ends.
    step();
    EXPECT_EQ(levelAt(7, "3").activeSelf(), !c.fires);
    EXPECT_EQ(levelAt(7, "2/2").activeSelf(), c.fires);
    EXPECT_EQ(text("/Canvas/BriefPanel/Brief"),
              c.fires ? "Now get back to your kids and enjoy Lunch with them." : briefBefore);
    EXPECT_EQ(world->findPath("/CheckZone") == nullptr, c.fires) << "the zone fires once and goes";
}

INSTANTIATE_TEST_SUITE_P(Entering, CheckRules, ::testing::ValuesIn(kChecks),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace drivingtest
