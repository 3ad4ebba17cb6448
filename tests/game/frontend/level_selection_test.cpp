// The level-selection screens: which buttons each saved count opens, what a
// chosen level leaves in the save, and how the screens lead on.
#include "game/frontend/level_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend_fixture.h"

namespace {

using engine::LogLevel;
using frontendtest::kFrame;
using frontendtest::Stage;

// Levels are numbered from 0, so the last button is 14.
constexpr int kButtons = 15;

std::string task(int i) {
    return "brief " + std::to_string(i);
}

// The first screen as its scene has it: every button locked, its lock image
// (child 1) showing, the play button hidden.
struct LevelSelectionStage : Stage {
    // Everything is wired before any frame runs, because the screen reads its references and the
    // saved values on its first frame. The raw pointers refer to objects in the stage's world and
    // must not outlive it.
    explicit LevelSelectionStage(int buttonCount = kButtons) {
        screen = object("LevelSelection")->addComponent<game::LevelSelection>();
        engine::Object* levels = object("Levels");
        engine::Object* row = object("Buttons", levels);
        for (int i = 0; i < buttonCount; ++i) {
            buttons.push_back(button("Level" + std::to_string(i), false, row));
            // The number is created before the lock so that the lock becomes the second child,
            // index 1; swapping the two lines would change which child the screen finds there.
            text("Number", std::to_string(i + 1), &buttons.back()->object());
            locks.push_back(image("Lock", 1, &buttons.back()->object()));
        }
        // The briefs always number kButtons, whatever buttonCount is.
        for (int i = 0; i < kButtons; ++i) screen->tasks.push_back(task(i));
        screen->levels = levels;
        screen->description = description = text("Description", "Choose a level");
        screen->CashText = cash = text("Cash", "");
        screen->PlayBtn = play = object("PlayBtn");
        screen->loading = loading = object("Loading");
        screen->LoadingText = loadingText = text("LoadingText", "", loading);
        play->setActive(false);
        loading->setActive(false);
    }
    game::LevelSelection* screen;
    std::vector<engine::Button*> buttons;
    std::vector<engine::Image*> locks;
    engine::Text *description, *cash, *loadingText;
    engine::Object *play, *loading;
};

TEST(LevelSelection, OpensLevelsUpToTheUnlockedOneAndDescribesTheOnlyChoice) {
    struct Case {
        bool saved;
        int32_t unlocked;
        int lastOpen;
        const char* description;
    };
    // UnlockedLevel is the index of the last open level, not a count: 5 opens buttons 0 to 5. With
    // nothing saved it reads as 0, which leaves one choice, so its brief replaces the prompt.
    const Case cases[] = {
        {false, 0, 0, "brief 0"},        // a first start
        {true, 5, 5, "Choose a level"},  // several choices: the prompt stays
        {true, 14, 14, "Choose a level"},
        {true, 20, 14, "Choose a level"},  // past the last button: all open, no failure
    };
    for (const Case& c : cases) {
        LevelSelectionStage s;
        // The saves must be in place before the first frame, when the screen reads them.
        if (c.saved) s.world.prefs().setInt("UnlockedLevel", c.unlocked);
        s.world.prefs().setInt("Cash", 600);
        s.frames(1);
        // The saved number is kept as it is: for 20 the field stays 20, while the buttons stop at
        // 14.
        EXPECT_EQ(s.screen->unlockLevelNum, c.unlocked);
        EXPECT_EQ(s.description->text(), c.description);
        EXPECT_EQ(s.cash->text(), "600");
        for (int i = 0; i < kButtons; ++i) {
            EXPECT_EQ(s.buttons[i]->interactable(), i <= c.lastOpen)
                << c.unlocked << " button " << i;
            // Here a lock is hidden by disabling its image component; the My_LevelSelection test
            // checks the lock's whole object instead.
            EXPECT_EQ(s.locks[i]->enabled(), i > c.lastOpen) << c.unlocked << " lock " << i;
        }
        EXPECT_EQ(s.count(LogLevel::Error), 0);
    }
}

TEST(LevelSelection, AChosenLevelIsSavedDescribedAndPlayedThroughTheLoadingScreen) {
    LevelSelectionStage s;
    s.world.prefs().setInt("UnlockedLevel", 7);
    s.frames(1);
    s.screen->PlayLevel(5);
    EXPECT_EQ(s.world.prefs().getInt("CurentLevel"), 5);
    EXPECT_EQ(s.description->text(), "brief 5");
    EXPECT_TRUE(s.play->activeSelf());

    s.screen->Play_Fun();
    EXPECT_TRUE(s.loading->activeSelf());
    // The text is checked before another frame runs, so Play_Fun itself must show the loading
    // object and write the first percentage.
    EXPECT_EQ(s.loadingText->text(), "0%");  // no wait on this screen
    // "Untitled" is the scene name until a load takes effect. The limit of 20 frames, 5 s of game
    // time, turns a load that never comes into a failed check instead of an endless loop.
    for (int i = 0; i < 20 && s.scene() == "Untitled"; ++i) s.frames(1);
    EXPECT_EQ(s.scene(), "GamePlay");
}

TEST(LevelSelection, BackLoadsTheSpacedMenuSceneAndKeepsTheChoice) {
    LevelSelectionStage s;
    s.frames(1);
    s.screen->PlayLevel(0);
    s.screen->BackButton();
    for (int i = 0; i < 20 && s.scene() == "Untitled"; ++i) s.frames(1);
    // The build holds both "Main Menu" and "MainMenu", so loading the unspaced one would succeed
    // and be caught here by name.
    EXPECT_EQ(s.scene(), "Main Menu");
    EXPECT_EQ(s.world.prefs().getInt("CurentLevel"), 0);
    // Level 0 looks the same as an unset number, so the key itself is checked to show that the
    // choice was written.
    EXPECT_TRUE(s.world.prefs().hasKey("CurentLevel"));
}

// Starts with no saved cash, so the two presses go 0, 300, 600. No frame follows them, so each
// press has to update both the text and the save.
TEST(LevelSelection, FreeCashAddsThreeHundredEachPress) {
    LevelSelectionStage s;
    s.frames(1);
    EXPECT_EQ(s.cash->text(), "0");
    s.screen->FreeCash_Fun();
    s.screen->FreeCash_Fun();
    EXPECT_EQ(s.cash->text(), "600");
    EXPECT_EQ(s.world.prefs().getInt("Cash"), 600);
}

struct MySelectionStage : Stage {
    // Buttons, locks and borders are parallel lists: entry i in each belongs to level i, so they
    // must be filled together and in the same order. A count of 0 leaves all three empty.
    explicit MySelectionStage(int buttonCount) {
        screen = object("Selection")->addComponent<game::My_LevelSelection>();
        for (int i = 0; i < buttonCount; ++i) {
            buttons.push_back(button("Level" + std::to_string(i), false));
            locks.push_back(image("Lock" + std::to_string(i)));
            borders.push_back(object("Border" + std::to_string(i)));
            screen->totalLevels.emplace_back(buttons.back());
            screen->lockImages.emplace_back(locks.back());
            screen->borders.emplace_back(borders.back());
        }
        screen->Next = next = button("Next", false);
        screen->loading = loading = object("Loading");
        loading->setActive(false);
    }
    game::My_LevelSelection* screen;
    std::vector<engine::Button*> buttons;
    std::vector<engine::Image*> locks;
    std::vector<engine::Object*> borders;
    engine::Button* next;
    engine::Object* loading;
};

TEST(My_LevelSelection, OpensLevelsUpToLevelAsFarAsButtonsExist) {
    struct Case {
        int buttons;
        bool saved;
        int32_t level;
        int lastOpen;
    };
    // The last open index is the smaller of the saved level and the button count minus one: level
    // 5 with 3 buttons gives 2, and level 2 with none gives -1, where the loop has nothing to
    // check and just the cursor and the error count matter.
    const Case cases[] = {
        {15, false, 0, 0},  {15, true, 5, 5},
        {15, true, 14, 14}, {15, true, 20, 14},  // more levels than buttons
        {3, true, 5, 2},                         // fewer buttons than the count
        {0, true, 2, -1},
    };
    for (const Case& c : cases) {
        MySelectionStage s(c.buttons);
        if (c.saved) s.world.prefs().setInt("Level", c.level);
        // Starts from a locked cursor, as play might leave it, so the check below proves that the
        // screen releases it.
        s.world.platform().cursorLock = engine::CursorLockMode::Locked;
        s.frames(1);
        for (int i = 0; i < c.buttons; ++i) {
            EXPECT_EQ(s.buttons[i]->interactable(), i <= c.lastOpen) << c.level << " button " << i;
            EXPECT_EQ(s.locks[i]->object().activeSelf(), i > c.lastOpen)
                << c.level << " lock " << i;
        }
        EXPECT_EQ(s.world.platform().cursorLock, engine::CursorLockMode::None);
        EXPECT_EQ(s.count(LogLevel::Error), 0);
    }
}

TEST(My_LevelSelection, PickingALevelHighlightsOnlyItsBorderAndEnablesNext) {
    MySelectionStage s(kButtons);
    s.frames(1);
    // The first pick is there to be replaced: choosing 5 must also switch off the border of 2.
    s.screen->LevelIndex(2);
    s.screen->LevelIndex(5);
    for (int i = 0; i < kButtons; ++i) EXPECT_EQ(s.borders[i]->activeSelf(), i == 5) << i;
    EXPECT_TRUE(s.next->interactable());
    EXPECT_EQ(s.world.prefs().getInt("LevelSelected"), 5);
}

TEST(My_LevelSelection, SelectAndBackLoadTheirScenesEvenWithoutAdsOrAnalytics) {
    struct Case {
        void (game::My_LevelSelection::*op)();
        const char* scene;
        int warnings;  // no ad facade, no reporter
    };
    // Select logs two warnings and must still load its scene, while Back logs none. The count
    // covers the stage's whole log, so a warning from the first frame would fail the check too.
    const Case cases[] = {{&game::My_LevelSelection::Select, "GamePlay", 2},
                          {&game::My_LevelSelection::Back, "MainMenu", 0}};
    for (const Case& c : cases) {
        MySelectionStage s(kButtons);
        s.frames(1);
        (s.screen->*c.op)();
        // Checked before the next frame, in which the scene changes.
        EXPECT_TRUE(s.loading->activeSelf());
        s.frames(1);
        EXPECT_EQ(s.scene(), c.scene);
        EXPECT_EQ(s.count(LogLevel::Warning), c.warnings) << c.scene;
    }
}

TEST(LevelsManagingTrick, APreviewWithItsLockShowingWritesTheLevelButHoldsSelect) {
    for (bool locked : {false, true}) {
        Stage s;
        auto* trick = s.object("Button")->addComponent<game::LevelsManagingTrick>();
        engine::Object* preview = s.object("Preview");
        s.text("About", "the park", preview);
        // The preview's children are made in a fixed order, the text first and the lock marker
        // second. The marker being on is what makes the level count as locked.
        s.object("LockMarker", preview)->setActive(locked);
        engine::Object* other = s.object("OtherPreview");
        trick->currentImg = preview;
        trick->allThings.emplace_back(other);
        trick->selectbtn = s.button("Select", false);
        engine::Text* description = s.text("Description", "");
        trick->Description = description;
        s.frames(1);
        EXPECT_FALSE(preview->activeSelf());
        EXPECT_FALSE(other->activeSelf());

        // The first frame hid this preview, so it is switched on again to show that the click
        // hides the others by itself.
        other->setActive(true);
        trick->OnClickLevelButton(9);
        // The level is saved in both rounds, even when locked; the lock affects just the select
        // button, checked last.
        EXPECT_EQ(s.world.prefs().getInt("LevelSelected"), 9) << locked;
        EXPECT_TRUE(preview->activeSelf());
        EXPECT_FALSE(other->activeSelf());
        EXPECT_EQ(description->text(), "the park");
        EXPECT_EQ(trick->selectbtn->interactable(), !locked);
    }
}

TEST(LevelUnlockSystem, HidesLocksCountedByDinoLevel) {
    struct Case {
        int locks;
        bool saved;
        int32_t dino;
        int hidden;
    };
    // The number of hidden locks is DinoLevel held between 0 and the lock count: 2 hides locks 0
    // and 1, 10 hides all 5, and -3 hides none.
    const Case cases[] = {{5, false, 0, 0}, {5, true, 2, 2}, {5, true, 10, 5}, {5, true, -3, 0}};
    for (const Case& c : cases) {
        Stage s;
        if (c.saved) s.world.prefs().setInt("DinoLevel", c.dino);
        auto* system = s.object("Locks")->addComponent<game::LevelUnlockSystem>();
        std::vector<engine::Object*> locks;
        for (int i = 0; i < c.locks; ++i) {
            locks.push_back(s.object("Lock" + std::to_string(i)));
            system->Locks.emplace_back(locks.back());
        }
        s.frames(1);
        for (int i = 0; i < c.locks; ++i)
            EXPECT_EQ(locks[i]->activeSelf(), i >= c.hidden) << c.dino << " " << i;
    }
}

// Each frame is 0.25 s of real time, and of game time too unless the scale is 0. Pausing once
// during a wait and once during a reveal shows which clock each follows.
TEST(Button_Container, WaitsFollowTheGameClockWhileTheRevealsRunInRealTime) {
    Stage s;
    auto* container = s.object("Container")->addComponent<game::Button_Container>();
    container->ballon = s.image("Ballon", 0);
    container->panelpharse = s.image("Phrase", 0);
    s.frames(1);  // first frame: the routine starts
    s.frames(4);  // 1 s of the 1.5 s wait
    s.world.setTimeScale(0);
    // These are 2 s of real time, enough to finish the wait if it ignored the pause.
    s.frames(8);  // paused: the wait holds
    EXPECT_FLOAT_EQ(container->ballon->fillAmount(), 0);
    s.world.setTimeScale(1);
    // Two frames add the missing 0.5 s to the 1 s already waited.
    s.frames(2);  // the wait ends and the first reveal starts
    s.world.setTimeScale(0);
    s.frames(4);  // a real second: the first reveal completes, the 0.5 s gap holds
    EXPECT_FLOAT_EQ(container->ballon->fillAmount(), 1);
    EXPECT_FLOAT_EQ(container->panelpharse->fillAmount(), 0);
    s.world.setTimeScale(1);
    // Two frames cover the 0.5 s gap, and four more the 1 s of the second reveal.
    s.frames(2 + 4);
    EXPECT_FLOAT_EQ(container->panelpharse->fillAmount(), 1);
}

}  // namespace
