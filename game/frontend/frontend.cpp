/*
 * Binds the front end's component classes to the engine's registry by name. Each chain ties
 * strings to member pointers: fields for the references and values a component works on, ops for
 * the methods that can be called by name. Private helpers such as MainMenu::load() have no entry
 * and are reached through a public op or start().
 */
#include "game/frontend/frontend.h"

#include "engine/audio/audio.h"
#include "engine/core/registry.h"
#include "engine/ui/ui.h"

namespace game {

void registerFrontendTypes() {
    auto& r = engine::Registry::get();
    // Splash::start() schedules "LoadNext" by this very string, so the op name and that call must
    // change together.
    r.add<Splash>("Splash").field("logo", &Splash::logo).op("LoadNext", &Splash::LoadNext);
    r.add<MainMenu>("MainMenu")
        .field("mainMenu", &MainMenu::mainMenu)
        .field("lvlSelection", &MainMenu::lvlSelection)
        .field("loadingPanl", &MainMenu::loadingPanl)
        .field("logo", &MainMenu::logo)
        .field("play", &MainMenu::play)
        .op("Onplay", &MainMenu::Onplay)
        .op("SelectLevel", &MainMenu::SelectLevel)
        .op("back1", &MainMenu::back1)
        .op("PrivacyPolicy", &MainMenu::PrivacyPolicy)
        .op("MoreGames", &MainMenu::MoreGames)
        .op("RateUs", &MainMenu::RateUs);
    // Menu::start() overwrites myAudio with the AudioSource on its own object, so a value set
    // through this field does not last.
    r.add<Menu>("Menu")
        .field("loading", &Menu::loading)
        .field("LoadingText", &Menu::LoadingText)
        .field("CashText", &Menu::CashText)
        .field("myAudio", &Menu::myAudio)
        .op("PlayAudio", &Menu::PlayAudio)
        .op("Play", &Menu::Play)
        .op("MoreGames", &Menu::MoreGames)
        .op("RateUs", &Menu::RateUs)
        .op("FreeCash_Fun", &Menu::FreeCash_Fun);
    // LevelLoader::start() assigns level from LevelsArray, hence state here and not a field to
    // fill in.
    r.add<LevelLoader>("LevelLoader")
        .field("LevelsArray", &LevelLoader::LevelsArray)
        .state("level", &LevelLoader::level);
    // unlockLevelNum is replaced by the saved progress in LevelSelection::start(), whatever it
    // held before.
    r.add<LevelSelection>("LevelSelection")
        .field("unlockLevelNum", &LevelSelection::unlockLevelNum)
        .field("loading", &LevelSelection::loading)
        .field("LoadingText", &LevelSelection::LoadingText)
        .field("CashText", &LevelSelection::CashText)
        .field("description", &LevelSelection::description)
        .field("levels", &LevelSelection::levels)
        .field("PlayBtn", &LevelSelection::PlayBtn)
        .field("tasks", &LevelSelection::tasks)
        .op("PlayLevel", &LevelSelection::PlayLevel)
        .op("Play_Fun", &LevelSelection::Play_Fun)
        .op("BackButton", &LevelSelection::BackButton)
        .op("FreeCash_Fun", &LevelSelection::FreeCash_Fun);
    // Unlock_Levels also runs from start(). Calling it again can only open further levels, since
    // it never puts a lock back.
    r.add<My_LevelSelection>("My_LevelSelection")
        .field("Next", &My_LevelSelection::Next)
        .field("totalLevels", &My_LevelSelection::totalLevels)
        .field("lockImages", &My_LevelSelection::lockImages)
        .field("loading", &My_LevelSelection::loading)
        .field("borders", &My_LevelSelection::borders)
        .field("previewLocks", &My_LevelSelection::previewLocks)
        .op("LevelIndex", &My_LevelSelection::LevelIndex)
        .op("Select", &My_LevelSelection::Select)
        .op("Back", &My_LevelSelection::Back)
        .op("Unlock_Levels", &My_LevelSelection::Unlock_Levels);
    // The component stores no index of its own; the caller of OnClickLevelButton passes the level,
    // which must be the one currentImg previews.
    r.add<LevelsManagingTrick>("LevelsManagingTrick")
        .field("currentImg", &LevelsManagingTrick::currentImg)
        .field("allThings", &LevelsManagingTrick::allThings)
        .field("selectbtn", &LevelsManagingTrick::selectbtn)
        .field("Description", &LevelsManagingTrick::Description)
        .op("OnClickLevelButton", &LevelsManagingTrick::OnClickLevelButton);
    r.add<LevelUnlockSystem>("LevelUnlockSystem").field("Locks", &LevelUnlockSystem::Locks);
    // No op is needed: start() launches the private wait() routine, which reveals ballon first and
    // panelpharse after it.
    r.add<Button_Container>("Button_Container")
        .field("ballon", &Button_Container::ballon)
        .field("panelpharse", &Button_Container::panelpharse);
}

}  // namespace game
