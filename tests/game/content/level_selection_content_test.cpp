// The level-selection scenes as shipped: every level's button, preview and
// lists are wired to that level. A scene edited by hand can load cleanly and
// still be wrong in ways only one level shows: an instance copied without
// changing its index, a new panel missing from one preview's list, a preview
// listing its own panel (which would hide the panel it has just shown).
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "content_scripts.h"
#include "engine/content/build.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/save/pref_store.h"
#include "engine/ui/bindings.h"
#include "engine/ui/ui.h"
#include "game/frontend/level_selection.h"

namespace {

using namespace contentscripts;
using engine::Object;

constexpr int kLevels = 15;

class LevelSelectionContent : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerTypes(); }

    // The scene as a player meets it: loaded, not yet started, so that no
    // first-frame hook has switched anything yet.
    void load(const std::string& build, const std::string& scene) {
        loadInto(world_, build, scene);
    }
    static void loadInto(engine::World& world, const std::string& build, const std::string& scene) {
        world.setPrefs(engine::PrefStore::open(":memory:"));
        world.setBuild(std::make_shared<engine::Build>(engine::loadBuild(kContent, build)));
        ASSERT_TRUE(world.loadSceneNow(scene));
        ASSERT_TRUE(world.contentErrors().empty()) << world.contentErrors().front();
    }

    // A missing part fails the test with its path instead of crashing it.
    Object& at(const std::string& path) { return at(world_, path); }
    static Object& at(const engine::World& world, const std::string& path) {
        Object* o = world.findPath(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    static Object& part(const Object& parent, const std::string& name) {
        Object* o = parent.find(name);
        if (!o) throw std::runtime_error(parent.path() + " has no " + name);
        return *o;
    }
    template <class C>
    static C& component(const Object& o) {
        C* c = o.getComponent<C>();
        if (!c) throw std::runtime_error(o.path() + " lacks a component the screen needs");
        return *c;
    }

    // The one call a button makes: its target, operation and level index.
    static void expectCall(Object& button, const Object& target, const std::string& op, int index) {
        auto* b = button.getComponent<engine::Button>();
        ASSERT_NE(b, nullptr) << button.path();
        const auto& calls = b->onClick().bindings();
        ASSERT_EQ(calls.size(), 1u) << button.path();
        EXPECT_EQ(calls[0].target.get(), &target) << button.path();
        ASSERT_NE(calls[0].op, nullptr) << button.path();
        EXPECT_EQ(calls[0].op->name, op) << button.path();
        EXPECT_EQ(calls[0].arg.asInt(), index) << button.path();
    }

    engine::World world_;
};

TEST_F(LevelSelectionContent, StoryLevelButtonsAndListsFollowTheLevelOrder) {
    load("story", "Level Selection");
    Object& screenObject = at("/LevelSelection");
    auto* screen = screenObject.getComponent<game::My_LevelSelection>();
    ASSERT_NE(screen, nullptr);
    Object& grid = at("/Canvas/Levels/Grid");
    ASSERT_EQ(grid.childCount(), kLevels);
    ASSERT_EQ(screen->totalLevels.size(), std::size_t(kLevels));
    ASSERT_EQ(screen->lockImages.size(), std::size_t(kLevels));
    ASSERT_EQ(screen->borders.size(), std::size_t(kLevels));
    for (int i = 0; i < kLevels; ++i) {
        Object& button = *grid.child(i);
        SCOPED_TRACE(button.path());
        EXPECT_EQ(button.name(), "Level" + std::to_string(i));
        expectCall(button, screenObject, "LevelIndex", i);
        EXPECT_EQ(component<engine::Text>(part(button, "Number")).text(), std::to_string(i + 1));
        EXPECT_EQ(screen->totalLevels[i].get(), &component<engine::Button>(button));
        EXPECT_EQ(screen->lockImages[i].get(), &component<engine::Image>(part(button, "Lock")));
        EXPECT_EQ(screen->borders[i].get(), &part(button, "Border"));
    }
}

TEST_F(LevelSelectionContent, EveryStoryPreviewShowsItsOwnPanelAndHidesEveryOther) {
    load("story", "Level Selection");
    Object& buttons = at("/Canvas/Preview/Buttons");
    Object& panels = at("/Canvas/Preview/Panels");
    ASSERT_EQ(buttons.childCount(), kLevels);
    ASSERT_EQ(panels.childCount(), kLevels);
    // The preview's lock markers are opened by the grid's own screen.
    auto* screen = at("/LevelSelection").getComponent<game::My_LevelSelection>();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->previewLocks.size(), std::size_t(kLevels));
    for (int i = 0; i < kLevels; ++i) {
        Object& button = *buttons.child(i);
        SCOPED_TRACE(button.path());
        auto* preview = button.getComponent<game::LevelsManagingTrick>();
        ASSERT_NE(preview, nullptr);
        expectCall(button, button, "OnClickLevelButton", i);
        EXPECT_EQ(preview->currentImg.get(), panels.child(i));
        std::multiset<std::string> hidden;
        for (const auto& other : preview->allThings)
            hidden.insert(other ? other->path() : "(none)");
        std::multiset<std::string> others;
        for (int k = 0; k < kLevels; ++k)
            if (k != i) others.insert(panels.child(k)->path());
        EXPECT_EQ(hidden, others) << "every other panel once, never its own";
        EXPECT_EQ(screen->previewLocks[i].get(), &part(*panels.child(i), "LockMark"));
    }
}

