#pragma once
// Things that move on top of the physics world: a car on a raycast vehicle,
// a walking character, and a camera that follows either.
#include <glm/glm.hpp>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"

namespace engine {

class Object;
struct PhysicsVehicleEntry;

// A car: on the root object, next to a (dynamic) Rigidbody and a BoxCollider
// chassis. Wheels are rays cast down from their local points; wheels ahead
// of the centre (z > 0) steer, the others drive. Forces are in newtons, so
// the defaults expect a Rigidbody of car-like mass (800-1500 kg).
//
// With playerControl on, the stick drives (y: throttle, x: steer); the
// setThrottle/setSteer commands act while the stick is at rest (autopilots,
// cut-scenes). With it off the car ignores both and brakes fully.
class Vehicle : public Component {
public:
    float maxEngineForce = 4000;  // N, shared by the driven wheels
    float maxBrakeForce = 100;    // per wheel and step, Bullet's brake units
    float maxSteer = 30;          // degrees
    float wheelRadius = 0.4f;
    float suspensionRest = 0.3f;  // rest length
    std::vector<glm::vec3> wheelPositions{
        {-0.85f, -0.2f, 1.3f}, {0.85f, -0.2f, 1.3f}, {-0.85f, -0.2f, -1.3f}, {0.85f, -0.2f, -1.3f}};

    void setThrottle(float t);  // -1..1, negative reverses
    void setSteer(float s);     // -1..1, positive turns right (+x)
    void setBrake(float b);     // 0..1
    float throttle() const { return throttle_; }
    float steer() const { return steer_; }
    float brake() const { return brake_; }
    // The driver has the car: player control is on, and the driving
    // controls (when the content names them) are showing.
    bool playerControl() const {
        const Object* c = controls.get();
        return playerControl_ && (controls.handle().isNull() ? true : c && c->activeInHierarchy());
    }
    void setPlayerControl(bool on) { playerControl_ = on; }
    // Optional: the on-screen driving controls. While they are hidden the car
    // is parked (the player is on foot), so the stick that walks the player
    // does not also drive the car.
    Ref<Object> controls;
    // Along the car's forward axis, m/s (negative when reversing).
    float speed() const;

    // What the wheels get at the next physics step.
    float engineForce() const;
    float brakeForce() const;
    float steerRadians() const;

    void fixedUpdate() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    friend void registerPhysicsTypes();
    friend class PhysicsWorld;
    bool playerControl_ = true;  // content field "playerControl"
    float throttle_ = 0, steer_ = 0, brake_ = 0;
    float stickThrottle_ = 0, stickSteer_ = 0;
    bool stickActive_ = false;
    bool registered_ = false;
};

// A walking character: needs a Rigidbody (dynamic) and a CapsuleCollider on
// its object. Walks on the ground plane along world axes (stick y: +z, x: +x)
// by setting the body's horizontal velocity, keeps gravity's vertical one,
// and turns to face where it goes. Walls stop it because the simulation
// does. A kinematic body or a switched-off collider means someone else moves
// it (boarding a car): then it does nothing.
//
// With `controls` set (the on-screen stick's object) the stick walks the
// character only while those controls are shown: their object active and
// none of its components switched off (a hidden stick canvas), so a
// cutscene that hides the stick also holds the player still.
class CharacterWalker : public Component {
public:
    float speed = 3;  // m/s at full stick
    Ref<Object> controls;
    bool controlsShown() const;

    void awake() override;
    void fixedUpdate() override;
    void onDisable() override;
};

// Eases toward the target's position plus its rotated offset, swinging
// round the target when it turns, and looks at the target, after everything
// else moved (lateUpdate).
class FollowCamera : public Component {
public:
    Ref<Object> target;
    glm::vec3 offset{0, 3, -6};
    float smoothing = 5;  // per second; 0 or less snaps

    // Null stops following; the camera stays where it is.
    void setTarget(Object* o) { target = o; }
    void lateUpdate() override;
};

}  // namespace engine
