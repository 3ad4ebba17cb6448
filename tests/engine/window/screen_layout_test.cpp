// Where UI objects land on the screen, and presses by position: the same
// checks as a script's `press`, for the topmost thing under the pointer.
#include "engine/window/screen_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/content/build.h"
#include "engine/content/scene_loader.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/headless/runner.h"
#include "engine/headless/script.h"
#include "engine/input/controls.h"
#include "engine/save/pref_store.h"
#include "engine/ui/ui.h"
#include "game/game.h"

namespace {

using engine::Object;
using engine::window::ScreenRect;
using nlohmann::json;

// Each test gets a fresh fixture and so an empty world. The fixture's name hides the layout type
// of the same name, which is why the tests write engine::window::ScreenLayout in full.
class ScreenLayout : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the component types named in the JSON are
    // registered before anything is built from it.
    static void SetUpTestSuite() {
        engine::registerEngineTypes();
        game::registerGameTypes();
    }
    // Builds a root object from JSON, which is why the paths below start at its name. ASSERT_TRUE
    // in a helper leaves only the helper: after a failed build the test itself goes on. Malformed
    // JSON throws from json::parse.
    void build(const char* description) {
        ASSERT_TRUE(
            engine::instantiateObject(world, json::parse(description), nullptr, "screen").empty());
    }
    // Returns the rectangle without any drag or key hints. The path must exist, as the result of
    // findPath is dereferenced before rectOf is called; a false from rectOf fails the test with
    // the path in the message.
    ScreenRect rect(const char* path, glm::ivec2 screen) {
        ScreenRect r;
        EXPECT_TRUE(engine::window::rectOf(world, screen, *world.findPath(path), r)) << path;
        return r;
    }
    engine::World world;
};

// Compares within a hundredth of a pixel, since scales such as 2/3 have no exact float value.
void expectRect(const ScreenRect& r, glm::vec2 min, glm::vec2 max) {
    EXPECT_NEAR(r.min.x, min.x, 0.01f);
    EXPECT_NEAR(r.min.y, min.y, 0.01f);
    EXPECT_NEAR(r.max.x, max.x, 0.01f);
    EXPECT_NEAR(r.max.y, max.y, 0.01f);
}

TEST_F(ScreenLayout, AnchorsPivotAndSizeScaleWithTheScreen) {
    build(
        R"({"name":"Canvas","components":[{"type":"Canvas","referenceSize":[1920,1080]}],"children":[
        {"name":"TopRight","position":[-40,-20,0],"components":[
            {"type":"RectTransform","anchorMin":[1,1],"anchorMax":[1,1],"pivot":[1,1],"size":[200,100]},{"type":"Image"}]},
        {"name":"Panel","components":[
            {"type":"RectTransform","anchorMin":[0,0],"anchorMax":[1,1],"size":[-100,-100]},{"type":"Image"}],
         "children":[{"name":"Centre","position":[0,50,0],"components":[
            {"type":"RectTransform","size":[400,100]},{"type":"Image"}]}]}
    ]})");
    struct Case {
        glm::ivec2 screen;
        float scale;  // screen pixels per reference pixel
    };
    // Both windows are 16:9 like the reference size, so width and height give the same scale:
    // 1280/1920 = 720/1080 = 2/3.
    for (const Case c : {Case{{1920, 1080}, 1}, Case{{1280, 720}, 2.0f / 3}}) {
        SCOPED_TRACE(c.screen.x);
        const glm::vec2 s(c.screen);
        // With anchors and pivot at the top right corner, the position places that corner: 40 in
        // from the right and 20 down. The size then runs left and down, to 40+200=240 and
        // 20+100=120. At 1280x720 that is x 1120 to 1253.33 and y 13.33 to 80.
        expectRect(rect("/Canvas/TopRight", c.screen), {s.x - 240 * c.scale, 20 * c.scale},
                   {s.x - 40 * c.scale, 120 * c.scale});
        // When the anchors span the parent, size is added to the parent's size: 1920-100 by
        // 1080-100 leaves 1820x980, which is a margin of 50 on each side.
        expectRect(rect("/Canvas/Panel", c.screen), {50 * c.scale, 50 * c.scale},
                   {s.x - 50 * c.scale, s.y - 50 * c.scale});
        // y up in content, down on the screen: +50 moves it up.
        expectRect(rect("/Canvas/Panel/Centre", c.screen),
                   {s.x / 2 - 200 * c.scale, s.y / 2 - 100 * c.scale},
                   {s.x / 2 + 200 * c.scale, s.y / 2});
    }
}

