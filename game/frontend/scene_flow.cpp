#include "game/frontend/scene_flow.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/content/build.h"
#include "engine/core/object.h"
#include "engine/core/require.h"
#include "engine/core/world.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/frontend/service_calls.h"
#include "game/progress/saved_progress.h"
#include "game/services/adds_calling.h"
#include "game/services/analytics_reporter.h"

namespace game {

namespace {

constexpr float kSplashFillSeconds = 2.5f;
constexpr float kSplashSeconds = 6;
constexpr float kMenuFillSeconds = 2;
constexpr double kMenuLoadingDelay = 1.5;
// The engine's progress stops here until the new scene activates.
constexpr float kLoadedProgress = 0.9f;

}  // namespace

// ---- shared --------------------------------------------------------------------------

std::string loadProgressText(float progress) {
    // NaN would survive clamp and turn into an undefined cast below.
    if (std::isnan(progress)) progress = 0;
    const float fraction = std::clamp(progress / kLoadedProgress, 0.0f, 1.0f);
    return fmt::format("{}%", std::lround(fraction * 100.0f));
}

engine::Routine loadWithProgress(engine::World& world, std::string scene,
                                 engine::Ref<engine::Text> text, double delaySeconds) {
    if (delaySeconds > 0) co_await engine::wait::seconds(delaySeconds);
    const std::shared_ptr<engine::AsyncLoad> load = world.loadSceneAsync(scene);
    // A refused load (a name the build lacks) is already logged by the
    // engine and will never be done: the screen just stays as it is.
    while (!load->done && !load->failed) {
        text->setText(loadProgressText(load->progress));
        co_await engine::wait::frame();
    }
    co_await engine::wait::frame();
}

std::optional<std::string> buildSetting(engine::World& world, std::string_view key) {
    const engine::Build* build = world.build();
    if (!build) {
        world.log().warningf("No build is loaded, so there is no \"{}\" setting; nothing is opened",
                             key);
        return std::nullopt;
    }
    const auto it = build->settings.find(key);
    if (it == build->settings.end() || !it->is_string() ||
        it->get_ref<const std::string&>().empty()) {
        world.log().warningf(
            "{}: settings key {}: expected an address (a non-empty string), found {}; nothing is "
            "opened",
            build->file.string(), key, it == build->settings.end() ? "nothing" : it->dump());
        return std::nullopt;
    }
    return it->get<std::string>();
}

namespace frontend {

void showFullScreenAd(engine::Component& caller) {
    const engine::Ref<AddsCalling> ads = AddsCalling::Instance();
    if (!ads) {
        caller.world().log().warningf("{}: no AddsCalling in the game, so no ad is shown",
                                      caller.describe());
        return;
    }
    ads->ShowAds();
}

void showRating(engine::Component& caller) {
    const engine::Ref<AddsCalling> ads = AddsCalling::Instance();
    if (!ads) {
        caller.world().log().warningf(
            "{}: no AddsCalling in the game, so the store page is not opened", caller.describe());
        return;
    }
    ads->ShowRating();
}

void reportScreen(engine::Component& caller, const std::string& screen) {
    const engine::Ref<AnalyticsReporter> reporter = AnalyticsReporter::Instance();
    if (!reporter) {
        caller.world().log().warningf(
            "{}: no AnalyticsReporter in the game, so \"{}\" is not reported", caller.describe(),
            screen);
        return;
    }
    reporter->LogScreen(screen);
}

}  // namespace frontend

// ---- Splash ----------------------------------------------------------------------------

void Splash::start() {
    world().service<engine::Tweens>().fillAmount(*logo, 1, kSplashFillSeconds);
    // Not chained to the animation's end: the splash holds its full length
    // whatever the logo does.
    invoke("LoadNext", kSplashSeconds);
}

void Splash::LoadNext() {
    world().loadScene(scenes::MainMenu);
}

// ---- MainMenu --------------------------------------------------------------------------

void MainMenu::start() {
    auto& tweens = world().service<engine::Tweens>();
    tweens.fillAmount(*logo, 1, kMenuFillSeconds);
    tweens.fillAmount(engine::require<engine::Image>(play->object()), 1, kMenuFillSeconds);
    // The gameplay scene may have been left paused or with the cursor held.
    world().setTimeScale(1);
    mainMenu->setActive(true);
    world().platform().sleepTimeout = engine::Platform::kNeverSleep;
    // Only a locked cursor is freed: a confined one was the player's choice.
    if (world().platform().cursorLock == engine::CursorLockMode::Locked)
        world().platform().cursorLock = engine::CursorLockMode::None;
}

void MainMenu::Onplay() {
    world().loadScene(scenes::LevelSelectionSpaced);
}

void MainMenu::SelectLevel() {
    loadingPanl->setActive(true);
    load();
}

void MainMenu::load() {
    world().loadScene(scenes::GamePlay);
}

void MainMenu::back1() {
    lvlSelection->setActive(false);
    mainMenu->setActive(true);
}

void MainMenu::PrivacyPolicy() {
    if (auto url = buildSetting(world(), "privacyPolicy")) world().openUrl(*url);
}

void MainMenu::MoreGames() {
    if (auto url = buildSetting(world(), "developerPage")) world().openUrl(*url);
    frontend::reportScreen(*this, "Android More Games");
}

void MainMenu::RateUs() {
    frontend::showRating(*this);
    frontend::reportScreen(*this, "Android Rate US");
}

// ---- Menu ------------------------------------------------------------------------------

void Menu::start() {
    myAudio = getComponent<engine::AudioSource>();
    CashText->setText(std::to_string(SavedProgress::of(world()).cash()));
}

void Menu::PlayAudio() {
    myAudio->play();
}

void Menu::Play() {
    myAudio->play();
    loading->setActive(true);
    startRoutine(Loading(scenes::LevelSelection));
}

void Menu::MoreGames() {
    myAudio->play();
}

void Menu::RateUs() {
    myAudio->play();
}

void Menu::FreeCash_Fun() {
    SavedProgress progress = SavedProgress::of(world());
    progress.freeCash();
    CashText->setText(std::to_string(progress.cash()));
}

engine::Routine Menu::Loading(std::string levelName) {
    // The wait lets the click sound and the loading panel be seen first.
    return loadWithProgress(world(), std::move(levelName), LoadingText, kMenuLoadingDelay);
}

// ---- LevelLoader ----------------------------------------------------------------------

void LevelLoader::start() {
    // The raw value: clamping a damaged one would switch on a level the
    // player never chose.
    const int32_t selected = SavedProgress::of(world()).storedLevelSelected();
    if (selected < 0 || selected >= static_cast<int32_t>(LevelsArray.size())) {
        world().log().errorf(
            "{}: \"LevelSelected\" is {}, but LevelsArray holds levels 0 to {}; no level is "
            "switched on",
            describe(), selected, static_cast<int>(LevelsArray.size()) - 1);
        return;
    }
    level = LevelsArray[static_cast<std::size_t>(selected)];
    level->setActive(true);
}

}  // namespace game
