#include "engine/ui/bindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/scene_loader.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/ui/ui.h"
#include "tests/engine/input/control_binding.h"

namespace {

using engine::Button;
using engine::Controls;
using engine::ControlState;
using nlohmann::json;

using controls_test::binding;

// Three buttons: one a person cannot press, one they can, and one on a
// hidden canvas.
const json kScreen = json::parse(R"({
  "name": "Root",
  "children": [
    {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
      {"name": "Locked", "components": [{"type": "Image"}, {"type": "Button", "interactable": false}]},
      {"name": "Open", "components": [{"type": "Image"}, {"type": "Button"}]}
    ]},
    {"name": "Hidden", "components": [{"type": "Canvas", "enabled": false}], "children": [
      {"name": "Behind", "components": [{"type": "Image"}, {"type": "Button"}]}
    ]}
  ]
})");

class Bindings : public ::testing::Test {
protected:
    void SetUp() override {
        engine::registerEngineTypes();
        world.trace().addSink([this](const engine::TraceEvent& e) {
            if (e.event == "click") clicks.push_back(e.fields.at("path").get<std::string>());
        });
        engine::Object* root = nullptr;
        auto errors = engine::instantiateObject(world, kScreen, nullptr, "screen", &root);
        ASSERT_TRUE(errors.empty()) << errors.front();
        controls.bindings = {
            binding({"E"}, {"/Root/Hud/Locked", "/Root/*/*"}, "", {"A"}),
            binding({"B"}, {"Behind"}),
            binding({"F"}, {}, "Fire2", {}, {"Right"}),
            binding({"E"}, {"Open"}),
        };
        controls.up = {"W"};
    }
    engine::World world;
    Controls controls;
    std::vector<std::string> clicks;
};

TEST_F(Bindings, AKeyPressesTheFirstBoundButtonAPersonCouldPress) {
    ControlState keys(controls);
    Button* pressed = keys.keyDown(world, "E");
    ASSERT_NE(pressed, nullptr);
    EXPECT_EQ(pressed->object().path(), "/Root/Hud/Open");
    // One press per key going down, even with a second binding naming a button.
    EXPECT_EQ(clicks, (std::vector<std::string>{"/Root/Hud/Open"}));
    // A key held down repeats without pressing again; let go and down again presses.
    EXPECT_EQ(keys.keyDown(world, "E"), nullptr);
    keys.keyUp(world, "E");
    EXPECT_NE(keys.keyDown(world, "E"), nullptr);
    EXPECT_EQ(clicks.size(), 2u);
    // The controller's button of the same binding does the same.
    EXPECT_NE(keys.padDown(world, "A"), nullptr);
    EXPECT_EQ(clicks.size(), 3u);
}

TEST_F(Bindings, ButtonsNoOneCouldPressTakeNoKey) {
    ControlState keys(controls);
    EXPECT_EQ(keys.keyDown(world, "B"), nullptr) << "its canvas is hidden";
    EXPECT_EQ(keys.keyDown(world, "Q"), nullptr) << "bound to nothing";
    // A front end that draws can say a button is covered.
    EXPECT_EQ(keys.keyDown(world, "E", [](const Button&) { return false; }), nullptr);
    EXPECT_TRUE(clicks.empty());
}

TEST_F(Bindings, AHoldingBindingHoldsItsVirtualButtonUntilLetGo) {
    ControlState keys(controls);
    keys.keyDown(world, "F");
    world.input().beginFrame();
    EXPECT_TRUE(world.input().buttonDown("Fire2"));
    EXPECT_TRUE(world.input().button("Fire2"));
    keys.keyUp(world, "F");
    world.input().beginFrame();
    EXPECT_TRUE(world.input().buttonUp("Fire2"));
    EXPECT_FALSE(world.input().button("Fire2"));
    // The pointer's right button and letting go of everything at once.
    keys.pointerDown(world, "Right");
    keys.keyDown(world, "W");
    EXPECT_EQ(keys.keyStick(), glm::vec2(0, 1));
    keys.releaseAll(world);
    EXPECT_FALSE(world.input().button("Fire2"));
    EXPECT_EQ(keys.keyStick(), glm::vec2(0));
    EXPECT_FALSE(keys.keyHeld("W"));
}

// A button shows exactly the keys whose press would press it now: a key
// reaching another button first, a greyed button, a hidden one or one a
// front end calls covered shows none. Whatever a key presses shows that key.
TEST_F(Bindings, AButtonShowsTheKeysThatPressItNow) {
    controls.bindings.push_back(binding({"Space", "E", "Return"}, {"/Root/Hud/Open"}));
    struct Case {
        const char* what;
        bool lockedOpen;  // "Locked" made pressable: it comes first on E
        bool covered;     // the front end says "Open" is under a panel
        const char* locked;
        const char* open;
    };
    const Case cases[] = {
        {"greyed button shows nothing; E once", false, false, "", "E/Space/Return"},
        {"first on E takes its hint", true, false, "E", "Space/Return"},
        {"covered button shows nothing", false, true, "", ""},
        {"a covered button's keys press nothing else", true, true, "E", ""},
    };
    Button* locked = world.findPath("/Root/Hud/Locked")->getComponent<Button>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        locked->setInteractable(c.lockedOpen);
        const ControlState::Reachable reachable = [&](const Button& b) {
            return !(c.covered && b.object().name() == "Open");
        };
        EXPECT_EQ(engine::keyLabel(world, controls, locked->object(), reachable), c.locked);
        EXPECT_EQ(engine::keyLabel(world, controls, *world.findPath("/Root/Hud/Open"), reachable),
                  c.open);
        EXPECT_EQ(
            engine::keyLabel(world, controls, *world.findPath("/Root/Hidden/Behind"), reachable),
            "")
            << "its canvas is hidden";
        EXPECT_EQ(engine::keyLabel(world, controls, *world.findPath("/Root"), reachable), "");
        // The key drawn is the key that presses: each key pressed lands on
        // the button that shows it.
        const auto labels = engine::keyLabels(world, controls, reachable);
        for (const char* key : {"E", "Space", "Return", "B"}) {
            ControlState keys(controls);
            Button* pressed = keys.keyDown(world, key, reachable);
            std::vector<const engine::Object*> showing;
            for (const auto& [button, label] : labels)
                if (("/" + label + "/").find("/" + std::string(key) + "/") != std::string::npos)
                    showing.push_back(button);
            EXPECT_EQ(showing, pressed ? std::vector<const engine::Object*>{&pressed->object()}
                                       : std::vector<const engine::Object*>{})
                << key;
        }
    }
    Controls padOnly;
    padOnly.bindings = {binding({}, {"Open"}, "", {"A"})};
    EXPECT_EQ(engine::keyLabel(world, padOnly, *world.findPath("/Root/Hud/Open")), "")
        << "a binding without keys shows none";
}

}  // namespace