// The children carry no RectTransform, so the layout has to place them itself, in the order they
// are listed.
TEST_F(ScreenLayout, ObjectsWithoutRectanglesStackInAColumnAndStayReadable) {
    build(R"({"name":"Canvas","components":[{"type":"Canvas"}],"children":[
        {"name":"Title","components":[{"type":"Text","text":"Story"}]},
        {"name":"StartBtn","components":[{"type":"Image"},{"type":"Button"}]},
        {"name":"QuitBtn","components":[{"type":"Image"},{"type":"Button"}]}
    ]})");
    const glm::ivec2 screen{1280, 720};
    const ScreenRect title = rect("/Canvas/Title", screen),
                     start = rect("/Canvas/StartBtn", screen),
                     quit = rect("/Canvas/QuitBtn", screen);
    // Touching edges are allowed; only an overlap or a wrong order fails.
    EXPECT_LE(title.max.y, start.min.y);
    EXPECT_LE(start.max.y, quit.min.y);
    // The bounds are loose on purpose of the check: they hold for any column that is centred, on
    // screen and large enough to read, not for one exact spacing.
    for (const ScreenRect& r : {title, start, quit}) {
        EXPECT_GT(r.size().x, 50);
        EXPECT_GT(r.size().y, 20);
        EXPECT_GE(r.min.y, 0);
        EXPECT_LE(r.max.y, screen.y);
        EXPECT_NEAR(r.center().x, screen.x / 2.0f, 0.5f);
    }
    // A button without a text of its own shows its name.
    const engine::window::ScreenLayout layout = engine::window::layoutScreens(world, screen);
    // The label drops the ending of the object's name: StartBtn is drawn as "Start".
    bool labelled = false;
    for (const auto& item : layout.items) labelled = labelled || item.text == "Start";
    EXPECT_TRUE(labelled);
}

TEST_F(ScreenLayout, PressAtRunsTheTopmostButtonOnlyWhenAPersonCouldPressIt) {
    build(R"({"name":"Canvas","components":[{"type":"Canvas"}],"children":[
        {"name":"Go","components":[{"type":"RectTransform","size":[400,200]},{"type":"Image"},{"type":"Button"}]},
        {"name":"Cover","active":false,"components":[
            {"type":"RectTransform","anchorMin":[0,0],"anchorMax":[1,1],"size":[0,0]},{"type":"Image"}]}
    ]})");
    Object* go = world.findPath("/Canvas/Go");
    engine::Button* button = go->getComponent<engine::Button>();
    int clicks = 0;
    // The listener holds clicks by reference, so the counter has to live as long as presses are
    // made. It shows that the button really ran, apart from what pressAt returns.
    button->onClick().addListener([&] { ++clicks; });
    const glm::ivec2 screen{1920, 1080};
    const glm::vec2 centre{960, 540};
    // change puts the scene into the state under test. It is a std::function because some of the
    // lambdas capture the button, the object or the world.
    struct Case {
        const char* name;
        std::function<void()> change;
        bool pressed;
    };
    const Case cases[] = {
        {"inside the rectangle", [] {}, true},
        {"outside it", [] {}, false},
        {"not interactable", [&] { button->setInteractable(false); }, false},
        {"image switched off", [&] { go->getComponent<engine::Image>()->setEnabled(false); },
         false},
        {"a panel over it", [&] { world.findPath("/Canvas/Cover")->setActive(true); }, false},
    };
    // The cases share one world, so each starts by undoing what an earlier one changed. Without
    // the reset, the button made not interactable in the third case would also fail to press in
    // the later ones, for the wrong reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        button->setInteractable(true);
        go->getComponent<engine::Image>()->setEnabled(true);
        world.findPath("/Canvas/Cover")->setActive(false);
        c.change();
        clicks = 0;
        // The case is chosen by its name, so that text must match the table. The button is 400
        // wide around x 960 and ends at 1160; 1161 is one pixel past its right edge.
        const glm::vec2 at =
            std::string(c.name) == "outside it" ? glm::vec2{960 + 201, 540} : centre;
        // A press that runs returns the button, and one that is refused returns null. The
        // listener's count and the returned pointer must agree.
        engine::Button* b = engine::window::pressAt(world, screen, at);
        EXPECT_EQ(clicks, c.pressed ? 1 : 0);
        EXPECT_EQ(b != nullptr, c.pressed);
    }
}

