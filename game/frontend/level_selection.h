#pragma once
// The level-selection screens: which levels may be chosen, where the choice
// is remembered and how the screen leads on. LevelSelection drives the
// GameManager progression ("UnlockedLevel" / "CurentLevel"); My_LevelSelection
// and the per-button LevelsManagingTrick drive the LevelLoader one ("Level" /
// "LevelSelected"). LevelUnlockSystem and Button_Container are small
// companions of those screens.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"

namespace engine {
class Button;
class Image;
class Object;
class Text;
}  // namespace engine

namespace game {

class LevelSelection : public engine::Component {
public:
    int unlockLevelNum = 0;  // "UnlockedLevel" as read on the first frame
    engine::Ref<engine::Object> loading;
    engine::Ref<engine::Text> LoadingText;
    engine::Ref<engine::Text> CashText;
    engine::Ref<engine::Text> description;
    // Child 0 holds the level buttons in level order; child 1 of each button
    // is its lock image. Every button starts locked in the scene.
    engine::Ref<engine::Object> levels;
    engine::Ref<engine::Object> PlayBtn;  // hidden until a level is chosen
    std::vector<std::string> tasks;       // mission brief by level index

    void start() override;

    void PlayLevel(int lvl);
    void Play_Fun();
    void BackButton();
    void FreeCash_Fun();

private:
    // The loading screen without the menu's initial wait.
    engine::Routine Loading(std::string levelName);
    void showTask(int lvl);
};

class My_LevelSelection : public engine::Component {
public:
    engine::Ref<engine::Button> Next;  // the confirm button; enabled once a level is picked
    std::vector<engine::Ref<engine::Button>> totalLevels;
    std::vector<engine::Ref<engine::Image>> lockImages;  // one per entry of totalLevels
    engine::Ref<engine::Object> loading;
    std::vector<engine::Ref<engine::Object>> borders;  // highlight frame per level
    // Lock markers of another view of the same levels (a preview strip), by
    // level index; hidden for the same open levels as lockImages, so the two
    // never disagree. May be empty.
    std::vector<engine::Ref<engine::Object>> previewLocks;

    void start() override;

    void Unlock_Levels();
    void LevelIndex(int index);
    void Select();
    void Back();
};

class LevelsManagingTrick : public engine::Component {
public:
    // This level's preview: child 0 carries its description text, child 1 a
    // lock marker that is active while the level is locked.
    engine::Ref<engine::Object> currentImg;
    std::vector<engine::Ref<engine::Object>> allThings;  // the other levels' previews
    engine::Ref<engine::Button> selectbtn;
    engine::Ref<engine::Text> Description;

    void start() override;

    void OnClickLevelButton(int index);
};

class LevelUnlockSystem : public engine::Component {
public:
    std::vector<engine::Ref<engine::Object>> Locks;  // lock overlays by level index

    void start() override;
};

class Button_Container : public engine::Component {
public:
    engine::Ref<engine::Image> ballon;       // revealed first
    engine::Ref<engine::Image> panelpharse;  // revealed second

    void start() override;

private:
    engine::Routine wait();
};

}  // namespace game