// The grid and the preview strip are two views of one rule: after the
// screen's first frame a level is open in both or locked in both, whatever
// "Level" holds (none saved, the first levels, the last, beyond the last).
TEST_F(LevelSelectionContent, StoryGridAndPreviewAgreeOnWhichLevelsAreOpen) {
    for (const int saved : {-1, 0, 1, 7, 14, 20}) {
        SCOPED_TRACE("Level " + std::to_string(saved));
        engine::World world;
        loadInto(world, "story", "Level Selection");
        if (saved >= 0) world.prefs().setInt("Level", saved);
        world.step(1.0f / 60);
        for (int i = 0; i < kLevels; ++i) {
            SCOPED_TRACE("level index " + std::to_string(i));
            const bool open = i <= saved || i == 0;
            const std::string level = std::to_string(i);
            EXPECT_EQ(at(world, "/Canvas/Levels/Grid/Level" + level + "/Lock").activeSelf(), !open);
            EXPECT_EQ(component<engine::Button>(at(world, "/Canvas/Levels/Grid/Level" + level))
                          .interactable(),
                      open);
            EXPECT_EQ(
                at(world, "/Canvas/Preview/Panels/PreviewPanel" + level + "/LockMark").activeSelf(),
                !open);
        }
    }
}

// A game controller's B is back wherever a screen has a way back: on both
// selection screens it presses the screen's back button.
TEST_F(LevelSelectionContent, TheControllersBGoesBackFromEitherSelection) {
    struct Case {
        const char* build;
        const char* scene;
        const char* back;
    };
    for (const Case c : {Case{"story", "Level Selection", "/Canvas/Levels/BackBtn"},
                         Case{"classic", "LevelSelection", "/Canvas/BackBtn"}}) {
        SCOPED_TRACE(c.build);
        engine::World world;
        loadInto(world, c.build, c.scene);
        world.step(1.0f / 60);
        engine::ControlState pad(world.build()->controls);
        engine::Button* pressed = pad.padDown(world, "B");
        ASSERT_NE(pressed, nullptr);
        EXPECT_EQ(pressed->object().path(), c.back);
    }
}

// A person at the keyboard meets every panel of a level: each of its buttons
// answers to a key (and so shows it), whichever panel is up.
TEST_F(LevelSelectionContent, EveryButtonOfALevelsPanelsAnswersToAKey) {
    struct Case {
        const char* build;
        std::vector<const char*> panels;
    };
    const std::vector<Case> cases = {
        {"classic",
         {"/Canvas/GameWinPanel", "/Canvas/GameFailedPanel", "/Canvas/PausePanel",
          "/Canvas/ExtraTimePanel", "/Canvas/SkipPanel"}},
        {"story", {"/Panels/WinPanel", "/Panels/FailPanel", "/Panels/PausePanel"}},
    };
    for (const Case& c : cases)
        for (const char* panel : c.panels) {
            SCOPED_TRACE(std::string(c.build) + " " + panel);
            engine::World world;
            loadInto(world, c.build, "GamePlay");
            Object& shown = at(world, panel);
            shown.setActive(true);
            int buttons = 0;
            for (int i = 0; i < shown.childCount(); ++i) {
                Object* o = shown.child(i);
                if (!o->activeInHierarchy() || !o->getComponent<engine::Button>()) continue;
                ++buttons;
                EXPECT_NE(engine::keyLabel(world, world.build()->controls, *o), "")
                    << o->path() << " answers to no key";
            }
            EXPECT_GT(buttons, 0);
        }
}

TEST_F(LevelSelectionContent, ClassicLevelButtonsPlayTheirOwnLevel) {
    load("classic", "LevelSelection");
    Object& screenObject = at("/LevelSelection");
    auto* screen = screenObject.getComponent<game::LevelSelection>();
    ASSERT_NE(screen, nullptr);
    Object& row = at("/Canvas/Levels/Buttons");
    ASSERT_EQ(row.childCount(), kLevels);
    EXPECT_EQ(screen->tasks.size(), std::size_t(kLevels));
    for (int i = 0; i < kLevels; ++i) {
        Object& button = *row.child(i);
        SCOPED_TRACE(button.path());
        EXPECT_EQ(button.name(), "Level" + std::to_string(i));
        expectCall(button, screenObject, "PlayLevel", i);
        EXPECT_EQ(component<engine::Text>(part(button, "Number")).text(), std::to_string(i + 1));
        EXPECT_EQ(button.child(1)->name(), "Lock") << "the screen opens a level by hiding child 1";
    }
}

}  // namespace
