/*
 * Runs one level of the game from set-up to win or failure. Waking reads the saved level number,
 * start prepares that level's objects, brief, cutscene and countdown, and each frame runs the
 * clock down. The rest is driven through operations registered by name, above all the action
 * button, whose step is chosen by the name of the volume held in the player's hands component.
 * Level objects are reached by child index, so a check compares those indexes with a table. Moving
 * on means changing saved progress and loading a scene, where waking reads the number again.
 */
#include "game/mission/game_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/core/registry.h"
#include "engine/core/require.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/cutscenes/timeline_controller.h"
#include "game/cutscenes/timeline_manager.h"
#include "game/mission/level_outcome.h"
#include "game/mission/player_hands.h"
#include "game/player/car_components.h"
#include "game/progress/saved_progress.h"

namespace game {

// Set in awake(), so it is empty until a manager has woken.
engine::Ref<GameManager> GameManager::instance;

namespace {

constexpr float kExtraTimeSeconds = 30;
constexpr float kLowTimeSeconds = 10;
constexpr double kLoadingSeconds = 2.5;
constexpr float kUniformCheckDelay = 3;
// From the last delivery to the win panel: time to see the item put down.
constexpr float kDeliveryWinDelay = 3;
constexpr float kMachineWinDelay = 4;
// Not 0: the scene behind the fail panel keeps moving, just imperceptibly.
constexpr float kFailedTimeScale = 0.001f;
constexpr glm::vec4 kRed{1, 0, 0, 1};
constexpr glm::vec4 kNightLight{0, 0, 1, 1};
constexpr const char* kGamePlayScene = "GamePlay";
constexpr const char* kMainMenuScene = "Main Menu";

// Turns {3, 1, 0} into "3/1/0" for error texts; no separator goes before the first index.
std::string pathText(std::initializer_list<int> path) {
    std::string s;
    for (int i : path) s += (s.empty() ? "" : "/") + std::to_string(i);
    return s;
}

void setBoxCollider(engine::Object& o, bool on) {
    engine::require<engine::BoxCollider>(o).setEnabled(on);
}

}  // namespace

// ---- formatting ----------------------------------------------------------------

std::string GameManager::formatCountdown(float seconds) {
    // Rounded to whole seconds before splitting, so that 119.7 s reads 2:0;
    // splitting first and rounding only the seconds showed "1:60". Below zero
    // (the countdown runs on after a time-out) it stays at 0:0.
    // Kept in double throughout: no float-to-int cast can overflow here.
    const double whole = std::round(std::max(0.0, static_cast<double>(seconds)));
    // For example, 65.2 s is rounded to 65, which splits into 1 minute and 5 seconds and reads
    // "1:5": the seconds are not padded.
    const double minutes = std::floor(whole / 60);
    return fmt::format("{:.0f}:{:.0f}", minutes, whole - minutes * 60);
}

// Gives the bare number, 90.5 as "90.5". startCountdown() shows it first, and update() then
// replaces it with the minutes form.
std::string GameManager::formatSeconds(float seconds) {
    return fmt::format("{}", seconds);
}

// ---- lifecycle -----------------------------------------------------------------

void GameManager::awake() {
    instance = this;
    PlayerRig::install(*this);
    // Taken once, on waking. Saved progress may move on at a win, while currentLevel keeps naming
    // the level being played, which the outcome reports need.
    currentLevel = SavedProgress::of(world()).curentLevel();
}

void GameManager::start() {
    // Init() comes before setUpLevel(), which may start a cutscene. Without a director the level
    // is still set up.
    if (TimelineManager* director = TimelineManager::Instance()) {
        director->Init();
    } else {
        world().log().warning(
            "GameManager: no cutscene director (TimelineManager) in the scene; the view is left as "
            "it is");
    }
    setUpLevel();
}

void GameManager::setUpLevel() {
    // Only this level's node is switched on. Nothing here switches the others off, so the scene
    // has to store them inactive.
    levelNode().setActive(true);
    if (currentLevel == 0) {
        playCutscene(Cutscene::Granny1);
        // The opening cutscene covers the screen; the brief waits hidden.
        MissionBrief->setText("Go and wake Chris and Sarah Up!");
    } else {
        // Child 0 of every later level node is the player's start point; kLevelChildren holds the
        // content to that.
        placeAt(*Player, levelPath({0}));
    }

    switch (currentLevel) {
        case 1:
            showBrief("Go in the Kitchen and Ask Wang Chu to ready the BreakFast for Children!");
            break;
        case 2:
            showBrief("Go and Dress Up Chris and sara with school Uniforms");
            break;
        case 3:
            showBrief("kids are waiting for BreakFast,Go in Kitchen and serve them. ");
            break;
        case 4:
            showBrief("School Bus Has Arrived, Walk to the bus to drop your kids.");
            playCutscene(Cutscene::SchoolBusArrived);
            break;
        case 5:
            showBrief("Pick the dirty clotes from cupboard and wash them in the machine.");
            playCutscene(Cutscene::Clothes_Machine);
            break;
        case 6:
            showBrief("Take your car and go to the super market to buy some food.");
            break;
        case 7:
            showBrief("Kids are returned to home, Take your Items and get Back to Home.");
            playCutscene(Cutscene::KidsReturn);
            // Car and player share one start point on this level. Level 10 has a separate one for
            // the car, at child 1.
            placeAt(*Car, levelPath({0}));
            break;
        case 8:
            showBrief("Its Time to Watering the Plants , Take the Water Pot.");
            playCutscene(Cutscene::Water_Plant1);
            break;
        case 9:
            showKidsInCar();
            showBrief("Kids are waiting in the Car , Take them to the Park.");
            playCutscene(Cutscene::KidsWaiting_Car);
            break;
        case 10:
            placeAt(*Car, levelPath({1}));
            showKidsInCar();
            showBrief("Parents are home now , Take kids back to home and have some family Time.");
            playCutscene(Cutscene::MomDadReturn);
            break;
        case 11:
            showBrief("Your Family is getting Bored,Lets On Tv and have fun.");
            playCutscene(Cutscene::FamilyBored);
            break;
        case 12:
            showBrief("Help the Kids to solve their HomeWork.");
            playCutscene(Cutscene::HomeWorkTime);
            break;
        case 13:
            // Levels 13 and 14 take the night sky and a pure blue light, with red and green at 0.
            world().service<engine::RenderSettings>().setSkybox(nightSky);
            DRLight->setColor(kNightLight);
            showBrief(
                "It's a dinner time, Your Maid is done with Cooking, Take and serve the dinner.");
            playCutscene(Cutscene::DinnerOne);
            break;
        case 14:
            world().service<engine::RenderSettings>().setSkybox(nightSky);
            DRLight->setColor(kNightLight);
            showBrief("Kids are sleeping in their room, Go and sleep with them.");
            playCutscene(Cutscene::KidsSleepingNight);
            break;
        default:
            break;
    }
    // Comes last for every level, also for those with no case above, such as level 0.
    startCountdown();
}

void GameManager::startCountdown() {
    // Entries count from 0, so level 14 needs a list of 15.
    if (currentLevel >= static_cast<int>(times.size())) {
        // Without a length the level would time out on its first frame;
        // hold the countdown instead and say what the scene lacks.
        world().log().errorf(
            "{}: \"times\" has {} entries, level {} needs entry {}; the countdown is off",
            describe(), times.size(), currentLevel, currentLevel);
        // Both flags are needed: this one stops the subtraction, while Gameover, left true, would
        // let a Timer of 0 fail the level at once.
        TimeCounter = false;
        Gameover = false;
        return;
    }
    Timer = times[static_cast<std::size_t>(currentLevel)];
    timertxt->setText(formatSeconds(Timer));
}

void GameManager::update() {
    // The clock stands still while the win panel shows or after Timer_Stop(), but the time-out
    // test below still runs.
    if (!GameWinPanel->activeInHierarchy() && TimeCounter) Timer -= world().time().deltaTime;
    // Despite its name, Gameover set to true means that a time-out can still happen; false means
    // it is disarmed.
    if (Timer <= 0 && Gameover) {
        // Disarmed before anything that could stop this step, so that a
        // time-out ends the level exactly once even if a panel is missing.
        Timer = 0;
        Gameover = false;
        // The mute belongs to the time-out. GameOver() called from elsewhere leaves the volume as
        // it is.
        world().setMasterVolume(0);
        timertxt->setText("0:0");
        GameOver();
        return;
    }
    // Nothing turns it back: once low, the clock stays red for the level.
    if (Timer < kLowTimeSeconds) timertxt->setColor(kRed);
    timertxt->setText(formatCountdown(Timer));
}

// ---- helpers -------------------------------------------------------------------

engine::Object& GameManager::levelNode() const {
    // The children of levels stand in level order from 0, so moving a node changes which level it
    // serves.
    return engine::requireChild(*levels, currentLevel);
}

engine::Object& GameManager::levelPath(std::initializer_list<int> path) const {
    // Each index picks a child of the object reached so far: {3, 1, 0} is child 0 of child 1 of
    // the level's child 3. An empty path gives the level node itself. On failure the error names
    // the whole path, not the step that broke.
    engine::Object* o = &levelNode();
    for (int index : path) {
        o = o->child(index);
        if (!o) engine::throwMissing(levelNode(), "object at level path " + pathText(path));
    }
    return *o;
}

namespace {

// Where each level's controller steps (set-up, the car direction, the action
// button, the dressing spot, the drives) reach level children by index. A
// child that carries a component the content gives it is checked by that
// component, so a designer may rename it; start points and plain groups
// carry none, so they are checked by name.
constexpr int kIndexedChildren = 5;
using Indexed = GameManager::IndexedChild;
constexpr Indexed kStart{.name = "PlayerStart"};
// Checked by exact name, so renaming such an object in the scene is reported.
constexpr Indexed named(const char* name) {
    return {.name = name};
}
// Checked by component; the name then serves only in the message.
constexpr Indexed with(const char* component, const char* name) {
    return {.name = name, .component = component};
}
using IndexedChildren = std::array<Indexed, kIndexedChildren>;
// The row is the level and the column the child index. An empty entry, or one left off the end of
// a row, is not checked. When a controller step starts to use another index, its row must change
// too. Only direct children are covered, not deeper paths such as 3/1/0.
constexpr std::array<IndexedChildren, 15> kLevelChildren = {{
    {},  // level 0: its opening cutscene places the player
    {kStart, named("DropPoints"), named("Indicators"), named("Items")},
    // The camera the dressing spot glides; the canvas of the two uniforms.
    {kStart, with("Camera", "DressingCamera"), named("CamTargets"), named("Kids"),
     with("Canvas", "DressingControls")},
    {kStart, named("DropPoints"), named("Indicators"), named("Items")},
    {kStart},
    {kStart, {}, named("Indicators"), named("Laundry")},
    {kStart, named("DropPoints"), named("Indicators"), named("Items"), named("CarDirection")},
    {kStart, {}, named("Markers"), named("CarDirection")},
    // The volume of the second watering.
    {kStart, {}, named("Markers"), with("BoxCollider", "Water_Plant")},
    {kStart, with("Renderer", "CarMarker"), named("CarDirection")},
    {kStart, named("CarStart"), named("Markers"), named("CarDirection")},
    {kStart, {}, with("Renderer", "TvScreenOn"), with("Renderer", "TvMarker")},
    {kStart},
    {kStart, named("DropPoints"), named("Indicators"), named("Items")},
    {kStart},
}};

// Each level node's indexed children, as the table has them.
std::vector<engine::LoadProblem> checkLevelChildren(const GameManager& gm) {
    std::vector<engine::LoadProblem> problems;
    if (!gm.levels) return problems;  // reported as an empty required reference
    const engine::Object& levels = *gm.levels;
    // Goes by the nodes the scene has. A node past the end of the table gets empty entries from
    // indexedChild() and is passed over.
    for (int level = 0; level < levels.childCount(); ++level) {
        const engine::Object& node = *levels.child(level);
        for (int index = 0; index < kIndexedChildren; ++index) {
            const Indexed expected = GameManager::indexedChild(level, index);
            if (!expected.name) continue;
            // The bound is tested first, so a node with too few children gives null here and is
            // reported as having none.
            const engine::Object* child = index < node.childCount() ? node.child(index) : nullptr;
            // If the registry does not know the component, type stays null and the check falls
            // back to the name.
            const engine::TypeInfo* type =
                expected.component ? engine::Registry::get().find(expected.component) : nullptr;
            if (child &&
                (type ? child->getComponent(*type) != nullptr : child->name() == expected.name))
                continue;
            const std::string what = type
                                         ? fmt::format("an object with a {} (the content's \"{}\")",
                                                       expected.component, expected.name)
                                         : fmt::format("\"{}\"", expected.name);
            const std::string found =
                !child ? fmt::format("none (it has {})", node.childCount())
                : type ? fmt::format("\"{}\", which has no {}", child->name(), expected.component)
                       : fmt::format("\"{}\"", child->name());
            // Problems are collected rather than thrown, so one run lists them all. If child 1 of
            // level 9 lacks its Renderer, the text asks for an object with a Renderer (the
            // content's "CarMarker") as child #1 and names what was found.
            problems.push_back(
                {"levels", fmt::format("level {} ({}) must have {} as its child #{}, found {}: the "
                                       "controller finds it by index, so new objects go after it",
                                       level, node.path(), what, index, found)});
        }
    }
    return problems;
}

}  // namespace

// Out-of-range numbers give an entry with a null name, which checkLevelChildren() takes as nothing
// to check.
GameManager::IndexedChild GameManager::indexedChild(int level, int index) {
    if (level < 0 || level >= static_cast<int>(kLevelChildren.size())) return {};
    if (index < 0 || index >= kIndexedChildren) return {};
    return kLevelChildren[static_cast<std::size_t>(level)][static_cast<std::size_t>(index)];
}

// The panel is the direct parent of the text object, so putting another object between them
// changes what is shown and hidden.
engine::Object& GameManager::briefPanel() const {
    engine::Object* panel = MissionBrief->object().parent();
    if (!panel) engine::throwMissing(MissionBrief->object(), "parent panel");
    return *panel;
}

void GameManager::showBrief(const char* text) {
    // Steps that only call setText() on the brief leave the panel shown or hidden as it was; this
    // one also brings it up.
    briefPanel().setActive(true);
    MissionBrief->setText(text);
}

void GameManager::playCutscene(Cutscene c) {
    // The controller sits on the action button. Play() takes no argument, so the choice must be in
    // its field before the call.
    auto& controller = engine::require<TimelineController>(*ActionBtn);
    controller.Cutscene = c;
    controller.Play();
}

// Copies the world pose only; the target keeps its scale and parent.
void GameManager::placeAt(engine::Object& target, engine::Object& spot) {
    target.transform().setPositionAndRotation(spot.transform().position(),
                                              spot.transform().rotation());
}

void GameManager::showKidsInCar() {
    engine::require<CarComponents>(*Car).Kids->setActive(true);
}

// ---- scene-called operations ---------------------------------------------------

void GameManager::Timer_Start() {
    // Touches only the flag: the time left is kept, and the countdown goes on from there.
    TimeCounter = true;
}
void GameManager::Timer_Stop() {
    TimeCounter = false;
}

void GameManager::SetPlayerPositionRotation(engine::Object* t) {
    // The target comes from the caller as a pointer, so null is turned into an error before
    // placeAt() dereferences it.
    if (!t) throw engine::NullReference("SetPlayerPositionRotation: no target object");
    placeAt(*Player, *t);
}

// ---- outcomes ------------------------------------------------------------------

void GameManager::LevelCompletefunction() {
    // The win is recorded before the panel shows. Every call records one, so delayed calls that
    // pile up count separately.
    SavedProgress::of(world()).winGameManagerLevel();
    LevelCompleteStuff();
}

void GameManager::LevelCompleteStuff() {
    // Tests the saved level, not currentLevel, so it sees whatever the win has just changed. On
    // the last level there is no next one to offer.
    if (SavedProgress::of(world()).curentLevel() == kLastLevel) nextbtn->setActive(false);
    // Showing the win panel also holds the countdown.
    GameWinPanel->setActive(true);
    // Makes sure the win does not keep the 0 of a pause or the slow motion of a failure.
    world().setTimeScale(1);
    reportLevelOutcome(world(), currentLevel, LevelEnd::Finale);
}

// Each path through here is reported as a time-out, including a declined offer of extra time.
void GameManager::GameOver() {
    failLevel(LevelEnd::TimeOut);
}

void GameManager::failLevel(LevelEnd why) {
    GameFailedPanel->setActive(true);
    world().setTimeScale(kFailedTimeScale);
    reportLevelOutcome(world(), currentLevel, why);
}

void GameManager::Pause() {
    // Volume and time scale change together here and in Resume(), which puts both at 1 rather than
    // at their earlier values.
    world().setMasterVolume(0);
    world().setTimeScale(0);
    PausePanel->setActive(true);
}

void GameManager::Resume() {
    world().setMasterVolume(1);
    world().setTimeScale(1);
    PausePanel->setActive(false);
}

void GameManager::Restart() {
    world().setTimeScale(1);
    // The level is not passed along: the newly loaded scene reads it from saved progress, so an
    // unchanged save replays the same level.
    startRoutine(Loading(kGamePlayScene));
}

void GameManager::Next() {
    // Drops any delayed call to Next() still waiting, so that the level is not advanced a second
    // time.
    cancelInvoke("Next");
    // Must come before the reload, since the new manager reads the level number on waking.
    SavedProgress::of(world()).nextLevel();
    Restart();
}

void GameManager::Menu() {
    world().setTimeScale(1);
    world().setMasterVolume(1);
    loading->setActive(true);
    startRoutine(Loading(kMainMenuScene));
}

// The scene name is taken by value because the routine outlives the call: after the wait, a
// reference to the caller's temporary string would dangle.
engine::Routine GameManager::Loading(std::string scene) {
    world().setTimeScale(1);
    loading->setActive(true);
    co_await engine::wait::seconds(kLoadingSeconds);
    // Set again after the wait, because a pause or a time-out during those 2.5 seconds may have
    // changed them.
    world().setTimeScale(1);
    world().setMasterVolume(1);
    world().loadScene(scene);
}

void GameManager::SkipYes() {
    // Saved first, so that the reload of the active scene starts on the level this leaves in saved
    // progress.
    SavedProgress::of(world()).skipLevel();
    world().setTimeScale(1);
    world().setMasterVolume(1);
    loading->setActive(true);
    // At once: a skip does not wait on the loading screen.
    world().loadScene(world().activeScene()->name);
}

void GameManager::ExtraTimeFunction() {
    // One offer per level start: a second request fails the level outright.
    if (extralivecheck) {
        GameOver();
        return;
    }
    ExtraTimePanel->setActive(true);
    // Set when the offer is made, not when it is accepted, so a declined offer is used up too.
    extralivecheck = true;
}

void GameManager::ExtraTimeYes() {
    ExtraTimePanel->setActive(false);
    // Added to what is left: 12 seconds become 42, and after a time-out, which sets Timer to 0,
    // the player gets about 30.
    Timer += kExtraTimeSeconds;
    world().setTimeScale(1);
    world().setMasterVolume(1);
    // Arms the time-out again; without it the added seconds would run out with no effect.
    Gameover = true;
}

void GameManager::ExtraTimeNo() {
    // Holds only briefly, since GameOver() below sets the slow time scale of a failure.
    world().setTimeScale(1);
    ExtraTimePanel->setActive(false);
    GameOver();
}

void GameManager::FreeCash_Fun() {
    const int32_t balance = SavedProgress::of(world()).freeCash();
    Earnings->setText(std::to_string(balance));
}

// ---- the school-uniform level --------------------------------------------------

void GameManager::Change_Uniform(int i) {
    // Only the two children's numbers are taken; any other value is ignored without an error.
    if (i != 0 && i != 1) return;
    // Tested before anything changes, so a missing material leaves no child half processed.
    if (UniformMaterials.size() <= static_cast<std::size_t>(i))
        throw engine::NullReference(
            fmt::format("{}: \"UniformMaterials\" has no entry {}", describe(), i));
    const auto& material = UniformMaterials[static_cast<std::size_t>(i)];
    if (i == 0) {
        engine::require<engine::Renderer>(levelPath({3, 0, 0})).setMaterial(material);
        // The first child is shown for 3 seconds before the view moves to the second. Path 3 is
        // the group of kids, so this belongs to the dressing level only.
        invoke("Change_CustomizeTarget", kUniformCheckDelay);
        engine::require<engine::Animator>(levelPath({3, 0})).setBool("Checking", true);
    } else {
        engine::require<engine::Renderer>(levelPath({3, 1, 0})).setMaterial(material);
        engine::require<engine::Animator>(levelPath({3, 1})).setBool("Checking", true);
        // Dressing the second child is what ends the level, after the same delay.
        invoke("LevelCompletefunction", kUniformCheckDelay);
    }
}

void GameManager::Change_CustomizeTarget() {
    // Points the camera at the second target, then swaps the first child's controls for the
    // second's.
    PlayerHands::of(*Player).Customize_camPos = &levelPath({2, 1});
    levelPath({4, 0}).setActive(false);
    levelPath({4, 1}).setActive(true);
}

// ---- driving levels ------------------------------------------------------------

void GameManager::Show_CarDrirection() {
    // The direction object has a different child index on each driving level: 4, 3, 2 and 3 for
    // levels 6, 7, 9 and 10. These must agree with the "CarDirection" entries in kLevelChildren.
    // Levels 9 and 10 also hide a marker.
    switch (currentLevel) {
        case 6:
            levelPath({4}).setActive(true);
            break;
        case 7:
            levelPath({3}).setActive(true);
            break;
        case 9:
            levelPath({2}).setActive(true);
            levelPath({1}).setActive(false);
            break;
        case 10:
            levelPath({2, 0}).setActive(false);
            levelPath({3}).setActive(true);
            briefPanel().setActive(false);
            break;
        default:
            break;
    }
}

// ---- the action button ---------------------------------------------------------

// A two-item carry (bags, trays, food): its volume names, its counter and
// hand node on the player, and the few places where the three tasks differ.
struct GameManager::TwoItemTask {
    const char* item;       // pick-up volume
    const char* dropPoint;  // drop-point volume
    // This and the next are pointers to members, so pickUp() and deliver() can serve all three
    // tasks by writing hands.*task.counter.
    int PlayerHands::*counter;
    engine::Ref<engine::Object> PlayerHands::*hands;
    const char* firstPickUpBrief;
    const char* secondPickUpBrief;    // nullptr: the brief stays as it is
    bool firstPickUpHidesItem;        // the first bag leaves level path 3/0 as it is
    bool firstDropHidesFirstItem;     // level path 3/0 off when the first item is put down
    bool firstDropShowsPlacedSecond;  // level path 1/1/0 on at the first delivery
    const char* firstDropBrief;
    bool endsInDinnerOnLevel13;  // the dinner trays end in a cutscene, not a win
};

void GameManager::ActionBtn_Fun() {
    PlayerHands& hands = PlayerHands::of(*Player);
    engine::Collider* current = hands.colObj.get();
    // With no volume at hand the press does nothing and the button stays up.
    if (!current) return;
    // Held for the whole press: hiding the volume or closing its collider
    // makes the physics report the player leaving it, which clears colObj.
    engine::Object& volume = current->object();
    actionStep(hands, volume);
    // Hidden only after the step, because cutscenes are started through the controller on this
    // same button.
    ActionBtn->setActive(false);
}

void GameManager::actionStep(PlayerHands& hands, engine::Object& volume) {
    const std::string& name = volume.name();
    // Tried first, and it returns, so a name in that table never reaches the branches below. One
    // task answers to two names; the item's own name means pick up, the other means deliver.
    if (const TwoItemTask* task = twoItemTask(name)) {
        if (name == task->item)
            pickUp(*task, hands, volume);
        else
            deliver(*task, hands, volume);
        return;
    }

    struct CutsceneSpot {
        const char* volume;
        Cutscene cutscene;
        bool usedUp;  // the volume goes with the press
    };
    static constexpr CutsceneSpot kCutsceneSpots[] = {
        {"WakeUpChild", Cutscene::ChildWakeUp, true},
        {"Sleep", Cutscene::GranySleep, true},
        {"Lunch", Cutscene::Lunch, true},
        // The children can be waved off again after walking away and back.
        {"Bye", Cutscene::ChildrenByeBye, false},
    };
    for (const CutsceneSpot& spot : kCutsceneSpots) {
        if (name != spot.volume) continue;
        playCutscene(spot.cutscene);
        if (spot.usedUp) volume.setActive(false);
        return;
    }

    if (name == "Maid1stTalk") {
        playCutscene(Cutscene::Maid1stTalk);
        // Opens the first drop point. The second stays for deliver() to open after the first item.
        setBoxCollider(levelPath({1, 0}), true);
        volume.setActive(false);
        MissionBrief->setText(
            "Now Pick up the school bags from Tv lounge and Take Them to the Sofa Outside.");
    } else if (name == "Switch") {
        volume.setActive(false);
        // On level 11 these are the lit screen and the marker, so the one appears as the other
        // goes.
        levelPath({2}).setActive(true);
        levelPath({3}).setActive(false);
        playCutscene(Cutscene::FamilyTvOn);
    } else if (name == "Water_Plant") {
        playCutscene(Cutscene::Water_Plant2);
        volume.setActive(false);
        levelPath({2, 1}).setActive(false);
    } else if (name == "Clothes") {
        hands.clothes->setActive(true);
        setCarrying(true);
        MissionBrief->setText("Take it to washing Machine in Bathroom.");
        volume.setActive(false);
        // The indicator for the next stop comes on, and the first laundry object gives way to the
        // second.
        levelPath({2, 0}).setActive(true);
        levelPath({3, 0}).setActive(false);
        levelPath({3, 1}).setActive(true);
    } else if (name == "Machine") {
        // The machine stays usable: another press runs it (and pays) again.
        engine::require<engine::AudioSource>(volume).setEnabled(true);
        setCarrying(false);
        hands.clothes->setActive(false);
        engine::requireChild(volume, 0).setActive(true);
        engine::requireChild(volume, 1).setActive(false);
        invoke("LevelCompletefunction", kMachineWinDelay);
    } else if (name == "ShopingBag") {
        // Carried at the side: no carrying pose.
        hands.ShopingBag->setActive(true);
        volume.setActive(false);
        levelPath({2, 0}).setActive(false);
        levelPath({2, 1}).setActive(true);
        // On level 7 this is the car direction, the same object that Show_CarDrirection() turns
        // on.
        levelPath({3}).setActive(true);
        MissionBrief->setText("Now Get in the Car and Return to your Kids");
    } else if (name == "Watering_Pot") {
        hands.Water_Pot->setActive(true);
        volume.setActive(false);
        MissionBrief->setText("Now water the Plants outside the house.");
        levelPath({2, 0}).setActive(false);
        levelPath({2, 1}).setActive(true);
        // On level 8 this is the volume for the second watering, so the "Water_Plant" step above
        // can be reached only once the pot is taken.
        levelPath({3}).setActive(true);
    }
    // Any other volume: the press only hides the button.
}

const GameManager::TwoItemTask* GameManager::twoItemTask(const std::string& volume) {
    static const TwoItemTask kTwoItemTasks[] = {
        {"Bag", "dropPointBag", &PlayerHands::bagPlaced, &PlayerHands::Bags,
         "Take it to the Sofa Outside.", nullptr, false, false, false,
         "Now Go back and bring the other bag here.", false},
        {"Tray", "dropPointTray", &PlayerHands::TrayPlaced, &PlayerHands::Trays,
         "Take it to the table.", nullptr, true, true, false,
         "Now Go back and bring the other Tray here.", true},
        {"Food", "dropPointFood", &PlayerHands::FoodPlaced, &PlayerHands::Foods,
         "Take it to the counter.", "Take it to the counter.", true, true, true,
         "Now Pick up the Meat Cutlets and bring here.", false},
    };
    // The result points into the static table, so it stays valid after the return. Names of
    // neither kind give nullptr, which sends actionStep() on to its other cases.
    for (const auto& task : kTwoItemTasks)
        if (volume == task.item || volume == task.dropPoint) return &task;
    return nullptr;
}

// The counter alone says which item this is: nothing checks what is in hand.
void GameManager::pickUp(const TwoItemTask& task, PlayerHands& hands, engine::Object& volume) {
    // The counter moves only in deliver(). At 0 the first item is meant: hand child 0, indicator
    // 2/0 and item 3/0. After one delivery it is 1, and the same lines use 1, 2/1 and 3/1.
    const int item = hands.*task.counter <= 0 ? 0 : 1;
    engine::requireChild(*(hands.*task.hands), item).setActive(true);
    levelPath({2, item}).setActive(true);
    // The second item always leaves its place in the level; the first does so only if the task
    // asks for it.
    if (item == 1 || task.firstPickUpHidesItem) levelPath({3, item}).setActive(false);
    if (const char* brief = item == 0 ? task.firstPickUpBrief : task.secondPickUpBrief)
        MissionBrief->setText(brief);
    setCarrying(true);
    volume.setActive(false);
}

// Volume paths: 0 the item as put down, 1 and 2 the markers that go.
void GameManager::deliver(const TwoItemTask& task, PlayerHands& hands, engine::Object& volume) {
    // A reference, so the increment at the end reaches the player's own counter. Until then it
    // holds the number of earlier deliveries, which picks the branch.
    int& delivered = hands.*task.counter;
    if (delivered <= 0) {
        engine::requireChild(*(hands.*task.hands), 0).setActive(false);
        engine::requireChild(volume, 0).setActive(true);
        setBoxCollider(levelPath({1, 1}), true);  // the second drop point opens
        levelPath({3, 1}).setActive(true);        // and the second item appears
        engine::requireChild(volume, 1).setActive(false);
        levelPath({1, 1, 1}).setActive(true);
        if (task.firstDropShowsPlacedSecond) levelPath({1, 1, 0}).setActive(true);
        engine::requireChild(volume, 2).setActive(false);
        if (task.firstDropHidesFirstItem) levelPath({3, 0}).setActive(false);
        MissionBrief->setText(task.firstDropBrief);
    } else {
        engine::requireChild(*(hands.*task.hands), 1).setActive(false);
        engine::requireChild(volume, 0).setActive(true);
        engine::requireChild(volume, 2).setActive(false);
        // Trays delivered on another level take the ordinary win below; on level 13 the cutscene
        // starts instead and no win is scheduled here.
        if (task.endsInDinnerOnLevel13 && currentLevel == 13)
            playCutscene(Cutscene::dinnerTwo);
        else
            invoke("LevelCompletefunction", kDeliveryWinDelay);
    }
    setCarrying(false);
    // Counted after the branch has read it. From here the next pick-up takes the second item, and
    // the next delivery ends the task.
    ++delivered;
    // This drop point takes nothing more.
    setBoxCollider(volume, false);
}

// Every step that puts something in the player's arms must be matched by one that clears this, as
// deliver() and the "Machine" step do.
void GameManager::setCarrying(bool on) {
    PlayerAnim->setBool("Carrying", on);
}

// ---- registration --------------------------------------------------------------

void registerMissionTypes() {
    // invoke() and cancelInvoke() take operations as strings, so "LevelCompletefunction",
    // "Change_CustomizeTarget" and "Next" must keep the spelling used in those calls. atLeast(0)
    // applies to the field just before it, times. The final check hands the level nodes to
    // checkLevelChildren(), so misplaced children are reported with the other load problems.
    engine::Registry::get()
        .add<GameManager>("GameManager")
        .field("Car", &GameManager::Car)
        .field("Player", &GameManager::Player)
        .required("levels", &GameManager::levels)
        .field("playerCam", &GameManager::playerCam)
        .field("CarCam", &GameManager::CarCam)
        .field("UniformMaterials", &GameManager::UniformMaterials)
        .field("nightSky", &GameManager::nightSky)
        .field("DRLight", &GameManager::DRLight)
        .field("ActionBtn", &GameManager::ActionBtn)
        .field("nextbtn", &GameManager::nextbtn)
        .field("CarControls", &GameManager::CarControls)
        .field("playerCnt", &GameManager::playerCnt)
        .required("GameWinPanel", &GameManager::GameWinPanel)
        .required("GameFailedPanel", &GameManager::GameFailedPanel)
        .field("PausePanel", &GameManager::PausePanel)
        .field("ExtraTimePanel", &GameManager::ExtraTimePanel)
        .field("loading", &GameManager::loading)
        .field("timertxt", &GameManager::timertxt)
        .field("Earnings", &GameManager::Earnings)
        .field("MissionBrief", &GameManager::MissionBrief)
        .field("times", &GameManager::times)
        .atLeast(0)
        .field("PlayerAnim", &GameManager::PlayerAnim)
        .state("currentLevel", &GameManager::currentLevel)
        .state("Timer", &GameManager::Timer)
        .state("TimeCounter", &GameManager::TimeCounter)
        .state("Gameover", &GameManager::Gameover)
        .state("extralivecheck", &GameManager::extralivecheck)
        .op("Timer_Start", &GameManager::Timer_Start)
        .op("Timer_Stop", &GameManager::Timer_Stop)
        .op("SetPlayerPositionRotation", &GameManager::SetPlayerPositionRotation)
        .op("LevelCompletefunction", &GameManager::LevelCompletefunction)
        .op("LevelCompleteStuff", &GameManager::LevelCompleteStuff)
        .op("Next", &GameManager::Next)
        .op("Restart", &GameManager::Restart)
        .op("Pause", &GameManager::Pause)
        .op("Resume", &GameManager::Resume)
        .op("Menu", &GameManager::Menu)
        .op("GameOver", &GameManager::GameOver)
        .op("SkipYes", &GameManager::SkipYes)
        .op("ExtraTimeFunction", &GameManager::ExtraTimeFunction)
        .op("ExtraTimeYes", &GameManager::ExtraTimeYes)
        .op("ExtraTimeNo", &GameManager::ExtraTimeNo)
        .op("FreeCash_Fun", &GameManager::FreeCash_Fun)
        .op("Change_Uniform", &GameManager::Change_Uniform)
        .op("Change_CustomizeTarget", &GameManager::Change_CustomizeTarget)
        .op("Show_CarDrirection", &GameManager::Show_CarDrirection)
        .op("ActionBtn_Fun", &GameManager::ActionBtn_Fun)
        .op("Loading", &GameManager::Loading)
        .check(checkLevelChildren);
}

}  // namespace game
