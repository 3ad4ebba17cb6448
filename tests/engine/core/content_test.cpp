// Content files: references by path, prefabs with overrides, and bad content
// reported with the file, object path and field instead of crashing.
#include "core_fixture.h"
#include "engine/content/content_library.h"

using namespace coretest;
using engine::Object;

namespace {

// Content finds this component under the registered name "EventHolder", not the C++ name. Its one
// field lets a scene bind calls on other objects in JSON, while a test reaches the same event from
// C++.
struct Holder : engine::Component {
    engine::Event onClick;
};

// A field of each kind: content sets `limit`, the component keeps `count`,
// and `panel` must name an object.
struct Keeper : engine::Component {
    int limit = 0;
    int count = 0;
    // Registered as required, so a load fails when the content leaves it out or writes null; the
    // check sees the value after overrides, which lets a prefab leave it to its instances.
    engine::Ref<Object> panel;
};

struct Lister : engine::Component {
    std::vector<engine::Ref<Object>> items;
};

class Content : public CoreTest {
protected:
    // Registration has to come before any load, since the loader knows component types and fields
    // only by the strings given here.
    void SetUp() override {
        CoreTest::SetUp();
        engine::Registry::get().add<Holder>("EventHolder").field("onClick", &Holder::onClick);
        engine::Registry::get().add<Lister>("Lister").field("items", &Lister::items);
        // The three calls give the fields different rules: field() may be set or left out, state()
        // is refused when content writes it, and required() must end up naming an object. A
        // misspelt field's error therefore lists "limit, panel" and leaves out "count".
        engine::Registry::get()
            .add<Keeper>("Keeper")
            .field("limit", &Keeper::limit)
            .state("count", &Keeper::count)
            .required("panel", &Keeper::panel);
    }
    // Writes the text as scene.json and loads it into the current world. The errors come back as a
    // copy, so they stay valid if the world is replaced. A scene that uses prefabs needs the
    // content root set on that same world first.
    std::vector<std::string> loadText(const std::string& text) {
        auto file = dir.write("scene.json", text);
        world->loadSceneFile(file, "S");
        return world->contentErrors();
    }
};

TEST_F(Content, ReferencesResolveByAbsoluteRelativeIndexAndPrefabRootPaths) {
    // The reference picks Deep by index, as the first child of Inner, so it still holds when an
    // instance renames that child.
    dir.write("prefabs/item.json", R"({
        "name": "Item",
        "components": [{"type": "Recorder", "id": "item", "other": "~/Inner/#0"}],
        "children": [{"name": "Inner", "children": [{"name": "Deep"}]}]
    })");
    // Prefab paths in the scene are looked up from this root, so it is set before the load.
    world->content().setRoot(dir.path());
    // In "/Root/#1/B" indexes count from 0: A is #0 and Box is #1, so the path leads to
    // /Root/Box/B. "../.." starts at B, goes up to Box and then to Root. Override keys are paths
    // from the instance's root, and the empty key is that root itself.
    auto errors = loadText(R"({"objects": [
        {"name": "Root", "components": [{"type": "Recorder", "id": "r", "other": "/Root/#1/B"}],
         "children": [{"name": "A"}, {"name": "Box", "children": [{"name": "B",
             "components": [{"type": "Recorder", "id": "b", "other": "../.."}]}]}]},
        {"prefab": "prefabs/item.json", "name": "Item1", "position": [1, 2, 3]},
        {"prefab": "prefabs/item.json", "name": "Item2",
         "override": {"Inner/Deep": {"name": "Renamed", "active": false},
                      "": {"components": {"Recorder": {"id": "second", "numbers": [1, 2.5]}}}}}
    ]})");
    // The streamed message is evaluated only when the assertion fails, so front() is never called
    // on an empty list.
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(world->findPath("/Root")->getComponent<Recorder>()->other.get(),
              world->findPath("/Root/Box/B"));
    EXPECT_EQ(world->findPath("/Root/Box/B")->getComponent<Recorder>()->other.get(),
              world->findPath("/Root"));
    auto* item1 = world->findPath("/Item1")->getComponent<Recorder>();
    EXPECT_EQ(item1->other.get(), world->findPath("/Item1/Inner/Deep"))
        << "~ is the prefab instance's root";
    EXPECT_EQ(world->findPath("/Item1")->transform().position(), glm::vec3(1, 2, 3));
    // The override replaces id and adds numbers, but does not mention other, so the prefab's own
    // reference stays in force.
    auto* item2 = world->findPath("/Item2")->getComponent<Recorder>();
    EXPECT_EQ(item2->id, "second");
    EXPECT_EQ(item2->numbers, (std::vector<float>{1, 2.5f}));
    // The override found the child by its prefab name, Deep; once the scene is built only the new
    // name leads to it.
    Object* renamed = world->findPath("/Item2/Inner/Renamed");
    ASSERT_NE(renamed, nullptr);
    EXPECT_FALSE(renamed->activeSelf());
    EXPECT_EQ(item2->other.get(), renamed) << "overrides apply before references resolve";
}

