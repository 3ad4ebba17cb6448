#pragma once
// The level controller of the gameplay scene: sets up the level chosen in the
// saved progress, runs its countdown, and owns every way a level ends (win,
// time-out, restart, next, skip, menu) plus the offers around them (extra
// time, free cash). Other components reach it through `instance`.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "game/cutscenes/cutscene.h"
#include "game/mission/level_outcome.h"
#include "game/player/player_rig.h"

namespace engine {
class Object;
class Text;
class Light;
class Animator;
struct Material;
}  // namespace engine

namespace game {

class PlayerHands;

// Also the player's rig (Car, playerCam, CarCam, CarControls, playerCnt and
// the drive arrow), which the car-entry components below reach.
class GameManager : public engine::Component, public PlayerRig {
public:
    // The controller of the loaded gameplay scene; none once it is destroyed.
    static engine::Ref<GameManager> instance;

    // ---- set in the scene --------------------------------------------------
    engine::Ref<engine::Object> Player;
    engine::Ref<engine::Object> levels;  // child N holds level N
    std::vector<std::shared_ptr<const engine::Material>> UniformMaterials;
    std::shared_ptr<const engine::Material> nightSky;
    engine::Ref<engine::Light> DRLight;
    engine::Ref<engine::Object> ActionBtn;  // also carries the TimelineController
    engine::Ref<engine::Object> nextbtn;
    engine::Ref<engine::Object> GameWinPanel;
    engine::Ref<engine::Object> GameFailedPanel;
    engine::Ref<engine::Object> PausePanel;
    engine::Ref<engine::Object> ExtraTimePanel;
    engine::Ref<engine::Object> loading;
    engine::Ref<engine::Text> timertxt;
    engine::Ref<engine::Text> Earnings;
    engine::Ref<engine::Text> MissionBrief;  // its parent object is the brief panel
    std::vector<float> times;                // countdown seconds per level
    engine::Ref<engine::Animator> PlayerAnim;

    // ---- state ---------------------------------------------------------------
    int currentLevel = 0;
    float Timer = 0;
    bool TimeCounter = true;
    bool Gameover = true;  // the time-out is armed
    bool extralivecheck = false;

    void awake() override;
    void start() override;
    void update() override;

    void Timer_Start();
    void Timer_Stop();
    void SetPlayerPositionRotation(engine::Object* t);

    void LevelCompletefunction();
    void LevelCompleteStuff();
    void Next();
    void Restart();
    void Pause();
    void Resume();
    void Menu();
    void GameOver();  // the countdown's end: a time-out
    // Fails the level as GameOver does, reporting why (the water, for the
    // player's and the car's drowning).
    void failLevel(LevelEnd why);
    void SkipYes();
    void ExtraTimeFunction();
    void ExtraTimeYes();
    void ExtraTimeNo();
    void FreeCash_Fun();
    void Change_Uniform(int i);
    void Change_CustomizeTarget();
    void Show_CarDrirection() override;
    // The context action button: performs the task step of the volume the
    // player stands in (chosen by the volume's name), then hides itself.
    void ActionBtn_Fun();
    // Shows the loading screen, waits 2.5 s of game time, then loads `scene`.
    engine::Routine Loading(std::string scene);

    // The countdown as shown: whole seconds as "m:s", no leading zeros.
    static std::string formatCountdown(float seconds);
    // A number in its shortest text form: 120 -> "120", 90.5 -> "90.5".
    static std::string formatSeconds(float seconds);

    // Also for the components placed in a level (the dressing spot of the
    // player's Conditioner), which find their objects the same way.
    engine::Object& levelNode() const;
    // The object at child indices `path` below the current level's node;
    // a missing one stops the step that needs it.
    engine::Object& levelPath(std::initializer_list<int> path) const;
    // What stands at `index` of level `level`'s node where the controller
    // finds that child by index: the name content gives it (null where the
    // controller finds none there) and, where the content gives it one, the
    // component it carries. A level whose indexed child lacks that
    // component (or, without one, has another name) is refused at load, so
    // a child added above them cannot shift them.
    struct IndexedChild {
        const char* name = nullptr;
        const char* component = nullptr;  // a type name; checked instead of the name
    };
    static IndexedChild indexedChild(int level, int index);

private:
    // The level's countdown from `times`, shown at once.
    void startCountdown();
    struct TwoItemTask;
    static const TwoItemTask* twoItemTask(const std::string& volume);
    void pickUp(const TwoItemTask& task, PlayerHands& hands, engine::Object& volume);
    void deliver(const TwoItemTask& task, PlayerHands& hands, engine::Object& volume);
    void actionStep(PlayerHands& hands, engine::Object& volume);
    void setCarrying(bool on);
    engine::Object& briefPanel() const;
    void showBrief(const char* text);
    void playCutscene(Cutscene c);
    void placeAt(engine::Object& target, engine::Object& spot);
    void showKidsInCar();
    void setUpLevel();
};

void registerMissionTypes();

}  // namespace game
