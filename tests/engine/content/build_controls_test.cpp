// A build's controls as its file gives them, and the mistakes a designer
// writing them makes, each refused with the key and what was expected.
#include <string>

#include "engine/content/build.h"
#include "engine/content/content_library.h"
#include "tests/engine/core/core_fixture.h"

using namespace coretest;

namespace {

// Builds a throwaway content folder around one piece of "controls" JSON and loads it through the
// same loadBuild the shipped builds use.
class BuildControls : public CoreTest {
protected:
    // The text is pasted in unquoted as the value of "controls", so it must be a complete JSON
    // value, even when it is the wrong kind. The scene file is there because the build lists it.
    // Both files are written again on each call, which lets one test load many variants in turn.
    engine::Build load(const std::string& controls) {
        dir.write("content/scenes/s.json", R"({"objects": []})");
        dir.write("content/builds/t.json",
                  R"({"scenes": [{"name": "S", "file": "scenes/s.json"}], "controls": )" +
                      controls + "}");
        return engine::loadBuild(dir.path() / "content", "t");
    }
};

TEST_F(BuildControls, AreReadAsWritten) {
    const engine::Build b = load(R"({
      "bindings": [
        {"keys": ["E", "Space"], "pad": ["A"], "press": ["/Levels/*/UI/*", "ActionBtn"]},
        {"keys": ["F"], "pointer": ["Right"], "hold": "Fire2"}
      ],
      "stickKeys": {"up": ["W"], "left": ["A", "Left"]},
      "sticks": [{"area": "/Joystick/Pad", "knob": "/Joystick/Knob"}, {"area": "/Steer"}],
      "pause": ["/Canvas/PauseBtn", "PauseBtn"]
    })");
    const engine::Controls& c = b.controls;
    ASSERT_EQ(c.bindings.size(), 2u);
    EXPECT_EQ(c.bindings[0].keys, (std::vector<std::string>{"E", "Space"}));
    EXPECT_EQ(c.bindings[0].pad, (std::vector<std::string>{"A"}));
    // The pattern is kept as written, stars included; loading does not turn it into object paths.
    EXPECT_EQ(c.bindings[0].press, (std::vector<std::string>{"/Levels/*/UI/*", "ActionBtn"}));
    EXPECT_EQ(c.bindings[1].hold, "Fire2");
    EXPECT_EQ(c.bindings[1].pointer, (std::vector<std::string>{"Right"}));
    EXPECT_EQ(c.up, (std::vector<std::string>{"W"}));
    EXPECT_EQ(c.left, (std::vector<std::string>{"A", "Left"}));
    // A direction left out of "stickKeys" is an empty list, not an error.
    EXPECT_TRUE(c.down.empty());
    ASSERT_EQ(c.sticks.size(), 2u);
    EXPECT_EQ(c.sticks[0].knob, "/Joystick/Knob");
    EXPECT_EQ(c.sticks[1].area, "/Steer");
    // A stick needs only its area; a knob that is not given reads as empty text.
    EXPECT_TRUE(c.sticks[1].knob.empty());
    EXPECT_EQ(c.pause, (std::vector<std::string>{"/Canvas/PauseBtn", "PauseBtn"}));
}

