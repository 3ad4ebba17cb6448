#include "game/frontend/level_selection.h"

#include <fmt/format.h>

#include "engine/core/object.h"
#include "engine/core/require.h"
#include "engine/core/world.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/frontend/scene_flow.h"
#include "game/frontend/service_calls.h"
#include "game/progress/saved_progress.h"

namespace game {

namespace {

constexpr double kRevealDelay = 1.5;
constexpr double kRevealGap = 0.5;
constexpr float kRevealSeconds = 1;

// An entry a screen's arrays must hold: a missing one stops the step that
// needs it, with a log line saying which.
template <class T>
const T& entry(const engine::Component& self, const std::vector<T>& list, int index,
               const char* field) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        throw engine::NullReference(fmt::format("{}: {} has no entry {} (it holds {})",
                                                self.describe(), field, index, list.size()));
    return list[static_cast<std::size_t>(index)];
}

}  // namespace

// ---- LevelSelection --------------------------------------------------------------------

void LevelSelection::start() {
    SavedProgress progress = SavedProgress::of(world());
    unlockLevelNum = progress.unlockedLevel();
    // With only the first level open there is nothing to choose, so its
    // brief shows at once; otherwise the scene's prompt stays.
    if (unlockLevelNum == 0) showTask(0);
    CashText->setText(std::to_string(progress.cash()));
    // Past the last button (the last level won, replays skipped) every
    // level is open and nothing more happens.
    engine::Object& buttons = engine::requireChild(*levels, 0);
    for (int i = 0; i <= unlockLevelNum && i < buttons.childCount(); ++i) {
        engine::Object& button = *buttons.child(i);
        engine::require<engine::Button>(button).setInteractable(true);
        engine::require<engine::Image>(engine::requireChild(button, 1)).setEnabled(false);
    }
}

void LevelSelection::showTask(int lvl) {
    if (lvl < 0 || static_cast<std::size_t>(lvl) >= tasks.size()) {
        // The brief is a courtesy: the level can still be played without it.
        world().log().errorf("{}: tasks has no brief for level {} (it holds {})", describe(), lvl,
                             tasks.size());
        return;
    }
    description->setText(tasks[static_cast<std::size_t>(lvl)]);
}

void LevelSelection::PlayLevel(int lvl) {
    // Saved (and flushed) first: the choice must survive whatever follows.
    SavedProgress::of(world()).playLevel(lvl);
    showTask(lvl);
    PlayBtn->setActive(true);
}

void LevelSelection::Play_Fun() {
    loading->setActive(true);
    startRoutine(Loading(scenes::GamePlay));
}

void LevelSelection::BackButton() {
    loading->setActive(true);
    startRoutine(Loading(scenes::MainMenuSpaced));
}

void LevelSelection::FreeCash_Fun() {
    SavedProgress progress = SavedProgress::of(world());
    progress.freeCash();
    CashText->setText(std::to_string(progress.cash()));
}

engine::Routine LevelSelection::Loading(std::string levelName) {
    return loadWithProgress(world(), std::move(levelName), LoadingText);
}

// ---- My_LevelSelection -----------------------------------------------------------------

void My_LevelSelection::start() {
    Unlock_Levels();
    if (world().platform().cursorLock == engine::CursorLockMode::Locked)
        world().platform().cursorLock = engine::CursorLockMode::None;
}

void My_LevelSelection::Unlock_Levels() {
    const SavedProgress progress = SavedProgress::of(world());
    const int buttons = static_cast<int>(totalLevels.size());
    for (int j = 0; j < buttons && progress.levelOpen(j); ++j) {
        entry(*this, lockImages, j, "lockImages")->object().setActive(false);
        totalLevels[static_cast<std::size_t>(j)]->setInteractable(true);
    }
    const int marks = static_cast<int>(previewLocks.size());
    for (int j = 0; j < marks && progress.levelOpen(j); ++j)
        if (const auto& mark = previewLocks[static_cast<std::size_t>(j)]) mark->setActive(false);
}

void My_LevelSelection::LevelIndex(int index) {
    for (const auto& border : borders) border->setActive(false);
    entry(*this, borders, index, "borders")->setActive(true);
    Next->setInteractable(true);
    SavedProgress::of(world()).chooseLevelSelected(index);
}

void My_LevelSelection::Select() {
    loading->setActive(true);
    // The switch happens at the end of the frame, so the ad and the report
    // below still go out from this screen.
    world().loadScene(scenes::GamePlay);
    frontend::showFullScreenAd(*this);
    frontend::reportScreen(*this, "LevelSelected");
}

void My_LevelSelection::Back() {
    loading->setActive(true);
    world().loadScene(scenes::MainMenu);
}

// ---- LevelsManagingTrick ---------------------------------------------------------------

void LevelsManagingTrick::start() {
    currentImg->setActive(false);
    for (const auto& other : allThings) other->setActive(false);
}

void LevelsManagingTrick::OnClickLevelButton(int index) {
    // Written even for a locked level: only the select button is held back.
    SavedProgress::of(world()).chooseLevelSelected(index);
    currentImg->setActive(true);
    for (const auto& other : allThings) other->setActive(false);
    Description->setText(
        engine::require<engine::Text>(engine::requireChild(*currentImg, 0)).text());
    selectbtn->setInteractable(!engine::requireChild(*currentImg, 1).activeInHierarchy());
}

// ---- LevelUnlockSystem -----------------------------------------------------------------

void LevelUnlockSystem::start() {
    const SavedProgress progress = SavedProgress::of(world());
    for (int i = 0; i < progress.dinoLevel() && static_cast<std::size_t>(i) < Locks.size(); ++i)
        Locks[static_cast<std::size_t>(i)]->setActive(false);
}

// ---- Button_Container ------------------------------------------------------------------

void Button_Container::start() {
    startRoutine(wait());
}

engine::Routine Button_Container::wait() {
    auto& tweens = world().service<engine::Tweens>();
    co_await engine::wait::seconds(kRevealDelay);
    // The reveals run in real time so that a paused screen still shows them;
    // the waits between them follow the game clock.
    tweens.fillAmount(*ballon, 1, kRevealSeconds, engine::TimeMode::Real);
    co_await engine::wait::seconds(kRevealGap);
    tweens.fillAmount(*panelpharse, 1, kRevealSeconds, engine::TimeMode::Real);
}

}  // namespace game
