#include "game/player/drive_vehical.h"

#include "engine/anim/animator.h"
#include "engine/core/object.h"
#include "engine/core/require.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/ui/ui.h"
#include "game/player/car_components.h"
#include "game/player/game_control.h"
#include "game/player/player_rig.h"

namespace game {

bool DriveVehical::onVehical = false;
bool DriveVehical::OnBikes = false;

namespace {

constexpr const char* kHandleTag = "HandleTrigger";
constexpr const char* kCarStatus = "CarStatus";
constexpr const char* kDriveCar = "DriveCar";
constexpr const char* kDriveState = "Drive Car";

constexpr float kWalkSpeed = 3;          // units per second, onto the handle or the seat
constexpr float kTurnSpeed = 250;        // degrees per second, onto the handle or the seat
constexpr float kSettleTurnSpeed = 500;  // facing the seat before climbing onto it
constexpr float kDoorOpenYaw = 45;
constexpr float kDoorOpeningSpeed = 300;
constexpr float kDoorAlightingSpeed = 250;
constexpr float kDoorClosingSpeed = 250;
// Above this the car is moving too much to offer the button.
constexpr float kClimbingSpeedLimit = 0.5f;
constexpr float kSeatedSpeedLimit = 2;
constexpr float kRenableDelay = 2;
constexpr float kPlayerCntDelay = 2.5f;

engine::Object& rootOf(engine::Object& o) {
    engine::Object* r = &o;
    while (r->parent()) r = r->parent();
    return *r;
}

void turnDoorToward(engine::Object& door, const glm::quat& target, float degreesPerSecond,
                    float dt) {
    auto& t = door.transform();
    t.setLocalRotation(engine::rotateTowards(t.localRotation(), target, degreesPerSecond * dt));
}

const glm::quat kShut{1, 0, 0, 0};
const glm::quat kOpen = engine::quatFromEuler({0, kDoorOpenYaw, 0});

}  // namespace

void DriveVehical::start() {
    m_Animator = getComponent<engine::Animator>();
}

void DriveVehical::update() {
    if (gettingOnCar) GetinCar();
}

// ---- noticing the car ------------------------------------------------------------

// The notices keep coming for as long as the player stands in the volume,
// and the volume rides with the car: the door finder's trigger, part of the
// player's body, stays inside it through boarding and the whole drive. So
// each notice settles the button once, to where it ends up (shown, or
// hidden because boarding begins), instead of showing it and hiding it again
// within the same step; and while the player is seated the button is the
// get-out control, which the seated stage offers by the car's speed: a
// notice then applies that same rule, so it never hides what the seated
// stage shows in the same frame.
void DriveVehical::noticeVolume(engine::Collider& other) {
    if (!other.object().compareTag(kHandleTag)) return;
    engine::Object& button = driveButton();
    CarComponents* car =
        GameControl::driving ? rootOf(other.object()).getComponent<CarComponents>() : nullptr;
    if (car) {
        carComponents = car;
        door = car->door;
        handleTrigger = car->handleTrigger;
        sitPoint = car->sitPoint;
        gettingOnCar = true;
    }
    if (gettingOnCar && playerCarStatus == PlayerCarStatus::Sit) {
        offerGetOut(carSpeed());
        return;
    }
    button.setActive(car == nullptr);
}

// The player has left the volume when none of its colliders is inside any
// more: the capsule may step out while the door finder's wider box, which
// notices handles too, is still in, and hiding the button then would only
// have it shown again by that box's notice in the same step.
void DriveVehical::onTriggerExit(engine::Collider& other) {
    if (!other.object().compareTag(kHandleTag)) return;
    if (world().service<engine::PhysicsWorld>().inTrigger(other, object())) return;
    setDriveButton(false);
}

// ---- the sequence ------------------------------------------------------------------

void DriveVehical::GetinCar() {
    const float dt = world().time().deltaTime;
    engine::Transform& me = object().transform();
    switch (playerCarStatus) {
        case PlayerCarStatus::Idle: {
            if (me.parent() != sitPoint.get()) me.setParent(&*sitPoint, true);
            const bool atHandle = moveToward(*handleTrigger, dt);
            setOnFootBody(false);
            if (atHandle) beginBoarding();
            break;
        }
        case PlayerCarStatus::OpenDoor:
            if (clipTime() > 0.6f) turnDoorToward(*door, kOpen, kDoorOpeningSpeed, dt);
            if (clipTime() >= 1) advance(2, PlayerCarStatus::inCar);
            break;
        case PlayerCarStatus::inCar:
            if (carSpeed() > kClimbingSpeedLimit) setDriveButton(false);
            if (clipTime() > 0.3f) {
                moveToward(*sitPoint, dt);
            } else {
                me.setLocalRotation(
                    engine::rotateTowards(me.localRotation(), kShut, kSettleTurnSpeed * dt));
            }
            if (clipTime() >= 1) advance(3, PlayerCarStatus::RollDoor);
            break;
        case PlayerCarStatus::RollDoor:
            if (clipTime() > 0.5f) turnDoorToward(*door, kShut, kDoorClosingSpeed, dt);
            if (clipTime() >= 1) advance(4, PlayerCarStatus::Sit);
            break;
        case PlayerCarStatus::Sit: {
            const float speed = carSpeed();
            if (speed > kSeatedSpeedLimit) world().log().debug("velocity km hui");
            offerGetOut(speed);
            PlayerRig::current().CarCam->setActive(true);
            setDoorCamera(false);
            if (clipTime() >= 1 && !GameControl::driving) {
                m_Animator->setFloat(kCarStatus, 5);
                restartClip();
                invoke("RenableDriveByn", kRenableDelay);
                playerCarStatus = PlayerCarStatus::OutCar;
            }
            break;
        }
        case PlayerCarStatus::OutCar:
            // Repeated on every frame of the window: the last scheduled
            // PlayerCntActive lands 2.5 s after the window ends.
            if (clipTime() > 0.3f) {
                moveToward(*handleTrigger, dt);
                PlayerRig::current().CarCam->setActive(false);
                setDoorCamera(true);
                auto& camAnimator = engine::require<engine::Animator>(*carComponents->CamAnim);
                camAnimator.setBool("CamIn", false);
                camAnimator.setBool("CamOut", true);
                PlayerRig::current().CarControls->setActive(false);
                invoke("PlayerCntActive", kPlayerCntDelay);
                onVehical = false;
            } else if (clipTime() > 0.1f) {
                turnDoorToward(*door, kOpen, kDoorAlightingSpeed, dt);
            }
            if (clipTime() >= 1) advance(6, PlayerCarStatus::CloseDoor);
            break;
        case PlayerCarStatus::CloseDoor:
            if (clipTime() > 0.5f) {
                endBoarding();
            } else if (clipTime() > 0.2f) {
                // The door of the car the player is standing at, found afresh.
                auto& owner = engine::require<CarComponents>(rootOf(*handleTrigger));
                turnDoorToward(*owner.door, kShut, kDoorClosingSpeed, dt);
                m_Animator->setBool(kDriveCar, false);
            }
            break;
    }
}

void DriveVehical::beginBoarding() {
    onVehical = true;
    restartClip();
    m_Animator->setFloat(kCarStatus, 1);
    m_Animator->setBool(kDriveCar, true);
    m_Animator->play(kDriveState, 0);
    playerCarStatus = PlayerCarStatus::OpenDoor;
    invoke("RenableDriveByn", kRenableDelay);
    setDoorCamera(true);
    auto& camAnimator = engine::require<engine::Animator>(*carComponents->CamAnim);
    camAnimator.setBool("CamOut", false);
    camAnimator.setBool("CamIn", true);
    PlayerRig::current().playerCam->setActive(false);
    PlayerRig::current().CarControls->setActive(true);
    setMovementPad(false);
}

void DriveVehical::endBoarding() {
    gettingOnCar = false;
    engine::Transform& me = object().transform();
    me.setParent(nullptr, true);
    me.setEulerAngles({0, me.eulerAngles().y, 0});
    playerCarStatus = PlayerCarStatus::Idle;
}

void DriveVehical::advance(float carStatus, PlayerCarStatus next) {
    m_Animator->setFloat(kCarStatus, carStatus);
    restartClip();
    playerCarStatus = next;
}

void DriveVehical::restartClip() {
    m_Animator->play(m_Animator->currentState(), 0);
}

float DriveVehical::clipTime() const {
    return m_Animator->normalizedTime();
}

// Within this frame's walk and turn of the target, the player snaps onto it
// and has arrived: the pose read back through the seat the player is
// parented to is the given one only to within rounding, which far from the
// origin is more than any closeness test allows, so arrival is decided from
// the distances before the move, never by comparing poses after it.
bool DriveVehical::moveToward(const engine::Object& target, float dt) {
    engine::Transform& me = object().transform();
    const engine::Transform& to = target.transform();
    const float walk = kWalkSpeed * dt;
    const float turn = kTurnSpeed * dt;
    const glm::vec3 gap = to.position() - me.position();
    if (glm::dot(gap, gap) <= walk * walk &&
        engine::angleBetween(me.rotation(), to.rotation()) <= turn) {
        me.setPositionAndRotation(to.position(), to.rotation());
        return true;
    }
    me.setPosition(engine::moveTowards(me.position(), to.position(), walk));
    me.setRotation(engine::rotateTowards(me.rotation(), to.rotation(), turn));
    return false;
}

// ---- scheduled calls -----------------------------------------------------------------

void DriveVehical::RenableDriveByn() {
    if (GameControl::driving) {
        // Seated: the same button now takes the player out.
        setDriveButton(true);
    } else {
        setOnFootBody(true);
    }
}

void DriveVehical::PlayerCntActive() {
    PlayerRig::current().playerCam->setActive(true);
    setDoorCamera(false);
    setMovementPad(true);
}

// ---- helpers -------------------------------------------------------------------------

// While boarding the player is carried by the seat: no simulation, no contacts.
void DriveVehical::setOnFootBody(bool on) {
    engine::require<engine::Rigidbody>(object()).setKinematic(!on);
    engine::require<engine::CapsuleCollider>(object()).setEnabled(on);
}

void DriveVehical::setMovementPad(bool on) {
    engine::Object& pad = *PlayerRig::current().playerCnt;
    engine::require<engine::Image>(pad).setEnabled(on);
    engine::Object* base = pad.parent();
    if (!base) engine::throwMissing(pad, "parent");
    engine::require<engine::Image>(*base).setEnabled(on);
}

engine::Object& DriveVehical::driveButton() const {
    return *GameControl::manager->getInVehicle;
}

void DriveVehical::setDriveButton(bool shown) {
    driveButton().setActive(shown);
}

// Seated, the button takes the player out only while the car is nearly
// still; at exactly the limit it keeps whatever state it had.
void DriveVehical::offerGetOut(float carSpeed) {
    if (carSpeed > kSeatedSpeedLimit)
        setDriveButton(false);
    else if (carSpeed < kSeatedSpeedLimit)
        setDriveButton(true);
}

void DriveVehical::setDoorCamera(bool shown) {
    carComponents->CamAnim->setActive(shown);
}

float DriveVehical::carSpeed() const {
    return engine::require<engine::Rigidbody>(*PlayerRig::current().Car).speed();
}

}  // namespace game