// A dragged stick's knob is drawn where the drag is; the pad under it, the
// world's own transform and where presses land stay put. Buttons show the
// key their build binds to them.
TEST_F(ScreenLayout, TheKnobFollowsTheDragAndButtonsShowTheirKeys) {
    // Pad and knob share a centre 240 from the left and the bottom, so only the drag can separate
    // them. The window used below equals the reference scale the numbers assume, one pixel to a
    // unit.
    build(R"({"name":"Joy","components":[{"type":"Canvas"}],"children":[
        {"name":"Pad","position":[240,240,0],"components":[
            {"type":"RectTransform","anchorMin":[0,0],"anchorMax":[0,0],"size":[320,320]},{"type":"Image"}]},
        {"name":"Knob","position":[240,240,0],"components":[
            {"type":"RectTransform","anchorMin":[0,0],"anchorMax":[0,0],"size":[130,130]},{"type":"Image"}]},
        {"name":"Go","position":[0,0,0],"components":[
            {"type":"RectTransform","size":[200,100]},{"type":"Image"},{"type":"Button"}]}
    ]})");
    engine::Controls controls;
    // A binding ties a list of keys to the paths of the buttons they press; here two keys share
    // one button.
    engine::ControlBinding go;
    go.keys = {"E", "Space"};
    go.press = {"/Joy/Go"};
    controls.bindings = {go};
    const glm::ivec2 screen{1920, 1080};
    const Object* knob = world.findPath("/Joy/Knob");
    // The last two arguments name the dragged object and its offset in screen pixels, where y runs
    // down: {60, -30} is right and up.
    const engine::window::ScreenLayout layout =
        engine::window::layoutScreens(world, screen, nullptr, &controls, knob, {60, -30});
    // An ASSERT, because the lines below index into the list. The items come in the order of the
    // children, a button's image before its label.
    ASSERT_EQ(layout.items.size(), 4u);  // pad, knob, button's image, its label
    // The pad spans 240-160=80 to 240+160=400 from the left and from the bottom. Measured down
    // from the top, that is y 680 to 1000.
    expectRect(layout.items[0].rect, {80, 1080 - 400}, {400, 1080 - 80});
    // At rest the knob spans 240-65=175 to 305. The drag shifts it to x 235 to 365 and y 745 to
    // 875, with its size unchanged.
    expectRect(layout.items[1].rect, {175 + 60, 1080 - 305 - 30}, {305 + 60, 1080 - 175 - 30});
    // All keys of the binding appear in one hint, in their listed order, joined by a slash.
    EXPECT_EQ(layout.items[2].shortcut, "[E/Space]");
    EXPECT_EQ(layout.items[0].shortcut, "");
    // The offset belongs to this one layout: the object's own position must not change, or the
    // drag would add up from frame to frame.
    EXPECT_EQ(knob->transform().localPosition(), glm::vec3(240, 240, 0));
    // rectOf is given no drag, so it still answers with the resting place.
    expectRect(rect("/Joy/Knob", screen), {175, 1080 - 305}, {305, 1080 - 175});
}

