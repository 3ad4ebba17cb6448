#pragma once
// Task scripts of the story levels: one step of a level each, run from a
// trigger volume that shows the step's button while the player stands in
// it, or from the button itself. A finished step shows the trigger or button
// of the next one, so the steps chain through the scene. These never win or
// fail a level; apart from pickandDropObjects' short cutscene they never
// hand control back after a cutscene they start (the hand-back components
// and finale scripts do).
//
// Names (classes, fields, operations, scheduled calls, animator bools) are
// what the level content refers to; `controls`, `control` and `temp` are
// set by content and read by nothing here.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Object;
class Canvas;
class Image;
class Animator;
class Renderer;
class Collider;
struct Material;
}  // namespace engine

namespace game {

// Picks an item up from where it rests, or puts it down there, by the
// button the volume shows. The press hides the button's picture for good;
// 2 s later the next step's volume comes on and this one goes. Each step
// names its item's two objects (and ribbons) in its own fields.
class CarryStep : public engine::Component {
public:
    engine::Ref<engine::Object> buttonOncollision, nextCollider;
    engine::Ref<engine::Animator> playerAnim;

    void onClickButton();   // pick up
    void onClickButton2();  // put down
    void onTriggerEnter(engine::Collider& other) override;
    void onTriggerExit(engine::Collider& other) override;
    static constexpr float kNextStepDelay = 2;

protected:
    virtual const engine::Ref<engine::Object>& resting() const = 0;
    virtual const engine::Ref<engine::Object>& inHand() const = 0;
    // Switched on with either press, where the step has them.
    virtual const engine::Ref<engine::Object>* ribbons() const { return nullptr; }

private:
    template <class T>
    friend void registerCarryStep(const char* name);
    friend void registerCarryTasks();
    void carry(bool pickUp);
    void finalTask();
};

class breakfastTask : public CarryStep {
public:
    engine::Ref<engine::Object> breakfastOnTable, breakfastinHand;

protected:
    const engine::Ref<engine::Object>& resting() const override { return breakfastOnTable; }
    const engine::Ref<engine::Object>& inHand() const override { return breakfastinHand; }
};

// The birthday cake: the same step as the breakfast tray.
class Level11CakepUttingOnTable : public breakfastTask {};

// The "happy birthday" banner; its ribbons come on with either press.
class pickingHappyBdayTask : public CarryStep {
public:
    engine::Ref<engine::Object> happyOnTable, happyInhand, ribbns;

protected:
    const engine::Ref<engine::Object>& resting() const override { return happyOnTable; }
    const engine::Ref<engine::Object>& inHand() const override { return happyInhand; }
    const engine::Ref<engine::Object>* ribbons() const override { return &ribbns; }
};

// Carrying the cakes to the table, with a short cutscene of its own that
// this script ends by giving the view back.
class pickandDropObjects : public engine::Component {
public:
    engine::Ref<engine::Animator> PlayerAnim;
    engine::Ref<engine::Object> allBtns, cake1, cake2, tray, Playercamera, controls, cutScene2,
        cube, mainCam, nextCube, wcb, trail1, trail2;
    engine::Ref<engine::Canvas> joy;

    void onClick();   // pick up
    void onClick2();  // put down
    static constexpr float kCutsceneSeconds = 6.5f;

private:
    friend void registerCarryTasks();
    void playCut();
    void cutScn();
};

// On a balloon's button: the player puts the balloon up, then the next
// balloon's button appears. The joystick stays off after the press.
class balloonsTask : public engine::Component {
public:
    engine::Ref<engine::Object> BalloonOnWall, BalloonInHand, nextballoonBtn, controls;
    engine::Ref<engine::Canvas> joy;
    engine::Ref<engine::Animator> playerAnim;

    void onClick1();
    static constexpr float kPuttingSeconds = 3;

private:
    friend void registerCarryTasks();
    void delay();
};

// On a child's figure: the school uniform goes on.
class clothesChanging : public engine::Component {
public:
    engine::Ref<engine::Object> btn, temp;
    engine::Ref<engine::Animator> player;
    engine::Ref<engine::Renderer> rend;  // this object's renderer, taken on the press
    engine::Ref<engine::Object> nextBtn;
    std::vector<std::shared_ptr<const engine::Material>> teamUniforms;

    void onClickClothes();
};

// From play to a cutscene, by the button the volume shows.
class cutscene2Manager : public engine::Component {
public:
    engine::Ref<engine::Object> cutScene2, player, dummyGranny, button, controls, mainCam,
        PlayerCam;
    engine::Ref<engine::Image> joy1, joy2;

    void onClickBtn();
    void onTriggerEnter(engine::Collider& other) override;
};

// From play to the dressing view, by the button the volume shows.
class level3Task : public engine::Component {
public:
    engine::Ref<engine::Object> player, control, newCam, clothBtn, taskBtn, MainCam, PlayerCam;
    engine::Ref<engine::Canvas> joy;
    engine::Ref<engine::Object> temp;

    void onClick();
    void onTriggerEnter(engine::Collider& other) override;
};

// Getting into the car: a cutscene of the family boarding, then the level
// continues in the car.
class level4GameManager2 : public engine::Component {
public:
    engine::Ref<engine::Object> Car, DestCar, carEnterBtn, oldCutScene, newCutscene, DriveCan,
        player, controls, sitMom, driveCam, oldMom, mainCam, PlayerCam;
    engine::Ref<engine::Canvas> joy;

    void onClickBtn();
    void onTriggerEnter(engine::Collider& other) override;
    static constexpr float kBoardingSeconds = 10;

private:
    friend void registerLevelTaskTypes();
    void driveTask();
};

// Walking up to the counter starts the cutscene at once, each time.
class level5TaskonCounter : public engine::Component {
public:
    engine::Ref<engine::Object> player, cutScene, mainCam, controls, PlayerCam;
    engine::Ref<engine::Canvas> joy;

    void onTriggerEnter(engine::Collider& other) override;
};

void registerLevelTaskTypes();

}  // namespace game
