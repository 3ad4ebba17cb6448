#include "game/mission/ui_manager.h"

#include <random>
#include <string>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "game/frontend/scene_flow.h"
#include "game/frontend/service_calls.h"
#include "game/progress/saved_progress.h"

namespace game {

namespace {

// The gameplay scene again, by the name it was loaded with.
void reloadCurrentScene(engine::World& world) {
    const engine::Scene* scene = world.activeScene();
    if (!scene) throw engine::NullReference("no scene is loaded to load again");
    world.loadScene(scene->name);
}

}  // namespace

void UIManager::start() {
    if (world().platform().cursorLock == engine::CursorLockMode::Locked)
        world().platform().cursorLock = engine::CursorLockMode::None;
}

void UIManager::onClickPauseBtn() {
    // The sound plays on under the pause panel.
    pausePanel->setActive(true);
    world().setTimeScale(0);
    frontend::showFullScreenAd(*this);
    frontend::reportScreen(*this, "Pause");
}

void UIManager::OnClIckResume() {
    pausePanel->setActive(false);
    world().setTimeScale(1);
}

void UIManager::onClickNext() {
    world().setTimeScale(1);
    if (!SavedProgress::of(world()).nextLevelSelected()) {
        // Past the last level the same level is played again. A level to go
        // on with is drawn but not used: which one the day should continue
        // with is still undecided. Drawn from the run's seeded numbers, so
        // runs still repeat exactly.
        [[maybe_unused]] const int unused =
            std::uniform_int_distribution<int>(1, kLastLevel - 1)(world().random());
    }
    world().setTimeScale(1);
    Loading->setActive(true);
    reloadCurrentScene(world());
    frontend::showFullScreenAd(*this);
    frontend::reportScreen(*this, "Next");
}

void UIManager::onClickRestart() {
    world().setTimeScale(1);
    reloadCurrentScene(world());
    Loading->setActive(true);
    frontend::showFullScreenAd(*this);
    // Counted from 1, as players number the levels.
    frontend::reportScreen(
        *this,
        "Android Restart level " + std::to_string(SavedProgress::of(world()).levelSelected() + 1));
}

void UIManager::onClickHome() {
    world().setTimeScale(1);
    world().loadScene(scenes::MainMenu);
    Loading->setActive(true);
    frontend::showFullScreenAd(*this);
}

void registerInGameMenuTypes() {
    engine::Registry::get()
        .add<UIManager>("UIManager")
        .field("pausePanel", &UIManager::pausePanel)
        .field("Loading", &UIManager::Loading)
        .op("onClickPauseBtn", &UIManager::onClickPauseBtn)
        .op("OnClIckResume", &UIManager::OnClIckResume)
        .op("onClickNext", &UIManager::onClickNext)
        .op("onClickRestart", &UIManager::onClickRestart)
        .op("onClickHome", &UIManager::onClickHome);
}

}  // namespace game
