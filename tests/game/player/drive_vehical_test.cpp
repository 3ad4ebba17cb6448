// Getting into the family car and out again, in a small gameplay scene: the
// drive button's lockout, noticing a handle volume, the walk onto the handle
// at bounded speeds, every stage of the sequence with what it switches, the
// scheduled calls that hand the body and the on-foot controls back, and the
// car speeds that hide the button.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driving_fixture.h"
#include "engine/core/transform.h"
#include "engine/ui/ui.h"

namespace drivingtest {
namespace {

using game::DriveVehical;
using game::GameControl;
using Stage = game::PlayerCarStatus;

// ---- the drive button's lockout -------------------------------------------------

struct PressStep {
    enum Kind { GetIn, GetOut, Click, Wait } kind;
    float seconds;  // Wait only
    bool driving;   // expected afterwards
};

struct LockoutCase {
    const char* name;
    std::vector<PressStep> steps;
};

const LockoutCase kLockouts[] = {
    {"second press within the lockout is ignored",
     {{PressStep::GetIn, 0, true}, {PressStep::Wait, 2.9375f, true}, {PressStep::GetOut, 0, true}}},
    {"press after the lockout toggles back",
     {{PressStep::GetIn, 0, true}, {PressStep::Wait, 3, true}, {PressStep::GetOut, 0, false}}},
    {"get-out while on foot is ignored",
     {{PressStep::GetOut, 0, false}, {PressStep::GetIn, 0, true}}},
    {"get-in while driving is ignored",
     {{PressStep::GetIn, 0, true},
      {PressStep::Wait, 3, true},
      {PressStep::GetIn, 0, true},
      {PressStep::GetOut, 0, false}}},
    {"a button bound to both handlers toggles once per press",
     {{PressStep::Click, 0, true},
      {PressStep::Wait, 1, true},
      {PressStep::Click, 0, true},
      {PressStep::Wait, 2, true},
      {PressStep::Click, 0, false},
      {PressStep::Wait, 3, false},
      {PressStep::Click, 0, true}}},
};

class DriveButtonLockout : public DrivingTest, public ::testing::WithParamInterface<LockoutCase> {};

TEST_P(DriveButtonLockout, Presses) {
    start(6);
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const PressStep& s = GetParam().steps[i];
        switch (s.kind) {
            case PressStep::GetIn:
                control().GetInVehicle();
                break;
            case PressStep::GetOut:
                control().GetOutVehicle();
                break;
            case PressStep::Click:
                at("/Canvas/DriveBtn").setActive(true);
                at("/Canvas/DriveBtn").getComponent<engine::Button>()->click();
                break;
            case PressStep::Wait:
                step(static_cast<int>(std::lround(s.seconds / kDt)));
                break;
        }
        EXPECT_EQ(GameControl::driving, s.driving) << "after step " << i;
        EXPECT_GE(control().drivingTimer, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Presses, DriveButtonLockout, ::testing::ValuesIn(kLockouts),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(DrivingTest, AcceptedGetInShowsTheCarDirectionOthersDoNot) {
    start(6);
    levelAt(6, "4").setActive(false);
    control().GetOutVehicle();  // ignored: not driving
    EXPECT_FALSE(levelAt(6, "4").activeSelf())
        << "an ignored press must not reach the level controller";
    control().GetInVehicle();
    EXPECT_TRUE(levelAt(6, "4").activeSelf());
    EXPECT_EQ(control().drivingTimer, GameControl::kLockoutSeconds);
}

// ---- noticing the car --------------------------------------------------------------

struct NoticeCase {
    const char* volume;
    bool driving;
    bool button;    // shown afterwards
    bool boarding;  // gettingOnCar afterwards
};

const NoticeCase kNotices[] = {
    {"/Bush", true, false, false},
    {"/StrayHandle", true, true, false},  // a handle whose root is no car
    {"/Car/Handle", false, true, false},
    {"/Car/Handle", true, false, true},
};

class NoticingTheCar : public DrivingTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(NoticingTheCar, OnePhysicsStepInside) {
    const NoticeCase& c = GetParam();
    start(6);
    GameControl::driving = c.driving;
    enter(c.volume);
    EXPECT_EQ(driveButton(), c.button);
    EXPECT_EQ(drive().gettingOnCar, c.boarding);
    if (c.boarding) {
        EXPECT_EQ(drive().carComponents.get(), at("/Car").getComponent<game::CarComponents>());
        EXPECT_EQ(drive().sitPoint.get(), &at("/Car/Seat"));
        EXPECT_EQ(drive().door.get(), &at("/Car/Door"));
        EXPECT_EQ(drive().handleTrigger.get(), &at("/Car/Handle"));
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, NoticingTheCar, ::testing::ValuesIn(kNotices),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(DrivingTest, LeavingTheHandleHidesTheButtonAndALaterEntryBoardsAtOnce) {
    start(6);
    enter("/Car/Handle");
    EXPECT_TRUE(driveButton());
    leave("/Car/Handle");
    EXPECT_FALSE(driveButton());
    leave("/Bush");
    control().GetInVehicle();  // away from the car
    EXPECT_TRUE(levelAt(6, "4").activeSelf());
    step(100);
    EXPECT_FALSE(drive().gettingOnCar);
    enter("/Car/Handle");
    EXPECT_TRUE(drive().gettingOnCar);
}

// ---- the walk onto the handle --------------------------------------------------------

struct WalkCase {
    float distance;
    float yawOffset;
    int frames;  // until the door starts opening
    // Where the car is parked (its yaw, degrees): far from the origin a pose
    // read back through the seat differs from the one given in its last bits.
    glm::vec3 carAt{4, 0, -6};
    float carYaw = 180;
};

// 3 units/s and 250 degrees/s at 1/16 s a frame: 0.1875 units and 15.625
// degrees a frame; the slower of the two decides.
const WalkCase kWalks[] = {
    {0, 0, 1},
    {1.4f, 0, 8},
    {0.3f, 180, 12},  // turned away: the turn, not the walk, holds boarding back
    {2.0f, 90, 11},
    {1.4f, 0, 8, {-108, 0, -30}, 90},  // the car's start in the last drive of the day
    {0, 0, 1, {-108, 0, -30}, 90},
    {2.0f, 90, 11, {900, 0, -700}, 37},
    {0.3f, 180, 12, {-2500, 3, 1800}, -61},
};

class WalkOntoHandle : public DrivingTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkOntoHandle, BoundedStepsUntilPositionAndRotationMatch) {
    const WalkCase& c = GetParam();
    start(6);
    at("/Car").transform().setPositionAndRotation(c.carAt, engine::quatFromEuler({0, c.carYaw, 0}));
    step(1);
    placeNearHandle(c.distance, c.yawOffset);
    control().GetInVehicle();
    enter("/Car/Handle");
    engine::Transform& me = player().transform();
    int frames = 0;
    while (drive().playerCarStatus == Stage::Idle && frames < 100) {
        const glm::vec3 p = me.position();
        const glm::quat q = me.rotation();
        step();
        ++frames;
        EXPECT_LE(glm::length(me.position() - p), 3 * kDt + 1e-3f) << "frame " << frames;
        EXPECT_LE(engine::angleBetween(q, me.rotation()), 250 * kDt + 1e-2f) << "frame " << frames;
        EXPECT_EQ(me.parent(), &at("/Car/Seat"));
        EXPECT_TRUE(player().getComponent<engine::Rigidbody>()->isKinematic());
        EXPECT_FALSE(playerCapsule().enabled());
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(drive().playerCarStatus, Stage::OpenDoor);
    EXPECT_TRUE(DriveVehical::onVehical);
}

INSTANTIATE_TEST_SUITE_P(Approaches, WalkOntoHandle, ::testing::ValuesIn(kWalks),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// ---- the whole cycle -----------------------------------------------------------------

// What the sequence has switched by the end of the frame that enters a stage.
struct Snapshot {
    float carStatus;
    std::string clip;
    bool onVehical;
    bool playerCam, carCam, doorCam, carControls, pad;
    bool kinematic, capsule, seated;
    float doorYaw;

    bool operator==(const Snapshot&) const = default;
};

void PrintTo(const Snapshot& s, std::ostream* os) {
    *os << "{CarStatus " << s.carStatus << ", clip " << s.clip << ", onVehical " << s.onVehical
        << ", playerCam " << s.playerCam << ", carCam " << s.carCam << ", doorCam " << s.doorCam
        << ", carControls " << s.carControls << ", pad " << s.pad << ", kinematic " << s.kinematic
        << ", capsule " << s.capsule << ", seated " << s.seated << ", door " << s.doorYaw << "}";
}

class BoardingCycle : public DrivingTest {
protected:
    Snapshot snapshot() {
        auto& anim = playerAnimator();
        float yaw = engine::eulerFromQuat(at("/Car/Door").transform().localRotation()).y;
        if (yaw > 180) yaw -= 360;
        return {anim.getFloat("CarStatus"),
                anim.currentState(),
                DriveVehical::onVehical,
                active("/PlayerCam"),
                active("/CarCam"),
                active("/Car/DoorCam"),
                active("/Canvas/CarControls"),
                at("/Canvas/Pad/Stick").getComponent<engine::Image>()->enabled() &&
                    at("/Canvas/Pad").getComponent<engine::Image>()->enabled(),
                player().getComponent<engine::Rigidbody>()->isKinematic(),
                playerCapsule().enabled(),
                player().parent() == &at("/Car/Seat"),
                std::round(yaw)};
    }
};

TEST_F(BoardingCycle, EveryStageInOrderWithItsSwitchesAndScheduledCalls) {
    start(6);
    pressAndBoard();

    std::vector<Stage> order;
    std::map<Stage, Snapshot> entered;
    std::map<Stage, double> enteredAt;
    std::optional<double> buttonBackAt, bodyBackAt, cameraBackAt;
    double outWindowStart = 0, outWindowEnd = 0;
    std::optional<double> lastCameraCallPendingAt;
    Stage last = drive().playerCarStatus;
    bool leftCar = false;
    for (int frame = 0;
         frame < 1000 && !(leftCar && cameraBackAt && bodyBackAt && now() > outWindowEnd + 3);
         ++frame) {
        const bool buttonBefore = driveButton();
        step();
        const Stage now_ = drive().playerCarStatus;
        if (now_ != last) {
            order.push_back(now_);
            entered[now_] = snapshot();
            enteredAt[now_] = now();
            if (last == Stage::OutCar) outWindowEnd = now();
            last = now_;
        }
        if (now_ == Stage::Sit) {
            // Seated, the sequence waits for as long as the player wants to drive.
            if (now() - enteredAt[Stage::Sit] < 3) {
                ASSERT_TRUE(GameControl::driving);
            } else if (GameControl::driving) {
                control().GetOutVehicle();
                ASSERT_FALSE(GameControl::driving);
            }
        }
        if (now_ == Stage::OutCar && !outWindowStart && !DriveVehical::onVehical)
            outWindowStart = now();
        if (drive().isInvoking("PlayerCntActive")) lastCameraCallPendingAt = now();
        if (!buttonBackAt && !buttonBefore && driveButton()) buttonBackAt = now();
        if (enteredAt.count(Stage::OutCar) && !bodyBackAt && playerCapsule().enabled())
            bodyBackAt = now();
        if (enteredAt.count(Stage::CloseDoor) && !cameraBackAt && active("/PlayerCam"))
            cameraBackAt = now();
        if (now_ == Stage::Idle && !drive().gettingOnCar) leftCar = true;
    }

    const std::vector<Stage> expectedOrder = {Stage::OpenDoor, Stage::inCar,  Stage::RollDoor,
                                              Stage::Sit,      Stage::OutCar, Stage::CloseDoor,
                                              Stage::Idle};
    ASSERT_EQ(order, expectedOrder);
    ASSERT_TRUE(leftCar);

    //                                 status clip          onVeh  pCam   cCam   dCam   ctrls  pad
    //                                 kin   caps   seat  door
    const std::map<Stage, Snapshot> expected = {
        {Stage::OpenDoor,
         {1, "Drive Car", true, false, false, true, true, false, true, false, true, 0}},
        {Stage::inCar, {2, "Get In", true, false, false, true, true, false, true, false, true, 45}},
        {Stage::RollDoor,
         {3, "Roll Door", true, false, false, true, true, false, true, false, true, 45}},
        {Stage::Sit, {4, "Sitting", true, false, false, true, true, false, true, false, true, 0}},
        {Stage::OutCar,
         {5, "Get Out", true, false, true, false, true, false, true, false, true, 0}},
        {Stage::CloseDoor,
         {6, "Close Door", false, false, false, true, false, false, true, false, true, 45}},
        // The shipped clips happen to end the door shutting just as the body returns.
        {Stage::Idle,
         {6, "Close Door", false, false, false, true, false, false, false, true, false, 0}},
    };
    for (const auto& [stage, want] : expected)
        EXPECT_EQ(entered[stage], want) << "on entering stage " << static_cast<int>(stage);

    // Seated exactly on the seat, out exactly at the handle, upright.
    engine::Transform& me = player().transform();
    EXPECT_TRUE(
        engine::approximatelyEqual(me.position(), at("/Car/Handle").transform().position()));
    EXPECT_NEAR(me.eulerAngles().x, 0, 1e-3);
    EXPECT_NEAR(me.eulerAngles().z, 0, 1e-3);
    EXPECT_EQ(me.parent(), nullptr);
    EXPECT_FALSE(playerAnimator().getBool("DriveCar"));

    // The button comes back as the get-out control 2 s after the boarding
    // start; the body 2 s after Sit ends; the on-foot camera 2.5 s after the
    // first frame of the climbing-out window; the window reschedules that
    // call on each of its frames, the last of which lands 2.5 s after it.
    const double boardedAt = enteredAt[Stage::OpenDoor];
    ASSERT_TRUE(buttonBackAt && bodyBackAt && cameraBackAt);
    EXPECT_DOUBLE_EQ(*buttonBackAt - boardedAt, 2.0);
    EXPECT_DOUBLE_EQ(*bodyBackAt - enteredAt[Stage::OutCar], 2.0);
    EXPECT_FALSE(player().getComponent<engine::Rigidbody>()->isKinematic());
    EXPECT_DOUBLE_EQ(*cameraBackAt - outWindowStart, 2.5);
    ASSERT_TRUE(lastCameraCallPendingAt);
    EXPECT_DOUBLE_EQ(*lastCameraCallPendingAt + kDt - outWindowEnd, 2.5);
    EXPECT_FALSE(active("/Car/DoorCam"));
    EXPECT_TRUE(at("/Canvas/Pad/Stick").getComponent<engine::Image>()->enabled());
    EXPECT_TRUE(at("/Canvas/Pad").getComponent<engine::Image>()->enabled());
}

TEST_F(BoardingCycle, DoorCameraPlaysInThenOut) {
    start(6);
    pressAndBoard();
    runUntil(Stage::OpenDoor);
    step();
    auto& cam = *at("/Car/DoorCam").getComponent<engine::Animator>();
    EXPECT_TRUE(cam.getBool("CamIn"));
    EXPECT_FALSE(cam.getBool("CamOut"));
    EXPECT_EQ(cam.currentState(), "MoveIn");
    runUntil(Stage::Sit);
    step(static_cast<int>(3.0f / kDt));
    control().GetOutVehicle();
    runUntil(Stage::CloseDoor);
    EXPECT_FALSE(cam.getBool("CamIn"));
    EXPECT_TRUE(cam.getBool("CamOut"));
    EXPECT_EQ(cam.currentState(), "MoveOut");
}

TEST_F(BoardingCycle, GetOutPressedWhileClimbingInLeavesRightAfterOneSeatedClip) {
    start(6);
    placeNearHandle(1.0f, 0);
    control().GetInVehicle();
    step(static_cast<int>(GameControl::kLockoutSeconds / kDt) +
         1);  // the lockout runs out away from the car
    enter("/Car/Handle");
    runUntil(Stage::inCar);
    control().GetOutVehicle();
    ASSERT_FALSE(GameControl::driving);
    runUntil(Stage::Sit);
    const int seated = runUntil(Stage::OutCar);
    // One pass of the looping "Sitting" clip, then out.
    const auto& clips = *playerAnimator().controller();
    const float sitting = clips.states[clips.findState("Sitting")].length;
    EXPECT_EQ(seated, static_cast<int>(std::ceil(sitting / kDt)) + 1);
    EXPECT_EQ(playerAnimator().getFloat("CarStatus"), 5);
}

// ---- car speed and the button ---------------------------------------------------------

struct SpeedCase {
    Stage stage;
    float speed;
    bool shownBefore;
    bool shownAfter;
    bool logged;  // "velocity km hui"
};

const SpeedCase kSpeeds[] = {
    {Stage::inCar, 0.6f, true, false, false}, {Stage::inCar, 0.5f, true, true, false},
    {Stage::Sit, 3, true, false, true},       {Stage::Sit, 1, false, true, false},
    {Stage::Sit, 2, true, true, false},  // exactly at the limit: left as it is
    {Stage::Sit, 2, false, false, false},
};

class CarSpeedAndButton : public DrivingTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(CarSpeedAndButton, OneFrame) {
    const SpeedCase& c = GetParam();
    start(6);
    pressAndBoard();
    runUntil(c.stage);
    at("/Canvas/DriveBtn").setActive(c.shownBefore);
    carBody().setVelocity({0, 0, c.speed});
    logged.clear();
    step();
    ASSERT_EQ(drive().playerCarStatus, c.stage);
    EXPECT_EQ(driveButton(), c.shownAfter);
    EXPECT_EQ(loggedContains("velocity km hui"), c.logged);
}

INSTANTIATE_TEST_SUITE_P(Speeds, CarSpeedAndButton, ::testing::ValuesIn(kSpeeds),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// ---- a wider trigger riding on the player ----------------------------------------------

// The player carries a trigger box wider than its capsule on a child object,
// as the door finder is; its notices reach DriveVehical through the body. It
// stays inside the handle volume, which rides with the car, for the whole
// drive. The button may change at most once a frame, whatever both notice.
class RidingTrigger : public DrivingTest {
protected:
    void SetUp() override {
        DrivingTest::SetUp();
        json scene = drivableScene();
        json& player = objectNamed(scene, "Player");
        player["children"] = json::array(
            {{{"name", "Finder"},
              {"position", {0, 0.9, 0}},
              {"components",
               json::array(
                   {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {1.4, 2, 1.4}}}})}}});
        writeScene(scene);
        world->trace().addSink([this](const engine::TraceEvent& e) {
            if (e.event == "active" && e.fields["path"] == "/Canvas/DriveBtn") ++changes[e.frame];
        });
    }
    // Puts the player `distance` units out from the handle's centre, on foot.
    void standOut(float distance) {
        const engine::Transform& h = at("/Car/Handle").transform();
        glm::vec3 out = h.position() - at("/Car").transform().position();
        out.y = 0;
        player().transform().setPositionAndRotation(h.position() + glm::normalize(out) * distance,
                                                    glm::quat(1, 0, 0, 0));
    }
    int framesChangedTwice() const {
        int n = 0;
        for (const auto& [frame, count] : changes) n += count > 1;
        return n;
    }
    std::map<int64_t, int> changes;  // changes of the drive button, by frame
};

TEST_F(RidingTrigger, BoardingDrivingAndGettingOutChangeTheButtonOnceAFrameAtMost) {
    start(6);
    standOut(1.0f);  // the wide box in the handle volume, the capsule not
    step();
    ASSERT_TRUE(driveButton()) << "the wide trigger notices the handle";
    control().GetInVehicle();
    bool shownSeated = false, gotOut = false;
    for (int frame = 0; frame < 1200 && !gotOut; ++frame) {
        step();
        if (drive().playerCarStatus == Stage::Sit) {
            shownSeated = shownSeated || driveButton();
            if (GameControl::driving && control().drivingTimer == 0 && driveButton())
                control().GetOutVehicle();
        }
        gotOut = !GameControl::driving && !drive().gettingOnCar;
    }
    ASSERT_TRUE(gotOut) << "the boarding cycle did not come round";
    EXPECT_TRUE(shownSeated) << "seated in a still car, the button offers getting out";
    EXPECT_EQ(framesChangedTwice(), 0);
}

struct LeaveCase {
    const char* name;
    float distance;  // from the handle's centre after standing inside
    bool shown;
};

// Capsule radius 0.35, the wide box 0.7 either side (up to 0.99 at its
// corners), the handle 0.5 either side.
const LeaveCase kLeaves[] = {
    {"capsule out, wide box still in", 1.0f, true},
    {"both out", 2.0f, false},
};

class LeavingWithARidingTrigger : public RidingTrigger,
                                  public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeavingWithARidingTrigger, ButtonHiddenOnlyOnceNothingOfThePlayerIsInside) {
    start(6);
    standOut(0.3f);
    step();
    ASSERT_TRUE(driveButton());
    ASSERT_TRUE(world->service<engine::PhysicsWorld>().touching(playerCapsule(),
                                                                colliderOf("/Car/Handle")));
    standOut(GetParam().distance);
    step();
    EXPECT_FALSE(world->service<engine::PhysicsWorld>().touching(playerCapsule(),
                                                                 colliderOf("/Car/Handle")));
    EXPECT_EQ(driveButton(), GetParam().shown);
    EXPECT_EQ(framesChangedTwice(), 0);
}

INSTANTIATE_TEST_SUITE_P(Leaving, LeavingWithARidingTrigger, ::testing::ValuesIn(kLeaves),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace drivingtest
