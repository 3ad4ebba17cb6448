/*
 * Loads a small menu from JSON into a World and checks how its button, label, groups and images
 * behave. A click on the button passes through its enabled and interactable state and that of the
 * objects above it, then runs the content bindings, then the listeners added in code. Trace events
 * are collected in a shared list, so tests can check what was reported as well as what changed.
 * That list is cleared once setup is done, which lets a test count or index events from its own
 * first action.
 */
#include "engine/ui/ui.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/content/scene_loader.h"
#include "engine/core/world.h"
#include "engine/engine.h"

namespace {

using engine::Button;
using engine::Canvas;
using engine::CanvasGroup;
using engine::Image;
using engine::Object;
using engine::Text;
using engine::World;
using nlohmann::json;

// A button three levels down, each level carrying one kind of blocker, and
// a label the button's content binding writes to.
const json kMenu = json::parse(R"({
  "name": "Root",
  "components": [{"type": "Canvas"}, {"type": "CanvasGroup"}],
  "children": [
    {"name": "Panel", "components": [{"type": "CanvasGroup", "alpha": 0.5}],
     "children": [
       {"name": "Play", "components": [
         {"type": "Image", "color": [0, 1, 0, 1]},
         {"type": "Button", "onClick": [{"target": "../../Label", "call": "Text.SetText", "arg": "clicked"}]}
       ]}
     ]},
    {"name": "Label", "components": [{"type": "Text", "text": "idle", "color": [1, 0, 0, 1]}]}
  ]
})");

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::registerEngineTypes();
        // Added before the menu is loaded, so events traced by loading are collected too; the
        // clear at the end of SetUp drops them.
        world.trace().addSink([this](const engine::TraceEvent& e) { events.push_back(e); });
        Object* root = nullptr;
        auto errors = engine::instantiateObject(world, kMenu, nullptr, "menu", &root);
        ASSERT_TRUE(errors.empty()) << errors.front();
        ASSERT_NE(root, nullptr);
        button = world.findPath("/Root/Panel/Play")->getComponent<Button>();
        label = world.findPath("/Root/Label")->getComponent<Text>();
        ASSERT_NE(button, nullptr);
        ASSERT_NE(label, nullptr);
        events.clear();
    }
    // Each comparison adds 1 when the name matches and 0 otherwise.
    int count(const std::string& event) const {
        int n = 0;
        for (auto& e : events) n += e.event == event;
        return n;
    }

    engine::World world;
    std::vector<engine::TraceEvent> events;
    Button* button = nullptr;
    Text* label = nullptr;
};