// Each row is one mistake in otherwise acceptable controls, so the message can only be about that
// mistake. Indexes in the messages count from 0: "controls.bindings[0].press[0]" is the first path
// of the first binding.
TEST_F(BuildControls, MistakesAreRefusedNamingTheKey) {
    struct Case {
        const char* controls;
        const char* expected;
    };
    // Limits are tried from both sides where there are two: a binding with neither "press" nor
    // "hold" is refused, and so is one with both. Paths fail on an empty part in the middle
    // ("/A//B") as well as at the end ("/A/"). A misspelt key such as "prss" is reported as
    // unknown, with the keys that are allowed.
    const Case cases[] = {
        {R"([])", "t.json: controls: expected an object"},
        {R"({"keys": []})",
         "controls: unknown key \"keys\" (expected bindings, stickKeys, sticks, pause)"},
        {R"({"pause": "/Canvas/PauseBtn"})", "controls.pause: expected a non-empty array"},
        {R"({"pause": ["/Canvas//PauseBtn"]})", "controls.pause[0]: expected an object path"},
        {R"({"bindings": [{"keys": ["E"]}]})",
         "controls.bindings[0]: expected exactly one of \"press\" (buttons) and \"hold\""},
        {R"({"bindings": [{"keys": ["E"], "press": ["/A"], "hold": "Fire2"}]})",
         "controls.bindings[0]: expected exactly one of \"press\""},
        {R"({"bindings": [{"press": ["/A"]}]})",
         "controls.bindings[0]: expected at least one of \"keys\", \"pad\" and \"pointer\""},
        {R"({"bindings": [{"keys": ["E"], "press": []}]})",
         "controls.bindings[0].press: expected a non-empty array"},
        {R"({"bindings": [{"keys": ["E"], "press": ["/A//B"]}]})",
         "controls.bindings[0].press[0]: expected an object path"},
        {R"({"bindings": [{"keys": ["E"], "press": ["/A/"]}]})", "found \"/A/\""},
        {R"({"bindings": [{"keys": [""], "press": ["/A"]}]})",
         "controls.bindings[0].keys[0]: expected one of the key names, a text"},
        {R"({"bindings": [{"keys": ["E"], "pad": ["Triangle"], "press": ["/A"]}]})",
         "controls.bindings[0].pad[0]: unknown controller button \"Triangle\" (expected A, B,"},
        {R"({"bindings": [{"keys": ["E"], "pointer": ["Wheel"], "press": ["/A"]}]})",
         "unknown pointer button \"Wheel\" (expected Left, Middle, Right)"},
        {R"({"bindings": [{"keys": ["E"], "prss": ["/A"]}]})",
         "controls.bindings[0]: unknown key \"prss\" (expected keys, pad, pointer, press, hold)"},
        {R"({"stickKeys": {"forward": ["W"]}})",
         "controls.stickKeys: unknown key \"forward\" (expected up, down, left, right)"},
        {R"({"stickKeys": {"up": "W"}})", "controls.stickKeys.up: expected an array of key names"},
        {R"({"sticks": [{"knob": "/K"}]})", "controls.sticks[0]: expected {\"area\""},
        {R"({"sticks": [{"area": "/P", "size": 3}]})",
         "controls.sticks[0]: unknown key \"size\" (expected area, knob)"},
    };
    for (const Case& c : cases) {
        try {
            // Must throw. If it returns, the failure is noted without leaving the loop, so the
            // remaining rows still run.
            load(c.controls);
            ADD_FAILURE() << c.controls << ": loaded";
        } catch (const engine::ContentError& e) {
            // Only a fragment has to match, so a row can leave out the file name in front and the
            // end of a long list of choices.
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
                << c.controls << "\n  " << e.what();
        }
    }
}

// Reads the real content folder instead of the temporary one, so editing a shipped build's
// controls can fail this test.
TEST_F(BuildControls, ShippedBuildsBindTheirPlayersKeys) {
    // Each flow's own buttons, from its own data: the same keys, different objects.
    for (const char* name : {"classic", "story"}) {
        const engine::Build b = engine::loadBuild(FAMILYDAY_CONTENT_DIR, name);
        // A key counts as bound if it has a binding or if it moves the stick; it fails only when
        // forKey finds nothing and the stick stays at (0, 0). That lets one list hold both action
        // keys and movement keys.
        for (const char* key : {"E", "G", "N", "R", "Escape", "W", "A", "S", "D"})
            EXPECT_FALSE(b.controls.forKey(key).empty() &&
                         b.controls.stickFromKeys({key}) == glm::vec2(0))
                << name << " binds no " << key;
        EXPECT_FALSE(b.controls.forPad("A").empty()) << name;
        EXPECT_FALSE(b.controls.forPad("Start").empty()) << name;
        EXPECT_FALSE(b.controls.sticks.empty()) << name;
        EXPECT_FALSE(b.controls.pause.empty()) << name;
    }
}

}  // namespace
