#pragma once
// From the start of the app to the gameplay scene: the splash screen, the two
// main-menu components (the panel menu MainMenu and the cash menu Menu), the
// loading screens that show an asynchronous load as a percentage, and
// LevelLoader, which switches the chosen level's content on in a gameplay
// scene of the LevelLoader progression.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"

namespace engine {
class AudioSource;
class Button;
class Image;
class Object;
class Text;
class World;
}  // namespace engine

namespace game {

// Scene names as the build lists them. Two spellings of the menu and of the
// level-selection scene exist because different screens load different ones.
namespace scenes {
inline constexpr const char* MainMenu = "MainMenu";
inline constexpr const char* MainMenuSpaced = "Main Menu";
inline constexpr const char* LevelSelectionSpaced = "Level Selection";
inline constexpr const char* LevelSelection = "LevelSelection";
inline constexpr const char* GamePlay = "GamePlay";
}  // namespace scenes

// What a loading screen shows for an asynchronous load's progress: the engine
// stops at 0.9 until the new scene activates, so 0.9 already reads "100%".
// Rounded to the nearest whole percent, halves away from zero.
std::string loadProgressText(float progress);

// The loading screen's routine, shared by every screen that has one: waits
// `delaySeconds` of game time, starts an asynchronous load of `scene`, shows
// its progress in `text` every frame until the load is done (or refused:
// the current scene then stays), then waits one frame more. Start it on the
// screen's own component, so that it ends with the screen.
engine::Routine loadWithProgress(engine::World& world, std::string scene,
                                 engine::Ref<engine::Text> text, double delaySeconds = 0);

// A string setting of the running build ("privacyPolicy", "developerPage"),
// or nothing, with a warning naming the key, when the build lacks it or holds
// something other than a string there.
std::optional<std::string> buildSetting(engine::World& world, std::string_view key);

class Splash : public engine::Component {
public:
    engine::Ref<engine::Image> logo;  // filled up to 1 while the splash shows

    void start() override;
    void LoadNext();
};

class MainMenu : public engine::Component {
public:
    engine::Ref<engine::Object> mainMenu;
    engine::Ref<engine::Object> lvlSelection;
    engine::Ref<engine::Object> loadingPanl;
    engine::Ref<engine::Image> logo;
    engine::Ref<engine::Button> play;  // the image on its object fills up too

    // Whatever state the last scene left behind (a paused game, a locked
    // cursor, a sleeping screen) is undone here.
    void start() override;

    void Onplay();
    void SelectLevel();
    void back1();
    void PrivacyPolicy();
    void MoreGames();
    void RateUs();

private:
    void load();
};

class Menu : public engine::Component {
public:
    engine::Ref<engine::Object> loading;
    engine::Ref<engine::Text> LoadingText;
    engine::Ref<engine::Text> CashText;
    engine::Ref<engine::AudioSource> myAudio;  // taken from this object on the first frame

    void start() override;

    void PlayAudio();
    void Play();
    // The store buttons of this menu only click; MainMenu's open the stores.
    void MoreGames();
    void RateUs();
    void FreeCash_Fun();

private:
    engine::Routine Loading(std::string levelName);
};

class LevelLoader : public engine::Component {
public:
    std::vector<engine::Ref<engine::Object>> LevelsArray;  // by level index; all start inactive
    // The level it switched on (state): scripts name the level's objects
    // through it (`LevelLoader.level/UI/Mission`), whatever the level is called.
    engine::Ref<engine::Object> level;

    void start() override;
};

}  // namespace game