TEST_F(UiTest, ContentFieldsAreLoaded) {
    EXPECT_EQ(label->text(), "idle");
    EXPECT_EQ(label->color(), glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(button->getComponent<Image>()->color(), glm::vec4(0, 1, 0, 1));
    EXPECT_FLOAT_EQ(world.findPath("/Root/Panel")->getComponent<CanvasGroup>()->alpha(), 0.5f);
    EXPECT_TRUE(button->interactable());
    EXPECT_EQ(button->onClick().bindings().size(), 1u);
}

// Runs each blocker in a world of its own and checks both answers: whyNotClickable gives the
// reason, and click refuses with no effect on the label and no click event. The panel's alpha of
// 0.5 is present in the "nothing" case too, so a half-transparent group does not block.
TEST_F(UiTest, EachBlockerStopsTheClickAndIsNamed) {
    struct Case {
        const char* name;
        std::function<void(World&)> block;
        const char* reason;  // "" = clickable
    };
    // Takes the world as an argument because the blockers act on the case's fresh world, not on
    // the fixture's.
    auto group = [](World& w, const char* path) {
        return w.findPath(path)->getComponent<CanvasGroup>();
    };
    const Case cases[] = {
        {"nothing", [](World&) {}, ""},
        {"parent inactive", [](World& w) { w.findPath("/Root/Panel")->setActive(false); },
         "/Root/Panel/Play is not active"},
        {"button disabled",
         [](World& w) {
             w.findPath("/Root/Panel/Play")->getComponent<Button>()->setEnabled(false);
         },
         "Button on /Root/Panel/Play is disabled"},
        {"not interactable",
         [](World& w) {
             w.findPath("/Root/Panel/Play")->getComponent<Button>()->setInteractable(false);
         },
         "Button on /Root/Panel/Play is not interactable"},
        {"image disabled",
         [](World& w) { w.findPath("/Root/Panel/Play")->getComponent<Image>()->setEnabled(false); },
         "Image on /Root/Panel/Play is disabled"},
        {"root canvas disabled",
         [](World& w) { w.findPath("/Root")->getComponent<Canvas>()->setEnabled(false); },
         "Canvas on /Root is disabled"},
        {"parent group not interactable",
         [&](World& w) { group(w, "/Root/Panel")->setInteractable(false); },
         "CanvasGroup on /Root/Panel is not interactable"},
        {"root group not interactable",
         [&](World& w) { group(w, "/Root")->setInteractable(false); },
         "CanvasGroup on /Root is not interactable"},
        // A switched-off group no longer governs its children.
        {"disabled group ignored",
         [&](World& w) {
             // The group has to block first, as in the case above; disabling a group that blocked
             // nothing would prove nothing.
             group(w, "/Root/Panel")->setInteractable(false);
             group(w, "/Root/Panel")->setEnabled(false);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Blockers are not undone, so a shared world would keep the panel inactive from the second
        // case on and hide what the later ones do.
        engine::World fresh;
        fresh.trace().addSink([this](const engine::TraceEvent& e) { events.push_back(e); });
        Object* root = nullptr;
        ASSERT_TRUE(engine::instantiateObject(fresh, kMenu, nullptr, "menu", &root).empty());
        Button* b = fresh.findPath("/Root/Panel/Play")->getComponent<Button>();
        Text* l = fresh.findPath("/Root/Label")->getComponent<Text>();
        c.block(fresh);
        // Blocking can trace events itself, as the button's setInteractable does; they must go, or
        // the first event below would not be the click.
        events.clear();
        const std::string why = b->whyNotClickable();
        // An empty reason string starts with its terminating zero, which marks the clickable
        // cases.
        if (*c.reason == 0) {
            EXPECT_EQ(why, "");
            EXPECT_TRUE(b->click());
            // The binding's target "../../Label" is resolved from Play: up to Panel, up to Root,
            // then down to Label.
            EXPECT_EQ(l->text(), "clicked");
            // More than one event is fine: the binding changes the label from "idle" to "clicked",
            // which is traced as well. The click has to come first.
            ASSERT_GE(events.size(), 1u);
            EXPECT_EQ(events.front().event, "click");
            EXPECT_EQ(events.front().fields["path"], "/Root/Panel/Play");
        } else {
            // Looks for the reason within the message, so the message may say more than the case
            // lists.
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
            EXPECT_FALSE(b->click());
            EXPECT_EQ(l->text(), "idle");
            EXPECT_EQ(count("click"), 0);
        }
    }
}

TEST_F(UiTest, RemovingListenersKeepsContentBindings) {
    std::vector<std::string> calls;
    button->onClick().addListener([&] { calls.push_back("listener:" + label->text()); });
    ASSERT_TRUE(button->click());
    // Bindings run before listeners, so the listener sees the bound text.
    EXPECT_EQ(calls, std::vector<std::string>{"listener:clicked"});

    button->onClick().removeAllListeners();
    // Put back to "idle" so that "clicked" below can come only from the second click's binding.
    label->setText("idle");
    ASSERT_TRUE(button->click());
    EXPECT_EQ(label->text(), "clicked");
    // Still the one call from the first click: the removed listener did not run again.
    EXPECT_EQ(calls.size(), 1u);
}

// Six calls, but two real changes: the label to "Score: 1" and the button to not interactable.
// Setting a value that is already there leaves no event, so the exact count and the order are both
// checked.
TEST_F(UiTest, TextAndInteractableAreTracedOnlyWhenTheyChange) {
    label->setText("idle");  // same as loaded
    label->setText("Score: 1");
    label->setText("Score: 1");
    button->setInteractable(true);  // already
    button->setInteractable(false);
    button->setInteractable(false);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event, "text");
    EXPECT_EQ(events[0].fields["path"], "/Root/Label");
    EXPECT_EQ(events[0].fields["text"], "Score: 1");
    EXPECT_EQ(events[1].event, "interactable");
    EXPECT_EQ(events[1].fields["interactable"], false);
}

TEST_F(UiTest, FillAmountStaysWithinZeroAndOne) {
    Image* image = button->getComponent<Image>();
    // Pairs of the value set and the value read back: one inside the range, one below, one above,
    // and the lower limit itself.
    const std::pair<float, float> cases[] = {
        {0.25f, 0.25f}, {-1.0f, 0.0f}, {2.0f, 1.0f}, {0.0f, 0.0f}};
    for (auto [set, expected] : cases) {
        image->setFillAmount(set);
        EXPECT_FLOAT_EQ(image->fillAmount(), expected) << "set " << set;
    }
    // The limit holds for values loaded from content too, not just for the setter: a fillAmount of
    // 3 is read back as 1.
    Object* bar = nullptr;
    ASSERT_TRUE(engine::instantiateObject(
                    world,
                    json::parse(R"({"name":"Bar","components":[{"type":"Image","fillAmount":3}]})"),
                    nullptr, "test", &bar)
                    .empty());
    EXPECT_FLOAT_EQ(bar->getComponent<Image>()->fillAmount(), 1.0f);
}

// A string where a boolean belongs is reported in the returned errors, not thrown. The single
// message must name the component with its field, and the source name passed in, so that a content
// author can find the place.
TEST_F(UiTest, BadFieldValueNamesTheField) {
    auto errors = engine::instantiateObject(
        world, json::parse(R"({"name":"B","components":[{"type":"Button","interactable":"yes"}]})"),
        nullptr, "menu.json");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Button.interactable"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("menu.json"), std::string::npos) << errors[0];
}

}  // namespace
