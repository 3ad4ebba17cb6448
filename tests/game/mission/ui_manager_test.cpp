// The story day's in-level menu: what each button writes to the save, which
// scene it loads, and the ad request and analytics report that go with it.
#include "game/mission/ui_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../services/services_fixture.h"
#include "engine/analytics/analytics.h"
#include "engine/content/build.h"
#include "engine/save/pref_store.h"
#include "game/services/analytics_reporter.h"

namespace {

using servicestest::kFrame;

// The ad objects and the reporter kept alive from start-up, as the story
// build has them, and a loaded "GamePlay" scene holding the menu. An
// interstitial is always ready, so every ad request shows up as one line.
struct MenuStage : servicestest::AdsStage {
    // The ad objects are kept alive before "GamePlay" is loaded, because that load removes
    // everything not marked so. Without services they go with the start-up scene, and the menu has
    // to manage without them.
    explicit MenuStage(bool withServices = true) {
        // The process id keeps test processes running side by side out of each other's folders.
        // Stages within one process share the path, so they have to exist one after another.
        root = std::filesystem::path(::testing::TempDir()) /
               ("ui_manager_scenes_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before a scene is loaded from it. Both scenes use it, as only the name of the
        // loaded scene matters.
        std::ofstream(root / "empty.json") << R"({"objects": []})";
        auto build = std::make_shared<engine::Build>();
        build->name = "ui-manager";
        build->contentRoot = root;
        build->scenes = {{"GamePlay", "empty.json"}, {"MainMenu", "empty.json"}};
        world.setBuild(build);
        ads->addComponent<game::AnalyticsReporter>();
        if (withServices) world.keepAlive(ads);
        // Loaded before the trace sink is added, so this load does not appear in scenesLoaded.
        EXPECT_TRUE(world.loadSceneNow("GamePlay"));
        world.trace().addSink([this](const engine::TraceEvent& e) {
            if (e.event == "pref") prefWrites.push_back(e.fields["key"].get<std::string>());
            if (e.event == "scene") scenesLoaded.push_back(e.fields["name"].get<std::string>());
            // What the ad SDK had been asked when each report went out.
            if (e.event == "analytics" && e.fields["sdk"] == "events")
                adsBeforeReport.push_back(adRequests());
        });
        // Created after the load, so the menu and its panels belong to "GamePlay" and go when a
        // button's scene replaces it.
        engine::Object* canvas = world.createObject("Canvas");
        pausePanel = world.createObject("PausePanel", canvas);
        loading = world.createObject("Loading", canvas);
        pausePanel->setActive(false);
        loading->setActive(false);
        menu = canvas->addComponent<game::UIManager>();
        menu->pausePanel = pausePanel;
        menu->Loading = loading;
        sdk->interstitialReady = true;
        // The menu's first frame passes here, so a test presses its buttons on a menu that is
        // already running.
        world.step(kFrame);
        clear();
    }
    // Uses the form of remove_all that reports through an error code, because an exception leaving
    // a destructor would end the program. The members are still alive at this point, so root can
    // be read.
    ~MenuStage() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // The trace sink holds this stage's address, and a copy would also delete the same folder a
    // second time.
    MenuStage(const MenuStage&) = delete;
    MenuStage& operator=(const MenuStage&) = delete;
    int adRequests() const { return static_cast<int>(sdk->callsOf("showInterstitial I").size()); }
    // Takes only what went to the "events" receiver, the same filter as the trace sink uses, so
    // reports() and adsBeforeReport line up entry by entry.
    std::vector<std::string> reports() {
        std::vector<std::string> out;
        for (const auto& r : world.service<engine::AnalyticsLog>().sent())
            if (r.sdk == "events") out.push_back(r.name);
        return out;
    }
    // Keeps the ad ready for the next request.
    void press(void (game::UIManager::*button)()) {
        (menu->*button)();
        sdk->interstitialReady = true;
    }

    std::filesystem::path root;
    // Valid until a step carries out a scene change; read the menu and its panels before that
    // step.
    game::UIManager* menu;
    engine::Object *pausePanel, *loading;
    std::vector<std::string> prefWrites, scenesLoaded;
    std::vector<int> adsBeforeReport;
};

struct ButtonCase {
    const char* name;
    void (game::UIManager::*button)();
    std::optional<int> levelSelected, level;  // as saved before; nothing: absent
    float timeScale;                          // right after the press
    bool pausePanelShown;                     // it was up before the press
    bool loadingShown;
    std::vector<std::string> writes;  // keys written, in order
    int levelSelectedAfter, levelAfter;
    const char* sceneLoaded;  // nullptr: the scene stays
    int ads;
    std::vector<std::string> reports;
};

// Levels are stored from 0 and reported from 1: restarting with LevelSelected 2 sends
// "Android_Restart_level_3". Next raises LevelSelected by one and writes "Level" only if that
// opens something new: from 2 with Level 2 both become 3, but with Level 10 only LevelSelected is
// written. An absent key counts as 0, so a fresh save goes to 1. At 14 there is no next level, so
// neither key is written and the same scene loads again.
const ButtonCase kButtons[] = {
    {.name = "pause",
     .button = &game::UIManager::onClickPauseBtn,
     .levelSelected = 4,
     .level = 4,
     .timeScale = 0,
     .pausePanelShown = true,
     .loadingShown = false,
     .writes = {},
     .levelSelectedAfter = 4,
     .levelAfter = 4,
     .sceneLoaded = nullptr,
     .ads = 1,
     .reports = {"Pause"}},
    {.name = "resume",
     .button = &game::UIManager::OnClIckResume,
     .levelSelected = 4,
     .level = 4,
     .timeScale = 1,
     .pausePanelShown = false,
     .loadingShown = false,
     .writes = {},
     .levelSelectedAfter = 4,
     .levelAfter = 4,
     .sceneLoaded = nullptr,
     .ads = 0,
     .reports = {}},
    {.name = "next opens the next level",
     .button = &game::UIManager::onClickNext,
     .levelSelected = 2,
     .level = 2,
     .timeScale = 1,
     .pausePanelShown = true,
     .loadingShown = true,
     .writes = {"LevelSelected", "Level"},
     .levelSelectedAfter = 3,
     .levelAfter = 3,
     .sceneLoaded = "GamePlay",
     .ads = 1,
     .reports = {"Next"}},
    {.name = "next on a replayed level",
     .button = &game::UIManager::onClickNext,
     .levelSelected = 2,
     .level = 10,
     .timeScale = 1,
     .pausePanelShown = true,
     .loadingShown = true,
     .writes = {"LevelSelected"},
     .levelSelectedAfter = 3,
     .levelAfter = 10,
     .sceneLoaded = "GamePlay",
     .ads = 1,
     .reports = {"Next"}},
    {.name = "next on a fresh save",
     .button = &game::UIManager::onClickNext,
     .levelSelected = std::nullopt,
     .level = std::nullopt,
     .timeScale = 1,
     .pausePanelShown = true,
     .loadingShown = true,
     .writes = {"LevelSelected", "Level"},
     .levelSelectedAfter = 1,
     .levelAfter = 1,
     .sceneLoaded = "GamePlay",
     .ads = 1,
     .reports = {"Next"}},
    {.name = "next past the last level",
     .button = &game::UIManager::onClickNext,
     .levelSelected = 14,
     .level = 14,
     .timeScale = 1,
     .pausePanelShown = true,
     .loadingShown = true,
     .writes = {},
     .levelSelectedAfter = 14,
     .levelAfter = 14,
     .sceneLoaded = "GamePlay",
     .ads = 1,
     .reports = {"Next"}},
    {.name = "restart",
     .button = &game::UIManager::onClickRestart,
     .levelSelected = 2,
     .level = 5,
     .timeScale = 1,
     .pausePanelShown = true,
     .loadingShown = true,
     .writes = {},
     .levelSelectedAfter = 2,
     .levelAfter = 5,
     .sceneLoaded = "GamePlay",
     .ads = 1,
     .reports = {"Android_Restart_level_3"}},
    {.name = "restart the last level",
     .button = &game::UIManager::onClickRestart,
     .levelSelected = 14,
     .level = 14,
     .timeScale = 1,
     .pausePanelShown = true,
     .loadingShown = true,
     .writes = {},
     .levelSelectedAfter = 14,
     .levelAfter = 14,
     .sceneLoaded = "GamePlay",
     .ads = 1,
     .reports = {"Android_Restart_level_15"}},
    {.name = "home",
     .button = &game::UIManager::onClickHome,
     .levelSelected = 2,
     .level = 5,
     .timeScale = 1,
     .pausePanelShown = true,
     .loadingShown = true,
     .writes = {},
     .levelSelectedAfter = 2,
     .levelAfter = 5,
     .sceneLoaded = "MainMenu",
     .ads = 1,
     .reports = {}},
};

TEST(UIManager, EachButtonsWritesSceneAdAndReport) {
    for (const ButtonCase& c : kButtons) {
        MenuStage s;
        // These writes pass through the trace sink as well, which is why prefWrites is emptied
        // before the press.
        if (c.levelSelected) s.world.prefs().setInt("LevelSelected", *c.levelSelected);
        if (c.level) s.world.prefs().setInt("Level", *c.level);
        // Pressed from a paused game, with its panel up.
        s.pausePanel->setActive(true);
        // A half is neither of the two expected results, so a button that leaves the time scale
        // alone fails in both directions: pause must bring it to 0, the others to 1.
        s.world.setTimeScale(0.5f);
        s.prefWrites.clear();
        s.press(c.button);
        EXPECT_EQ(s.world.timeScale(), c.timeScale) << c.name;
        EXPECT_EQ(s.pausePanel->activeSelf(), c.pausePanelShown) << c.name;
        EXPECT_EQ(s.loading->activeSelf(), c.loadingShown) << c.name;
        EXPECT_EQ(s.prefWrites, c.writes) << c.name;
        EXPECT_EQ(s.world.prefs().getInt("LevelSelected"), c.levelSelectedAfter) << c.name;
        EXPECT_EQ(s.world.prefs().getInt("Level"), c.levelAfter) << c.name;
        EXPECT_EQ(s.adRequests(), c.ads) << c.name;
        EXPECT_EQ(s.reports(), c.reports) << c.name;
        // Each report goes after the button's ad request.
        EXPECT_EQ(s.adsBeforeReport, std::vector<int>(c.reports.size(), c.ads)) << c.name;
        EXPECT_TRUE(s.scenesLoaded.empty())
            << c.name << ": the switch waits for the end of the frame";
        // The press only asks for the scene; this step carries the change out. The panel checks
        // come before it because the old scene's objects do not outlast it.
        s.world.step(kFrame);
        if (c.sceneLoaded)
            EXPECT_EQ(s.scenesLoaded, std::vector<std::string>{c.sceneLoaded}) << c.name;
        else
            EXPECT_TRUE(s.scenesLoaded.empty()) << c.name;
    }
}

TEST(UIManager, PauseAndResumeLeaveTheSoundAlone) {
    MenuStage s;
    // A volume between silent and full, so that muting on pause or going back to full on resume
    // would both show.
    s.world.setMasterVolume(0.7f);
    s.press(&game::UIManager::onClickPauseBtn);
    EXPECT_EQ(s.world.masterVolume(), 0.7f);
    s.press(&game::UIManager::OnClIckResume);
    EXPECT_EQ(s.world.masterVolume(), 0.7f);
    EXPECT_FALSE(s.pausePanel->activeSelf());
}

TEST(UIManager, NextPastTheLastLevelDrawsFromTheRunsSeed) {
    // The draw is not applied, but it uses the run's numbers: two runs with
    // one seed stay in step afterwards.
    std::vector<uint64_t> after;
    for (int run = 0; run < 2; ++run) {
        MenuStage s;
        s.world.prefs().setInt("LevelSelected", 14);
        // Seeded after the stage is set up, so numbers drawn during start-up cannot shift the
        // sequence. The next draw after the seed is the button's own.
        s.world.seed(99);
        s.press(&game::UIManager::onClickNext);
        // Takes the next number after the press. It equals the other run's only if both presses
        // used up the same amount of the sequence.
        after.push_back(s.world.random()());
        EXPECT_EQ(s.world.prefs().getInt("LevelSelected"), 14);
    }
    EXPECT_EQ(after[0], after[1]);
    // With the same seed but no button pressed, this gives the first number of the sequence. A
    // press that drew nothing would have left that same number for the comparison.
    engine::World fresh;
    fresh.seed(99);
    EXPECT_NE(after[0], fresh.random()()) << "the draw took a number from the run's sequence";
}

TEST(UIManager, WithoutAdsOrAnalyticsTheButtonsStillDoTheirWork) {
    MenuStage s(/*withServices=*/false);  // the ad objects went with the start-up scene
    s.world.prefs().setInt("LevelSelected", 5);
    // Drops what the set-up logged, so the count below covers the press and the frame after it.
    s.log.clear();
    // The missing services must not cut the press short: the save, the loading panel and the scene
    // change are all still expected.
    s.menu->onClickNext();
    EXPECT_EQ(s.world.prefs().getInt("LevelSelected"), 6);
    EXPECT_TRUE(s.loading->activeSelf());
    s.world.step(kFrame);
    EXPECT_EQ(s.scenesLoaded, std::vector<std::string>{"GamePlay"});
    int warnings = 0;
    // The comparison adds 1 for a warning and 0 for any other level.
    for (const auto& l : s.log) warnings += l.level == engine::LogLevel::Warning;
    EXPECT_EQ(warnings, 2) << "one for the ad, one for the report";
}

TEST(UIManager, FreesALockedCursorOnly) {
    struct Case {
        engine::CursorLockMode before, after;
    };
    const Case cases[] = {
        {.before = engine::CursorLockMode::Locked, .after = engine::CursorLockMode::None},
        {.before = engine::CursorLockMode::Confined, .after = engine::CursorLockMode::Confined},
    };
    for (const Case& c : cases) {
        MenuStage s;
        // A second menu beside the stage's own, which has already had its first frame. The cursor
        // mode is set before the new one gets its first frame in the step below.
        auto* second = s.world.createObject("Menu2")->addComponent<game::UIManager>();
        s.world.platform().cursorLock = c.before;
        s.world.step(kFrame);
        // Shows that the second menu really was live during the step, so the cursor result holds
        // with two menus in the scene.
        ASSERT_TRUE(second->isActiveAndEnabled());
        EXPECT_EQ(s.world.platform().cursorLock, c.after);
    }
}

}  // namespace
