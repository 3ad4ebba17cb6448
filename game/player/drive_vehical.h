#pragma once
// Getting the player character into the family car and out again: walking
// onto the door handle, opening the door, climbing onto the seat, pulling
// the door shut, and the reverse once the player no longer wants to drive.
// Each stage lasts as long as the player's animator takes to play the clip
// the "CarStatus" value selects, so the pace lives in the animation content.
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Object;
class Collider;
class Animator;
}  // namespace engine

namespace game {

class CarComponents;

enum class PlayerCarStatus { Idle, OpenDoor, inCar, RollDoor, Sit, OutCar, CloseDoor };

// For a motorbike variant that was never finished: declared so that content
// naming these values still loads.
enum class PlayerBikeStatus { Idle, GettingOn, Sit, GettingOff };

class DriveVehical : public engine::Component {
public:
    // The player is in a car: from reaching the handle until climbing out begins.
    static bool onVehical;
    static bool OnBikes;  // motorbike variant; nothing sets or reads it

    PlayerCarStatus playerCarStatus = PlayerCarStatus::Idle;
    bool gettingOnCar = false;
    engine::Ref<CarComponents> carComponents;
    // Copies of the boarded car's parts, taken when boarding begins.
    engine::Ref<engine::Object> handleTrigger;
    engine::Ref<engine::Object> door;
    engine::Ref<engine::Object> sitPoint;
    engine::Ref<engine::Animator> m_Animator;

    void start() override;
    void update() override;
    // Entering and staying are one thing here: every physics step spent in a
    // handle volume counts, so a get-in press made elsewhere takes effect
    // the moment the player stands at a door.
    void onTriggerEnter(engine::Collider& other) override { noticeVolume(other); }
    void onTriggerStay(engine::Collider& other) override { noticeVolume(other); }
    void onTriggerExit(engine::Collider& other) override;

    // One frame of the boarding sequence.
    void GetinCar();

private:
    friend void registerPlayerTypes();

    // Run only as calls scheduled by these names.
    void RenableDriveByn();
    void PlayerCntActive();

    void noticeVolume(engine::Collider& other);
    void beginBoarding();
    void endBoarding();
    // Sets "CarStatus", restarts the playing clip and moves to `next`.
    void advance(float carStatus, PlayerCarStatus next);
    void restartClip();
    float clipTime() const;
    // True once the player stands on the target (snapped onto it this frame).
    bool moveToward(const engine::Object& target, float deltaTime);
    void setOnFootBody(bool on);
    void setMovementPad(bool on);
    engine::Object& driveButton() const;
    void setDriveButton(bool shown);
    void offerGetOut(float carSpeed);
    void setDoorCamera(bool shown);
    float carSpeed() const;
};

}  // namespace game