// The comparisons are strict, so rectangles that only share an edge do not overlap: one ending at
// x 100 and one starting at x 100 are clear of each other.
bool overlap(const ScreenRect& a, const ScreenRect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// A key hint never covers a label, another button or a picture, in a wide
// window, a small one and one stood on end: inside a button wide enough it
// takes the right end and the label keeps the rest; on a small button it is
// a tag beside it, on screen, moved round its button when the place under it
// is taken (a second button stacked below, a pad at the foot of the screen).
// A picture the button stands on (a backdrop over the whole screen) is no
// obstacle. A used button (its picture switched off) leaves no label behind
// and takes no key or press meant for the button shown where it stood.
TEST_F(ScreenLayout, KeyHintsStayClearOfLabelsAtEveryWindowShape) {
    // The gaps are tight so that a tag has to look for room. MenuBtn ends 120 below the top and
    // SkipBtn starts at 140, and Pedals ends 380 above the bottom where CarBtn starts at 420.
    // StepBtn and UsedBtn have the same rectangle and differ in their picture being on or off.
    build(R"({"name":"Hud","components":[{"type":"Canvas","referenceSize":[1920,1080]}],"children":[
        {"name":"Backdrop","components":[
            {"type":"RectTransform","anchorMin":[0,0],"anchorMax":[1,1],"size":[0,0]},
            {"type":"Image","color":[1,1,1,0.1]}]},
        {"name":"StepBtn","position":[-80,400,0],"components":[
            {"type":"RectTransform","anchorMin":[1,0],"anchorMax":[1,0],"pivot":[1,0],"size":[460,140]},
            {"type":"Image"},{"type":"Button"}],
         "children":[{"name":"Label","components":[
            {"type":"RectTransform","anchorMin":[0,0],"anchorMax":[1,1],"size":[-24,0]},
            {"type":"Text","text":"Put the cake down","fontSize":44}]}]},
        {"name":"UsedBtn","position":[-80,400,0],"components":[
            {"type":"RectTransform","anchorMin":[1,0],"anchorMax":[1,0],"pivot":[1,0],"size":[460,140]},
            {"type":"Image","enabled":false},{"type":"Button"}],
         "children":[{"name":"Label","components":[
            {"type":"RectTransform","anchorMin":[0,0],"anchorMax":[1,1],"size":[0,0]},
            {"type":"Text","text":"Pick up the cake","fontSize":44}]}]},
        {"name":"PauseBtn","position":[20,-20,0],"components":[
            {"type":"RectTransform","anchorMin":[0,1],"anchorMax":[0,1],"pivot":[0,1],"size":[110,110]},
            {"type":"Image"},{"type":"Button"}]},
        {"name":"MenuBtn","position":[-40,-20,0],"components":[
            {"type":"RectTransform","anchorMin":[1,1],"anchorMax":[1,1],"pivot":[1,1],"size":[220,100]},
            {"type":"Text","text":"Pause","fontSize":40},{"type":"Image"},{"type":"Button"}]},
        {"name":"SkipBtn","position":[-40,-140,0],"components":[
            {"type":"RectTransform","anchorMin":[1,1],"anchorMax":[1,1],"pivot":[1,1],"size":[260,90]},
            {"type":"Text","text":"Skip","fontSize":40},{"type":"Image"},{"type":"Button"}]},
        {"name":"CarBtn","position":[80,420,0],"components":[
            {"type":"RectTransform","anchorMin":[0,0],"anchorMax":[0,0],"pivot":[0,0],"size":[340,120]},
            {"type":"Text","text":"Car","fontSize":40},{"type":"Image"},{"type":"Button"}]},
        {"name":"Pedals","position":[100,80,0],"components":[
            {"type":"RectTransform","anchorMin":[0,0],"anchorMax":[0,0],"pivot":[0,0],"size":[300,300]},
            {"type":"Image"}]}
    ]})");
    engine::Controls controls;
    engine::ControlBinding step, pause, menu, skip, car;
    step.keys = {"E", "Space"};
    // One key serves both buttons that stand in the same place; the hint must go to the one that
    // is shown.
    step.press = {"/Hud/StepBtn", "/Hud/UsedBtn"};
    pause.keys = {"Escape"};
    pause.press = {"/Hud/PauseBtn", "/Hud/MenuBtn"};
    // Escape reaches the pause button first, so the menu button needs a key of its own.
    menu.keys = {"M"};
    menu.press = {"/Hud/MenuBtn"};
    skip.keys = {"Return"};
    skip.press = {"/Hud/SkipBtn"};
    // Two of these keys are also bound to StepBtn, so the car button has to get its hint through G
    // at least.
    car.keys = {"G", "E", "Space"};
    car.press = {"/Hud/CarBtn"};
    controls.bindings = {pause, step, menu, skip, car};
    // UsedBtn is left out because its rectangle is StepBtn's own. Backdrop is left out because it
    // fills the screen, so every hint would overlap it.
    const char* const others[] = {"/Hud/StepBtn", "/Hud/PauseBtn", "/Hud/MenuBtn",
                                  "/Hud/SkipBtn", "/Hud/CarBtn",   "/Hud/Pedals"};
    // The reference size, the same shape smaller, a squarer window and an upright one. Margins and
    // buttons shrink differently against the readable size of a tag in each.
    for (const glm::ivec2 screen : {glm::ivec2{1920, 1080}, glm::ivec2{1280, 720},
                                    glm::ivec2{800, 600}, glm::ivec2{600, 1000}}) {
        SCOPED_TRACE(std::to_string(screen.x) + "x" + std::to_string(screen.y));
        const engine::window::ScreenLayout layout =
            engine::window::layoutScreens(world, screen, nullptr, &controls);
        int hints = 0;
        for (const auto& item : layout.items) {
            EXPECT_NE(item.text, "Pick up the cake") << "a used button's label stays behind";
            if (item.shortcut.empty()) continue;
            ++hints;
            const ScreenRect& h = item.shortcutRect;
            EXPECT_GE(h.min.x, 0);
            EXPECT_GE(h.min.y, 0);
            EXPECT_LE(h.max.x, screen.x);
            EXPECT_LE(h.max.y, screen.y);
            // A rectangle of no size in the corner would pass the screen and overlap checks, so a
            // hint must also have some width.
            EXPECT_GT(h.size().x, 0);
            // Each hint is held against all the words on screen, its own button's label included:
            // inside a button, the label has to give way to the tag.
            for (const auto& text : layout.items) {
                if (text.kind == engine::window::ScreenItem::Kind::Text && !text.text.empty()) {
                    EXPECT_FALSE(overlap(h, text.rect))
                        << item.shortcut << " covers \"" << text.text << "\"";
                }
            }
            for (const char* other : others) {
                // Taken afresh for each window size, with the same function that answers presses.
                const ScreenRect r = rect(other, screen);
                // Its own button: the hint may stand inside it.
                if (r.min == item.rect.min && r.max == item.rect.max) continue;
                EXPECT_FALSE(overlap(h, r)) << item.shortcut << " covers " << other;
            }
        }
        // The five are StepBtn, PauseBtn, MenuBtn, SkipBtn and CarBtn. Without this count, a
        // layout that drew no hints would pass the checks in the loop.
        EXPECT_EQ(hints, 5) << "one on each button shown; the used one shows none";
    }
}

