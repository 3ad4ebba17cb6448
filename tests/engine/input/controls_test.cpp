/*
 * Checks how engine::Controls answers three questions: which objects a press pattern names, what
 * stick the held direction keys give, and which bindings a key, pad button or pointer button acts
 * on. The first two tests walk tables of cases, each a rule with its near misses. The last one
 * builds a small set of bindings with the binding() helper and looks them up by exact name.
 */
#include "engine/input/controls.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/engine/input/control_binding.h"

namespace {

using controls_test::binding;
using engine::Controls;

TEST(Controls, PressPatternsNameAPathPartForPartOrAnObjectByName) {
    struct Case {
        const char* pattern;
        const char* path;
        bool matches;
    };
    const Case cases[] = {
        {"/Canvas/PauseBtn", "/Canvas/PauseBtn", true},
        {"/Canvas/PauseBtn", "/Canvas/PauseBtnX", false},
        {"/Canvas/PauseBtn", "/Other/Canvas/PauseBtn", false},
        {"/Levels/*/UI/*", "/Levels/Level3/UI/TrayBtn", true},
        // A star is one whole part: not none, not two.
        {"/Levels/*/UI/*", "/Levels/UI/TrayBtn", false},
        {"/Levels/*/UI/*", "/Levels/Level3/UI/Row/TrayBtn", false},
        {"/Levels/*/UI/*", "/Levels/Level3/UI", false},
        {"/*", "/Canvas", true},
        // No leading slash: the object's own name, wherever it is.
        {"PauseBtn", "/Canvas/HUD/PauseBtn", true},
        {"Pause", "/Canvas/HUD/PauseBtn", false},
        {"", "/Canvas", false},
    };
    for (const Case& c : cases) {
        const std::string path = c.path;
        // The name is what follows the last slash, so "/Canvas/HUD/PauseBtn" gives "PauseBtn",
        // which is what a pattern without a leading slash is compared with.
        const std::string name = path.substr(path.rfind('/') + 1);
        EXPECT_EQ(engine::matchesObjectPattern(c.pattern, path, name), c.matches)
            << c.pattern << " against " << c.path;
    }
}

TEST(Controls, HeldDirectionKeysGiveAStickNoLongerThanOne) {
    Controls c;
    c.up = {"W", "Up"};
    c.down = {"S"};
    c.left = {"A"};
    c.right = {"D"};
    struct Case {
        std::set<std::string> held;
        glm::vec2 stick;
    };
    // A diagonal keeps length one: each part is sqrt(0.5), about 0.707, because 0.5 + 0.5 = 1.
    const float d = std::sqrt(0.5f);
    // W and Up both mean up, and holding both must not count twice. A and D cancel out, and E is
    // no direction key.
    const Case cases[] = {
        {{}, {0, 0}},           {{"W"}, {0, 1}},      {{"Up"}, {0, 1}}, {{"W", "Up"}, {0, 1}},
        {{"A", "S"}, {-d, -d}}, {{"A", "D"}, {0, 0}}, {{"E"}, {0, 0}},
    };
    for (const Case& k : cases) {
        const glm::vec2 s = c.stickFromKeys(k.held);
        EXPECT_NEAR(s.x, k.stick.x, 1e-6f);
        EXPECT_NEAR(s.y, k.stick.y, 1e-6f);
    }
}

TEST(Controls, AKeyActsOnEveryBindingThatNamesItInOrder) {
    Controls c;
    // The first and third bindings share E, so a lookup has to return both, in list order. The
    // second presses nothing and holds Fire2 instead.
    c.bindings = {binding({"E"}, {"/A"}, "", {"A"}), binding({"F"}, {}, "Fire2", {}, {"Right"}),
                  binding({"E", "Space"}, {"/B"})};
    c.up = {"W"};
    // The size is asserted first because the next lines index into the result.
    ASSERT_EQ(c.forKey("E").size(), 2u);
    EXPECT_EQ(c.forKey("E")[0]->press.front(), "/A");
    EXPECT_EQ(c.forKey("E")[1]->press.front(), "/B");
    EXPECT_TRUE(c.forKey("e").empty()) << "key names are exact";
    ASSERT_EQ(c.forPad("A").size(), 1u);
    ASSERT_EQ(c.forPointer("Right").size(), 1u);
    EXPECT_EQ(c.forPointer("Right")[0]->hold, "Fire2");
    // E is listed once although two bindings name it, and the direction key W is listed beside the
    // binding keys.
    EXPECT_EQ(c.keyNames(), (std::vector<std::string>{"E", "F", "Space", "W"}));
}

}  // namespace
