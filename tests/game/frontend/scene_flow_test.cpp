// The way from the splash to the gameplay scene: splash timing, the menus'
// first frame and buttons, the loading screen's percentage and the level
// loader of the second progression.
#include "game/frontend/scene_flow.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/analytics/analytics.h"
#include "engine/audio/audio.h"
#include "frontend_fixture.h"
#include "game/services/analytics_reporter.h"

namespace {

using engine::CursorLockMode;
using engine::LogLevel;
using frontendtest::kFrame;
using frontendtest::Stage;

// The expected figures follow progress / 0.9, limited to the range 0 to 1 and rounded to a whole
// percent. For 0.45 that is 0.5, shown as 50%; for 0.6 it is 0.667, shown as 67%; for 0.95 it
// would be above 1 and stays at 100%.
TEST(LoadProgressText, ReachesAHundredPercentWhenTheEngineStopsAtNinetyPercent) {
    struct Case {
        float progress;
        const char* shown;
    };
    // The edges sit beside the plain values: 0.0045 / 0.9 is exactly half a percent and must
    // become 1%, while a negative number and a NaN must both come out as 0% and not as a garbled
    // number.
    const Case cases[] = {
        {0.0f, "0%"},   {0.45f, "50%"},
        {0.9f, "100%"}, {0.95f, "100%"},
        {1.0f, "100%"}, {0.3f, "33%"},
        {0.6f, "67%"},  {0.0045f, "1%"},  // halves round up
        {-0.2f, "0%"},  {std::numeric_limits<float>::quiet_NaN(), "0%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game::loadProgressText(c.progress), c.shown) << c.progress;
}

// The fill of the logo and the change of scene are two separate timings, so the test looks once
// between them, when the logo is full and the scene must still be the old one.
TEST(Splash, LoadsTheMenuSixSecondsAfterItsFirstFrameNotWhenTheLogoIsFull) {
    Stage s;
    engine::Image* logo = s.image("Logo", 0);
    s.object("Splash")->addComponent<game::Splash>()->logo = logo;
    s.frames(1);
    // The six seconds count from the splash's first frame, so the reference time is taken after
    // that frame has run and not when the stage is built.
    const double first = s.world.time().gameTime;

    s.runUntil(first, 2.5);
    EXPECT_FLOAT_EQ(logo->fillAmount(), 1);
    EXPECT_EQ(s.scene(), "Untitled");
    // One frame short of the limit nothing may have loaded yet. Together with the check at exactly
    // 6 s this pins the load to a single frame.
    s.runUntil(first, 6 - kFrame);
    EXPECT_EQ(s.scene(), "Untitled");
    s.runUntil(first, 6);
    EXPECT_EQ(s.scene(), "MainMenu");
}

// A main menu with its panels, logo and play button wired up. Each object is stored both in the
// menu's field and in the stage's own member, so a test can look at what the menu did to it.
struct MainMenuStage : Stage {
    MainMenuStage() {
        menu = object("Menu")->addComponent<game::MainMenu>();
        menu->mainMenu = mainPanel = object("MainPanel");
        menu->lvlSelection = levelPanel = object("LevelPanel");
        menu->loadingPanl = loadingPanel = object("Loading");
        menu->logo = logo = image("Logo", 0);
        menu->play = play = button("Play", true);
        playImage = play->object().addComponent<engine::Image>();
        // The play image starts at 0.2 and the logo at 0, so a test can tell that two fills with
        // different starting points still finish at the same time.
        playImage->setFillAmount(0.2f);
        // Both panels start hidden. The first frame has to show the main panel, and a button has
        // to show the loading panel; if they were already visible, those checks would prove
        // nothing.
        mainPanel->setActive(false);
        loadingPanel->setActive(false);
    }
    game::MainMenu* menu;
    engine::Object *mainPanel, *levelPanel, *loadingPanel;
    engine::Image *logo, *playImage;
    engine::Button* play;
};

TEST(MainMenu, FirstFrameUndoesWhatTheGameLeftBehind) {
    struct Case {
        float timeScale;
        CursorLockMode cursorBefore, cursorAfter;
    };
    const Case cases[] = {
        {0, CursorLockMode::Locked, CursorLockMode::None},
        {0.001f, CursorLockMode::Confined,
         CursorLockMode::Confined},  // only a locked cursor is freed
        {1, CursorLockMode::None, CursorLockMode::None},
    };
    // A new stage for each case, because time scale, cursor and sleep setting live in the world
    // and the first frame of a menu changes them.
    for (const Case& c : cases) {
        MainMenuStage s;
        // The leftovers of a game must be in place before the first frame, since that is the frame
        // expected to undo them.
        s.world.setTimeScale(c.timeScale);
        s.world.platform().cursorLock = c.cursorBefore;
        s.world.platform().sleepTimeout = 30;
        s.frames(1);
        // With a scale of 0 game time would stand still, so the fills checked below depend on this
        // reset as well.
        EXPECT_EQ(s.world.timeScale(), 1) << c.timeScale;
        EXPECT_EQ(s.world.platform().sleepTimeout, engine::Platform::kNeverSleep);
        EXPECT_EQ(s.world.platform().cursorLock, c.cursorAfter) << c.timeScale;
        EXPECT_TRUE(s.mainPanel->activeSelf());
        // Both fills run on the restored clock and end together after 2 s.
        s.runUntil(s.world.time().gameTime, 2);
        EXPECT_FLOAT_EQ(s.logo->fillAmount(), 1);
        EXPECT_FLOAT_EQ(s.playImage->fillAmount(), 1);
    }
}

// Each button is checked twice: right after the call, when only the loading panel may have
// changed, and one frame later, when the new scene must be there.
TEST(MainMenu, ButtonsLoadTheirScenesAtTheEndOfTheFrame) {
    struct Case {
        void (game::MainMenu::*op)();
        const char* scene;
        bool loadingShown;
    };
    const Case cases[] = {
        {&game::MainMenu::Onplay, "Level Selection", false},
        {&game::MainMenu::SelectLevel, "GamePlay", true},  // no wait behind the panel
    };
    for (const Case& c : cases) {
        MainMenuStage s;
        s.frames(1);
        (s.menu->*c.op)();
        EXPECT_EQ(s.loadingPanel->activeSelf(), c.loadingShown) << c.scene;
        // A press only asks for the scene. The old one stays current until a frame has run, so
        // code after the call in the same frame still works in the old scene.
        EXPECT_EQ(s.scene(), "Untitled");
        s.frames(1);
        EXPECT_EQ(s.scene(), c.scene);
    }
}

TEST(MainMenu, Back1SwapsTheLevelPanelForTheMainPanel) {
    MainMenuStage s;
    s.frames(1);
    // The first frame has switched the main panel on. Without hiding it again, the last check
    // would pass even if back1 never touched it.
    s.mainPanel->setActive(false);
    s.menu->back1();
    EXPECT_FALSE(s.levelPanel->activeSelf());
    EXPECT_TRUE(s.mainPanel->activeSelf());
}

TEST(MainMenu, StoreButtonsOpenTheBuildsAddressesAndReport) {
    MainMenuStage s;
    // The reporter has to be in the world and have had its first frame before a button is pressed,
    // so that the events have somewhere to go.
    s.object("Analytics")->addComponent<game::AnalyticsReporter>();
    s.frames(1);
    s.menu->PrivacyPolicy();
    s.menu->MoreGames();
    // The whole list is compared, so the order of the presses counts and an address opened twice
    // would fail the test too.
    EXPECT_EQ(s.world.platform().openedUrls,
              (std::vector<std::string>{"https://example.test/privacy",
                                        "https://example.test/developer"}));
    EXPECT_TRUE(s.world.service<engine::AnalyticsLog>().wasSent("Android_More_Games"));
    // No ad facade in this world: the store page is skipped, the report still goes.
    s.menu->RateUs();
    // Still the two addresses from before: RateUs has added none.
    EXPECT_EQ(s.world.platform().openedUrls.size(), 2u);
    EXPECT_TRUE(s.world.service<engine::AnalyticsLog>().wasSent("Android_Rate_US"));
    // The count covers the whole test, so one warning in total is allowed, and the skipped store
    // page must not be logged as an error.
    EXPECT_EQ(s.count(LogLevel::Warning), 1);
    EXPECT_EQ(s.count(LogLevel::Error), 0);
}

TEST(MainMenu, AMissingAddressOpensNothingAndSaysWhichKey) {
    MainMenuStage s;
    // The changes go into a copy of the build, which then replaces the world's own, so the build
    // the stage came with keeps its settings.
    auto build = std::make_shared<engine::Build>(*s.world.build());
    // Replacing the whole table sets up both failures at once: privacyPolicy is there but holds a
    // number instead of text, and developerPage is absent.
    build->settings = {{"privacyPolicy", 7}};
    s.world.setBuild(build);
    s.frames(1);
    s.menu->PrivacyPolicy();
    s.menu->MoreGames();  // no reporter either: two more warnings, no failure
    EXPECT_TRUE(s.world.platform().openedUrls.empty());
    // This has to be an ASSERT, because the checks below read the log by index and would run past
    // its end if fewer messages had been written.
    ASSERT_EQ(s.count(LogLevel::Warning), 3);
    EXPECT_NE(s.log[0].text.find("privacyPolicy"), std::string::npos) << s.log[0].text;
    // The message must carry the unusable value as well as the key, so that whoever edits the
    // settings can find the entry.
    EXPECT_NE(s.log[0].text.find("7"), std::string::npos) << s.log[0].text;
    EXPECT_NE(s.log[1].text.find("developerPage"), std::string::npos) << s.log[1].text;
}

// The cash menu with its audio source on the same object. No field of the menu is given the source
// here; the stage keeps a pointer to it so that tests can tell whether a press made a sound.
struct MenuStage : Stage {
    MenuStage() {
        engine::Object* self = object("Menu");
        audio = self->addComponent<engine::AudioSource>();
        menu = self->addComponent<game::Menu>();
        menu->loading = loading = object("Loading");
        // The text starts empty, which lets a test tell the wait before loading (still empty) from
        // the start of loading ("0%").
        menu->LoadingText = loadingText = text("LoadingText", "", loading);
        // Placeholder text that the first frame must overwrite with the balance.
        menu->CashText = cash = text("CashText", "scene text");
        loading->setActive(false);
    }
    game::Menu* menu;
    engine::AudioSource* audio;
    engine::Object* loading;
    engine::Text *loadingText, *cash;
};

// The balance is followed in two places, on screen and in the preferences, since a press that
// changed only the text would lose the money at the next start.
TEST(Menu, ShowsTheBalanceAndEveryFreeCashPressAddsThreeHundred) {
    struct Case {
        bool saved;
        int32_t cash;
        std::vector<std::string> shown;  // on the first frame, then after each press
    };
    const Case cases[] = {
        {false, 0, {"0", "300", "600", "900"}},  // a first start: no key, no seeding
        {true, 1250, {"1250", "1550", "1850"}},
    };
    for (const Case& c : cases) {
        MenuStage s;
        // Saved before the first frame, which is when the menu reads the balance. The other case
        // leaves the key out and must show 0.
        if (c.saved) s.world.prefs().setInt("Cash", c.cash);
        s.frames(1);
        EXPECT_EQ(s.cash->text(), c.shown[0]);
        // Entry 0 belongs to the first frame, so presses begin at entry 1. From 1250 the first
        // press gives 1550 and the second 1850.
        for (std::size_t i = 1; i < c.shown.size(); ++i) {
            s.menu->FreeCash_Fun();
            EXPECT_EQ(s.cash->text(), c.shown[i]);
            EXPECT_EQ(std::to_string(s.world.prefs().getInt("Cash")), c.shown[i]);
        }
        EXPECT_FALSE(s.audio->isPlaying());  // free cash is silent
    }
}

TEST(Menu, PlayClicksShowsTheLoadingScreenAndLoadsAfterItsWait) {
    MenuStage s;
    s.frames(1);
    const double pressed = s.world.time().gameTime;
    s.menu->Play();
    EXPECT_TRUE(s.audio->isPlaying());
    EXPECT_TRUE(s.loading->activeSelf());
    // One frame before the wait of 1.5 s is over.
    s.runUntil(pressed, 1.5 - kFrame);
    EXPECT_EQ(s.loadingText->text(), "");  // nothing loads during the wait
    s.runUntil(pressed, 1.5);
    EXPECT_EQ(s.loadingText->text(), "0%");
    std::vector<std::string> shown;
    // Bounded by frames as well: the loading screen may stop game time.
    for (int n = 0; s.scene() == "Untitled" && s.world.time().gameTime < pressed + 5 &&
                    n < static_cast<int>(5 / kFrame) + 2;
         ++n) {
        s.frames(1);
        // The scene is asked again after the frame, because that frame may have been the one that
        // switched; the text counts only while the old scene is current.
        if (s.scene() == "Untitled") shown.push_back(s.loadingText->text());
    }
    EXPECT_EQ(s.scene(), "LevelSelection");
    // At least one frame must have passed on the loading screen after the wait, so the switch may
    // not come on the very next frame.
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(s.count(LogLevel::Error), 0);
}

TEST(Menu, StoreButtonsOnlyClick) {
    for (void (game::Menu::*op)() :
         {&game::Menu::MoreGames, &game::Menu::RateUs, &game::Menu::PlayAudio}) {
        MenuStage s;
        s.frames(1);
        (s.menu->*op)();
        EXPECT_TRUE(s.audio->isPlaying());
        EXPECT_TRUE(s.world.platform().openedUrls.empty());
        // A requested scene would appear after one frame, so running one proves that none was
        // requested.
        s.frames(1);
        EXPECT_EQ(s.scene(), "Untitled");
    }
}

// The cases walk the borders of the array: with 15 levels index 14 is the last valid one, 15 and
// -1 fall just outside, a saved 7 is too high for 5 levels, and an empty array has no place even
// for the default 0.
TEST(LevelLoader, SwitchesOnOnlyTheSelectedLevelAndNothingForAnIndexOutsideItsArray) {
    struct Case {
        int levels;
        bool saved;
        int32_t selected;
        int expectOn;  // -1: none, with an error logged
    };
    const Case cases[] = {
        {15, false, 0, 0},  {15, true, 0, 0},   {15, true, 7, 7}, {15, true, 14, 14},
        {15, true, 15, -1}, {15, true, -1, -1}, {5, true, 7, -1}, {0, false, 0, -1},
    };
    for (const Case& c : cases) {
        Stage s;
        if (c.saved) s.world.prefs().setInt("LevelSelected", c.selected);
        auto* loader = s.object("LevelLoader")->addComponent<game::LevelLoader>();
        std::vector<engine::Object*> nodes;
        for (int i = 0; i < c.levels; ++i) {
            nodes.push_back(s.object("Level" + std::to_string(i)));
            // Every level starts switched off, so one that is on afterwards was switched on by the
            // loader.
            nodes.back()->setActive(false);
            loader->LevelsArray.emplace_back(nodes.back());
        }
        s.frames(2);
        // An expected index of -1 equals no position, so in those cases the loop demands that
        // every level stays off.
        for (int i = 0; i < c.levels; ++i)
            EXPECT_EQ(nodes[i]->activeSelf(), i == c.expectOn) << c.selected;
        // The sign is tested first so that the list of nodes is never read at -1. Without a valid
        // level the loader's reference has to stay null.
        EXPECT_EQ(loader->level.get(), c.expectOn < 0 ? nullptr : nodes[c.expectOn]) << c.selected;
        EXPECT_EQ(s.count(LogLevel::Error), c.expectOn < 0 ? 1 : 0) << c.selected;
    }
}

}  // namespace