// A key is drawn on a button only where pressing it presses that button:
// not on the buttons a modal panel covers, not on a greyed button, not on
// the second of two buttons on one key. The tags are one size on a canvas,
// whatever a button's height (the tall action button gets none larger),
// and still readable in a small window and one stood on end.
TEST_F(ScreenLayout, KeyHintsShowOnlyWhereTheKeyPressesAndAreOneSize) {
    // Fail has the higher sortOrder, so its full-screen panel lies over all the buttons of Hud
    // while its canvas is enabled, though the panel's colour is half transparent. Button heights
    // run from 90 to 300 to show that they do not set the tag's size.
    build(R"({"name":"Screens","children":[
      {"name":"Hud","components":[{"type":"Canvas","referenceSize":[1920,1080]}],"children":[
        {"name":"Next","position":[-40,40,0],"components":[
            {"type":"RectTransform","anchorMin":[1,0],"anchorMax":[1,0],"pivot":[1,0],"size":[260,96]},
            {"type":"Text","text":"Next","fontSize":40},{"type":"Image"},{"type":"Button","interactable":false}]},
        {"name":"Play","position":[0,40,0],"components":[
            {"type":"RectTransform","anchorMin":[0.5,0],"anchorMax":[0.5,0],"pivot":[0.5,0],"size":[420,96]},
            {"type":"Text","text":"Play this level","fontSize":40},{"type":"Image"},{"type":"Button"}]},
        {"name":"Action","position":[-60,300,0],"components":[
            {"type":"RectTransform","anchorMin":[1,0],"anchorMax":[1,0],"pivot":[1,0],"size":[300,300]},
            {"type":"Text","text":"Act","fontSize":40},{"type":"Image"},{"type":"Button"}]},
        {"name":"Car","position":[60,300,0],"components":[
            {"type":"RectTransform","anchorMin":[0,0],"anchorMax":[0,0],"pivot":[0,0],"size":[200,90]},
            {"type":"Text","text":"Car","fontSize":40},{"type":"Image"},{"type":"Button"}]}]},
      {"name":"Fail","components":[{"type":"Canvas","referenceSize":[1920,1080],"sortOrder":5}],"children":[
        {"name":"Panel","components":[
            {"type":"RectTransform","anchorMin":[0,0],"anchorMax":[1,1],"size":[0,0]},
            {"type":"Image","color":[0,0,0,0.6]}],
         "children":[{"name":"Retry","components":[
            {"type":"RectTransform","anchorMin":[0.5,0.5],"anchorMax":[0.5,0.5],"size":[360,110]},
            {"type":"Text","text":"Restart","fontSize":40},{"type":"Image"},{"type":"Button"}]}]}]}
    ]})");
    engine::Controls controls;
    engine::ControlBinding next, act, car, retry;
    next.keys = {"Return"};
    // Return tries Next and then Play: while Next is not interactable the key passes on to Play,
    // and once it is, Play loses its hint.
    next.press = {"/Screens/Hud/Next", "/Screens/Hud/Play"};
    act.keys = {"E", "Space"};
    act.press = {"/Screens/Hud/Action"};
    // E is bound to Action as well, and Action gets it. Car is left with G, so its hint reads
    // "[G]" and not "[G/E]".
    car.keys = {"G", "E"};
    car.press = {"/Screens/Hud/Car"};
    retry.keys = {"R", "Return"};
    // Return is also bound to Next and Play. It counts for Retry only when the panel covers those
    // two, which is why the hint is then "[R/Return]".
    retry.press = {"/Screens/Fail/Panel/Retry"};
    controls.bindings = {next, act, car, retry};

    // An empty string means the button is drawn without a hint; a null pointer means it is not
    // drawn at all. The two must not be swapped when a case is added.
    struct Case {
        const char* what;
        bool failShown, nextOpen;
        const char *next, *play, *action, *car, *retry;
    };
    const Case cases[] = {
        {"greyed Next leaves Return to Play", false, false, "", "[Return]", "[E/Space]", "[G]",
         nullptr},
        {"Next open takes Return", false, true, "[Return]", "", "[E/Space]", "[G]", nullptr},
        {"the fail panel covers them all", true, true, "", "", "", "", "[R/Return]"},
    };
    auto* fail = world.findPath("/Screens/Fail")->getComponent<engine::Canvas>();
    auto* nextButton = world.findPath("/Screens/Hud/Next")->getComponent<engine::Button>();
    for (const Case& c : cases) {
        // Both switches are set for every case, so no case depends on the one before it.
        fail->setEnabled(c.failShown);
        nextButton->setInteractable(c.nextOpen);
        for (const glm::ivec2 screen :
             {glm::ivec2{1920, 1080}, glm::ivec2{800, 600}, glm::ivec2{450, 800}}) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(screen.x) + "x" +
                         std::to_string(screen.y));
            const engine::window::ScreenLayout layout =
                engine::window::layoutScreens(world, screen, nullptr, &controls);
            // Finds the image item of the named object. The kind matters, because the button's
            // words are an item of their own and the hint sits on the image. The pointer leads
            // into layout and is valid only as long as that is.
            const auto hintOf = [&](const char* name) -> const engine::window::ScreenItem* {
                for (const auto& item : layout.items)
                    if (item.object && item.object->name() == name &&
                        item.kind == engine::window::ScreenItem::Kind::Image)
                        return &item;
                return nullptr;
            };
            const std::pair<const char*, const char*> expected[] = {{"Next", c.next},
                                                                    {"Play", c.play},
                                                                    {"Action", c.action},
                                                                    {"Car", c.car},
                                                                    {"Retry", c.retry}};
            std::vector<float> sizes;
            for (const auto& [name, hint] : expected) {
                const engine::window::ScreenItem* item = hintOf(name);
                if (!hint) {
                    EXPECT_EQ(item, nullptr) << name << " is not drawn";
                    continue;
                }
                // Stops the test here, as item is dereferenced on the next line.
                ASSERT_NE(item, nullptr) << name;
                EXPECT_EQ(item->shortcut, hint) << name;
                // Only drawn hints are measured; a button without one has no tag size to compare.
                if (!item->shortcut.empty()) sizes.push_back(item->shortcutPixels);
            }
            // Each case expects at least one hint. An empty list would let the size checks below
            // pass without looking at anything.
            ASSERT_FALSE(sizes.empty());
            for (float px : sizes) {
                // Exact equality is meant: in the first case Play is 96 high, Action 300 and Car
                // 90, and their tags must still be the same size.
                EXPECT_EQ(px, sizes.front()) << "a taller button gets no larger tag";
                EXPECT_GE(px, 13) << "too small to read";
                // The upper limit follows the window's height: 27 pixels at 1080, 15 at 600 and 20
                // at 800. Together with the floor of 13 this leaves a narrow band in the 800x600
                // window.
                EXPECT_LE(px, 27 * screen.y / 1080.0f + 0.01f) << "larger than the canvas asks";
            }
        }
    }
}