// "PATH/*" in place of an array of references: the children of PATH as the
// scene builds them (prefab instances expanded, overrides applied), so the
// list follows a child added, removed or renamed without a second edit.
TEST_F(Content, AListOfReferencesMayBeTheChildrenOfAnObject) {
    // `items` is raw JSON, quotes and brackets included, because it is pasted into the scene text
    // as the value of the field.
    struct Case {
        const char* items;
        std::vector<const char*> expected;  // paths; empty with `error`
        const char* error = nullptr;
    };
    const Case cases[] = {
        {R"("/Levels/*")", {"/Levels/One", "/Levels/Item", "/Levels/Three"}},
        {R"("./*")", {"/L/Mine"}},
        {R"("/Levels/Item/*")", {"/Levels/Item/Inner"}},
        {R"("/Levels/Three/*")", {}},
        {R"(["/Levels/#2", "/Levels/#0"])", {"/Levels/Three", "/Levels/One"}},
        {R"("/Nowhere/*")", {}, "Lister.items: dangling reference \"/Nowhere\""},
        {R"("/*")",
         {},
         "Lister.items: expected an array of a reference to an object or \"PATH/*\""},
        {R"("/Levels")", {}, "Lister.items: expected an array"},
    };
    dir.write("prefabs/item.json", R"({"name": "Item", "children": [{"name": "Inner"}]})");
    world->content().setRoot(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        // Each case gets its own world so that objects and errors of the case before cannot be
        // counted in this one. The content root belongs to the world, so it is set again.
        world = std::make_unique<engine::World>();
        world->content().setRoot(dir.path());
        const auto errors = loadText(std::string(R"({"objects": [
            {"name": "Levels", "children": [{"name": "One"}, {"prefab": "prefabs/item.json"},
                                            {"name": "Three"}]},
            {"name": "L", "children": [{"name": "Mine"}],
             "components": [{"type": "Lister", "items": )") +
                                     c.items + "}]}]}");
        // A failed load leaves no /L to look at, so an error case ends here.
        if (c.error) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
            continue;
        }
        ASSERT_TRUE(errors.empty()) << errors.front();
        const auto& items = world->findPath("/L")->getComponent<Lister>()->items;
        std::vector<std::string> found;
        // An empty reference becomes "(none)", which shows up as a mismatch in the comparison
        // instead of a null dereference.
        for (const auto& item : items) found.push_back(item ? item->path() : "(none)");
        // The expected paths are turned into strings so that text is compared, not pointers.
        EXPECT_EQ(found, std::vector<std::string>(c.expected.begin(), c.expected.end()));
    }
}

TEST_F(Content, ButtonLikeBindingsAreCheckedAtLoadAndCallWithoutLookups) {
    // A call is written as "Type.Operation" and runs on the target's component of that type.
    // "GameObject.SetActive" acts on the object itself, which is why Panel needs no components.
    // Panel starts inactive so that the call has a visible effect.
    auto errors = loadText(R"({"objects": [
        {"name": "Target", "components": [{"type": "Recorder", "id": "t"}]},
        {"name": "Panel", "active": false},
        {"name": "Button", "components": [{"type": "EventHolder", "onClick": [
            {"target": "/Target", "call": "Recorder.Ping"},
            {"target": "/Target", "call": "Recorder.PingInt", "arg": 7},
            {"target": "/Panel", "call": "GameObject.SetActive", "arg": true}]}]}
    ]})");
    ASSERT_TRUE(errors.empty()) << errors.front();
    auto* holder = world->findPath("/Button")->getComponent<Holder>();
    int runtimeCalls = 0;
    // The listener captures a local by reference, so it may only run while this test does.
    holder->onClick.addListener([&] { ++runtimeCalls; });
    holder->onClick.invoke();
    auto* target = world->findPath("/Target")->getComponent<Recorder>();
    EXPECT_EQ(target->pings, 1);
    EXPECT_EQ(target->lastArg, 7);
    EXPECT_TRUE(world->findPath("/Panel")->activeSelf());
    EXPECT_EQ(runtimeCalls, 1);
    // The second invoke takes pings from 1 to 2 through the content's binding, while runtimeCalls
    // stays at 1 because its listener is gone.
    holder->onClick.removeAllListeners();
    holder->onClick.invoke();
    EXPECT_EQ(target->pings, 2) << "removing listeners keeps the content's bindings";
    EXPECT_EQ(runtimeCalls, 1);
}

// One broken scene and the complaint it must cause. The scenes call their object A, which the test
// relies on when it checks that nothing was kept.
struct BadCase {
    const char* name;
    const char* scene;
    const char* expected;  // a fragment of the single error
};

// Content already derives from the test base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class BadContent : public Content, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadContent, IsReportedWithWhereAndWhat) {
    const BadCase& c = GetParam();
    auto errors = loadText(c.scene);
    // Fatal, because the checks below read errors[0].
    ASSERT_FALSE(errors.empty()) << c.name;
    EXPECT_NE(errors[0].find(c.expected), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("scene.json"), std::string::npos) << "names the file: " << errors[0];
    EXPECT_EQ(world->findPath("/A"), nullptr) << "nothing of a broken scene is kept";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadContent,
    ::testing::Values(
        BadCase{"malformed", "{\"objects\": [\n  {\"name\": \"A\",,}\n]}", "scene.json:2:"},
        BadCase{"unknown type", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
                "object /A: unknown component type \"Nope\""},
        BadCase{"unknown field",
                R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "idd": "x"}]}]})",
                "Recorder: unknown field \"idd\""},
        BadCase{"unknown field lists only what content may set",
                R"({"objects": [{"name": "A", "components": [{"type": "Keeper", "panel": "/A",
                 "cont": 3}]}]})",
                "Keeper: unknown field \"cont\" (Keeper has: limit, panel)"},
        BadCase{"wrong type",
                R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "id": 3}]}]})",
                "Recorder.id: expected a string, found the number 3"},
        BadCase{
            "array element",
            R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "numbers": [1, "x"]}]}]})",
            "Recorder.numbers: expected a number"},
        BadCase{
            "dangling",
            R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "other": "/A/Nope"}]}]})",
            "Recorder.other: dangling reference \"/A/Nope\""},
        BadCase{"unknown op", R"({"objects": [{"name": "A", "components": [{"type": "EventHolder",
                 "onClick": [{"target": "/A", "call": "Recorder.Pong"}]}]}]})",
                "Recorder has no operation \"Pong\""},
        BadCase{
            "wrong arg",
            R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}, {"type": "EventHolder",
                 "onClick": [{"target": "/A", "call": "Recorder.PingInt", "arg": "seven"}]}]}]})",
            "PingInt(int) expects an integer"},
        BadCase{"target lacks component",
                R"({"objects": [{"name": "A", "components": [{"type": "EventHolder",
                 "onClick": [{"target": "/A", "call": "Recorder.Ping"}]}]}]})",
                "target /A has no Recorder component"},
        BadCase{"unknown object key", R"({"objects": [{"name": "A", "positon": [0, 0, 0]}]})",
                "unknown key \"positon\""},
        BadCase{"missing prefab", R"({"objects": [{"prefab": "prefabs/none.json", "name": "A"}]})",
                "no such content file"},
        BadCase{"bad vector", R"({"objects": [{"name": "A", "position": [0, 0]}]})",
                "\"position\" must be an array of 3 numbers"},
        BadCase{"state set by content",
                R"({"objects": [{"name": "A", "components": [{"type": "Keeper", "panel": "/A",
                 "count": 3}]}]})",
                "object /A: Keeper.count: \"count\" is state that Keeper keeps for itself"},
        BadCase{"required reference missing",
                R"({"objects": [{"name": "A", "components": [{"type": "Keeper", "limit": 2}]}]})",
                "object /A: Keeper.panel: \"panel\" must name an object"},
        BadCase{
            "required reference null",
            R"({"objects": [{"name": "A", "components": [{"type": "Keeper", "panel": null}]}]})",
            "object /A: Keeper.panel: \"panel\" must name an object"}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "unknown type" becomes
        // "unknown_type". Two cases must not become equal this way, since names have to be unique.
        std::string n = info.param.name;
        // The cast matters because isalnum is undefined for negative char values.
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// "^/" names an object from the root of the prefab file the reference is
// written in, also inside the override of an instance nested in it, where
// "~/" is the nested instance's root; so the file never spells its own name
// and an instance renamed by whoever places it still finds its parts.
TEST_F(Content, OuterRootReferencesNameTheFilesOwnObjectsWhateverItsInstanceIsCalled) {
    dir.write("prefabs/step.json", R"({"name": "Step", "components": [
        {"type": "Recorder", "id": "step", "other": "~/Inside"}],
        "children": [{"name": "Inside"}]})");
    // "^" alone is the root of this file's instance. Btn's override lands on Step's root but is
    // written here, so its "^/Remote" starts at Level; Plain has no override and keeps Step's own
    // reference.
    dir.write("prefabs/level.json", R"({"name": "Level", "children": [
        {"name": "Remote", "components": [{"type": "Recorder", "id": "own", "other": "^"}]},
        {"prefab": "prefabs/step.json", "name": "Btn",
         "override": {"": {"components": {"Recorder": {"other": "^/Remote"}}}}},
        {"prefab": "prefabs/step.json", "name": "Plain"}]})");
    world->content().setRoot(dir.path());
    // Neither instance keeps the name Level, and two stand side by side, so a reference that
    // spelled the name or strayed into the sibling would fail the checks below.
    auto errors = loadText(R"({"objects": [{"name": "Levels", "children": [
        {"prefab": "prefabs/level.json", "name": "Kitchen"},
        {"prefab": "prefabs/level.json", "name": "Garden"}]}]})");
    ASSERT_TRUE(errors.empty()) << errors.front();
    for (const char* level : {"/Levels/Kitchen", "/Levels/Garden"}) {
        SCOPED_TRACE(level);
        const std::string root = level;
        EXPECT_EQ(world->findPath(root + "/Btn")->getComponent<Recorder>()->other.get(),
                  world->findPath(root + "/Remote"));
        EXPECT_EQ(world->findPath(root + "/Remote")->getComponent<Recorder>()->other.get(),
                  world->findPath(root));
        EXPECT_EQ(world->findPath(root + "/Plain")->getComponent<Recorder>()->other.get(),
                  world->findPath(root + "/Plain/Inside"))
            << "the nested file's own \"~/\" is untouched";
    }
}

TEST_F(Content, AnOuterRootReferenceThatFindsNothingSaysWhatWasWritten) {
    dir.write("prefabs/level.json", R"({"name": "Level", "components": [
        {"type": "Recorder", "other": "^/Nope"}]})");
    world->content().setRoot(dir.path());
    // The second object is written in the scene itself, where "^" has no meaning, so the form of
    // the reference is refused rather than reported as dangling.
    auto errors = loadText(R"({"objects": [{"prefab": "prefabs/level.json"},
        {"name": "B", "components": [{"type": "Recorder", "other": "^/Level"}]}]})");
    // Both mistakes are reported by one load, in scene order; the first does not stop the search
    // for the second.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("Recorder.other: dangling reference \"^/Nope\": no such object"),
              std::string::npos)
        << errors[0];
    EXPECT_NE(errors[1].find("object /B: Recorder.other: reference \"^/Level\": \"^\" names the "
                             "root of the prefab file it is written in, and this is written in no "
                             "prefab"),
              std::string::npos)
        << errors[1];
}

// A prefab may leave a required reference to each instance, which fills it
// through an override; the state field reads back as the component keeps it.
TEST_F(Content, ARequiredReferenceFilledByTheInstanceLoads) {
    dir.write("prefabs/keeper.json",
              R"({"name": "K", "components": [{"type": "Keeper", "limit": 4}],
                  "children": [{"name": "Panel"}]})");
    world->content().setRoot(dir.path());
    // "~/Panel" starts at the instance's root, here A, so it finds the Panel child that came with
    // the prefab.
    auto errors = loadText(R"({"objects": [{"prefab": "prefabs/keeper.json", "name": "A",
        "override": {"": {"components": {"Keeper": {"panel": "~/Panel"}}}}}]})");
    ASSERT_TRUE(errors.empty()) << errors.front();
    auto* keeper = world->findPath("/A")->getComponent<Keeper>();
    EXPECT_EQ(keeper->panel.get(), world->findPath("/A/Panel"));
    // Content may not set this field, so the test changes it in C++ and reads it back through the
    // registered description, which returns the component's current value.
    keeper->count = 7;
    const engine::FieldInfo* count = keeper->type().findField("count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->kind, engine::FieldKind::State);
    EXPECT_EQ(count->value(*keeper), 7);
}

// A dangling required reference is reported once, as dangling.
TEST_F(Content, ADanglingRequiredReferenceIsReportedOnce) {
    auto errors = loadText(
        R"({"objects": [{"name": "A", "components": [{"type": "Keeper", "panel": "/Nope"}]}]})");
    // The failed reference leaves panel empty, which must not add a second "must name an object"
    // error.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Keeper.panel: dangling reference \"/Nope\""), std::string::npos)
        << errors[0];
}

TEST_F(Content, APrefabThatContainsItselfIsAnErrorNotARecursion) {
    dir.write("prefabs/loop.json",
              R"({"name": "Loop", "children": [{"prefab": "prefabs/loop.json"}]})");
    world->content().setRoot(dir.path());
    auto errors = loadText(R"({"objects": [{"prefab": "prefabs/loop.json", "name": "A"}]})");
    // The cycle is cut where the file first comes up inside itself, giving one error instead of
    // one for each level of nesting.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("prefab prefabs/loop.json includes itself"), std::string::npos)
        << errors[0];
}

}  // namespace