// At the wheel in either day, each drive pad says what it does, its words
// inside the pad, and no key hint stands on a pad or on any words, in a
// wide window, a small one and one stood on end.
TEST_F(ScreenLayout, DrivePadsCarryTheirWordsClearOfKeyHints) {
    // The two builds reach the wheel by different steps and keep their pads under different paths,
    // so each case brings its own script and paths.
    struct Case {
        const char* build;
        const char* script;
        const char* steer;
        const char* pedals;
    };
    // Each script sets the level, loads the scene, walks to the car, gets in and waits until the
    // car's camera is active. The last few frames run before anything is measured.
    const Case cases[] = {
        {.build = "classic",
         .script = "set-pref CurentLevel 6\ndefault-pref UnlockedLevel 6\nload \"GamePlay\"\n"
                   "frames 2\nwalk-to /Car/handleTrigger\npress \"getInVehicle\"\n"
                   "until active GameManager.CarCam within 10\nframes 5\n",
         .steer = "/Canvas/CarControls/Steer",
         .pedals = "/Canvas/CarControls/Pedals"},
        {.build = "story",
         .script = "set-pref LevelSelected 3\ndefault-pref Level 3\nload \"GamePlay\"\nframes 2\n"
                   "until active /Player within 10.5\nwalk-to LevelLoader.level/CarSpot\n"
                   "press LevelLoader.level/UI/CarBtn\nuntil active /CarCam within 10.5\n"
                   "frames 5\n",
         .steer = "/DriveControls/Steer",
         .pedals = "/DriveControls/Pedals"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.build);
        // A world of its own for each build, so nothing of the first drive is left in the second;
        // the fixture's world is not used here.
        engine::World w;
        engine::headless::ScriptRunner runner(w, 60);
        // The store and the build are put in place before the script runs, because its first lines
        // write prefs and load a scene.
        w.setPrefs(engine::PrefStore::open(":memory:"));
        w.setBuild(
            std::make_shared<engine::Build>(engine::loadBuild(FAMILYDAY_CONTENT_DIR, c.build)));
        // If any step of the drive fails the test ends here, since the pads could not be judged
        // from some other point of the game.
        ASSERT_EQ(runner.run(engine::headless::parseScript(c.script, "drive")).status,
                  engine::headless::RunStatus::Passed);
        // The game is not advanced between sizes: the same moment is laid out three times.
        for (const glm::ivec2 screen :
             {glm::ivec2{1280, 720}, glm::ivec2{800, 600}, glm::ivec2{450, 800}}) {
            SCOPED_TRACE(std::to_string(screen.x) + "x" + std::to_string(screen.y));
            // Uses the build's own key bindings, so a binding added to the content is checked here
            // too.
            const engine::window::ScreenLayout layout =
                engine::window::layoutScreens(w, screen, nullptr, &w.build()->controls);
            for (const char* path : {c.steer, c.pedals}) {
                SCOPED_TRACE(path);
                const Object* pad = w.findPath(path);
                ASSERT_NE(pad, nullptr);
                ScreenRect area;
                ASSERT_TRUE(engine::window::rectOf(w, screen, *pad, area));
                // Counts the texts that are direct children of this pad. The bounds checks run
                // only for those, so the count also proves that they ran.
                int words = 0;
                for (const auto& item : layout.items) {
                    if (item.shortcut.empty()) continue;
                    EXPECT_FALSE(overlap(item.shortcutRect, area)) << item.shortcut;
                }
                for (const auto& item : layout.items) {
                    // The object is tested for null before its parent is asked for, so the order
                    // of these conditions matters.
                    if (item.kind != engine::window::ScreenItem::Kind::Text || item.text.empty() ||
                        !item.object || item.object->parent() != pad)
                        continue;
                    ++words;
                    EXPECT_GE(item.rect.min.x, area.min.x) << item.text;
                    EXPECT_LE(item.rect.max.x, area.max.x) << item.text;
                    EXPECT_GE(item.rect.min.y, area.min.y) << item.text;
                    EXPECT_LE(item.rect.max.y, area.max.y) << item.text;
                }
                EXPECT_EQ(words, 1) << "a pad without words";
            }
            // This check covers every text on screen, not just the words on the pads.
            for (const auto& hint : layout.items) {
                if (hint.shortcut.empty()) continue;
                for (const auto& text : layout.items) {
                    if (text.kind == engine::window::ScreenItem::Kind::Text && !text.text.empty()) {
                        EXPECT_FALSE(overlap(hint.shortcutRect, text.rect))
                            << hint.shortcut << " covers \"" << text.text << "\"";
                    }
                }
            }
        }
    }
}

// The classic menus by mouse: Play opens the level selection; a locked level does nothing.
TEST_F(ScreenLayout, ClassicMenuButtonsAnswerClicksInTheirRectangles) {
    engine::World w;
    engine::headless::ScriptRunner runner(w, 60);
    w.setPrefs(engine::PrefStore::open(":memory:"));
    w.setBuild(
        std::make_shared<engine::Build>(engine::loadBuild(FAMILYDAY_CONTENT_DIR, "classic")));
    ASSERT_EQ(
        runner.run(engine::headless::parseScript("load \"MainMenu\"\nframes 2\n", "menu")).status,
        engine::headless::RunStatus::Passed);
    const glm::ivec2 screen{1280, 720};
    ScreenRect play;
    ASSERT_TRUE(engine::window::rectOf(w, screen, *w.findObject("PlayBtn"), play));
    // pressAt runs the button's click itself, so this line already starts the change of scene.
    ASSERT_NE(engine::window::pressAt(w, screen, play.center()), nullptr);
    // The new scene need not be active at once, so frames are run until it is. The limit of 600
    // turns a button that does nothing into a failure below and not an endless loop.
    for (int i = 0; i < 600 && w.activeScene()->name != "LevelSelection"; ++i)
        runner.context().frame();
    // Has to hold before going on, because the path below is looked up in the level selection.
    ASSERT_EQ(w.activeScene()->name, "LevelSelection");

    Object* locked = w.findPath("/Canvas/Levels/Buttons/Level5");
    ASSERT_NE(locked, nullptr);
    // Makes sure the level really is locked, or the refused press below would prove nothing.
    ASSERT_FALSE(locked->getComponent<engine::Button>()->interactable());
    ScreenRect r;
    ASSERT_TRUE(engine::window::rectOf(w, screen, *locked, r));
    // buttonAt finds the button even though it is not interactable. This shows that the point is
    // on the button, so the null from pressAt comes from the lock and not from a miss.
    EXPECT_EQ(engine::window::buttonAt(w, screen, r.center()),
              locked->getComponent<engine::Button>());
    EXPECT_EQ(engine::window::pressAt(w, screen, r.center()), nullptr);
    // Gives a wrongly started scene change time to show before the scene is checked again.
    runner.context().frames(60);
    EXPECT_EQ(w.activeScene()->name, "LevelSelection");
}

}  // namespace
