// Each level runs in a fresh world that loads the same scene: the scene's
// expansion (its prefab instances replaced by their objects) is kept between
// loads, and must never outlive an edit of the scene or of a prefab it uses,
// nor be shared between content folders, nor hide an error. So is the way
// the objects were built from it, which the next load repeats: it must make
// the world a build from the description makes, errors included.
#include <fmt/format.h>

#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>

#include "engine/content/content_library.h"
#include "engine/content/scene_loader.h"
#include "engine/core/registry.h"
#include "tests/engine/core/core_fixture.h"

using namespace coretest;

namespace {

class SceneExpansion : public CoreTest {
protected:
    // A fresh world on `root`, the scene loaded; the id the prefab's object got.
    std::string loadedId(const std::filesystem::path& root, const std::filesystem::path& scene) {
        world = std::make_unique<engine::World>();
        world->content().setRoot(root);
        world->loadSceneFile(scene, "S");
        errors = world->contentErrors();
        engine::Object* o = world->findPath("/Holder/Thing");
        auto* r = o ? o->getComponent<Recorder>() : nullptr;
        return r ? r->id : "(none)";
    }
    static std::string prefab(const std::string& id) {
        return R"({"name": "Thing", "components": [{"type": "Recorder", "id": ")" + id + R"("}]})";
    }
    std::vector<std::string> errors;
};

constexpr const char* kScene =
    R"({"objects": [{"name": "Holder", "children": [{"prefab": "p.json"}]}]})";

TEST_F(SceneExpansion, FollowsEditsOfThePrefabAndTheScene) {
    const auto root = dir.path() / "a";
    dir.write("a/p.json", prefab("one"));
    const auto scene = dir.write("a/scene.json", kScene);
    EXPECT_EQ(loadedId(root, scene), "one");
    EXPECT_EQ(loadedId(root, scene), "one");
    // The same length, written straight after.
    dir.write("a/p.json", prefab("two"));
    EXPECT_EQ(loadedId(root, scene), "two") << "an edited prefab is expanded afresh";
    dir.write("a/q.json", prefab("six"));
    dir.write("a/scene.json",
              R"({"objects": [{"name": "Holder", "children": [{"prefab": "q.json"}]}]})");
    EXPECT_EQ(loadedId(root, scene), "six") << "an edited scene is expanded afresh";
    EXPECT_TRUE(errors.empty());
}

TEST_F(SceneExpansion, IsNotSharedBetweenContentFolders) {
    // One scene file, two folders whose p.json differ.
    dir.write("a/p.json", prefab("from-a"));
    dir.write("b/p.json", prefab("from-b"));
    const auto scene = dir.write("scene.json", kScene);
    EXPECT_EQ(loadedId(dir.path() / "a", scene), "from-a");
    EXPECT_EQ(loadedId(dir.path() / "b", scene), "from-b");
}

TEST_F(SceneExpansion, ErrorsAreReportedAtEveryLoad) {
    const auto root = dir.path() / "a";
    const auto scene = dir.write("a/scene.json", kScene);
    for (int load = 0; load < 2; ++load) {
        EXPECT_EQ(loadedId(root, scene), "(none)");
        ASSERT_EQ(errors.size(), 1u) << "load " << load;
        EXPECT_NE(errors[0].find("p.json"), std::string::npos) << errors[0];
    }
    // The missing prefab appears: the next load finds it.
    dir.write("a/p.json", prefab("late"));
    EXPECT_EQ(loadedId(root, scene), "late");
    EXPECT_TRUE(errors.empty());
}

// "defaults" on an object: a component below it that leaves a field out
// takes the value from the nearest enclosing object that names it, so a
// wiring every part of a scene shares is written once.
TEST_F(SceneExpansion, DefaultsFillTheFieldsAComponentLeavesOut) {
    struct Case {
        const char* what;
        std::string scene;
        const char* id;     // of /Holder/.../Thing's Recorder
        const char* error;  // nullptr: none
    };
    const std::string target = R"({"name": "Target"})";
    const auto scene = [&](const std::string& holderExtra, const std::string& child) {
        return R"({"objects": [)" + target + R"(, {"name": "Holder")" + holderExtra +
               R"(, "children": [)" + child + "]}]}";
    };
    const std::string bare = R"({"name": "Thing", "components": [{"type": "Recorder"}]})";
    const Case cases[] = {
        {"filled from the holder", scene(R"(, "defaults": {"id": "shared"})", bare), "shared",
         nullptr},
        {"the component's own value wins",
         scene(R"(, "defaults": {"id": "shared"})",
               R"({"name": "Thing", "components": [{"type": "Recorder", "id": "own"}]})"),
         "own", nullptr},
        {"the nearest object wins",
         scene(R"(, "defaults": {"id": "outer"})",
               R"({"name": "Mid", "defaults": {"id": "inner"}, "children": [)" + bare + "]}"),
         "inner", nullptr},
        {"through a prefab instance",
         scene(R"(, "defaults": {"id": "shared"})", R"({"prefab": "p.json"})"), "shared", nullptr},
        {"on the instance itself",
         scene("", R"({"prefab": "p.json", "defaults": {"id": "on-instance"}})"), "on-instance",
         nullptr},
        {"a name no field has is passed over", scene(R"(, "defaults": {"nothing": 1})", bare), "?",
         nullptr},
        {"a value that does not fit the field", scene(R"(, "defaults": {"id": [1]})", bare), "?",
         "Recorder.id"},
        {"defaults that are no object", scene(R"(, "defaults": ["id"])", bare), "?",
         "\"defaults\" must be an object"},
    };
    const auto root = dir.path() / "d";
    dir.write("d/p.json", R"({"name": "Thing", "components": [{"type": "Recorder"}]})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = dir.write("d/scene.json", c.scene);
        world = std::make_unique<engine::World>();
        world->content().setRoot(root);
        const bool loaded = world->loadSceneFile(file, "S");
        const auto& errors = world->contentErrors();
        if (!c.error) {
            ASSERT_TRUE(loaded) << (errors.empty() ? "" : errors[0]);
            engine::Object* thing = world->findObject("Thing");
            ASSERT_NE(thing, nullptr);
            EXPECT_EQ(thing->getComponent<Recorder>()->id, c.id);
        } else {
            EXPECT_FALSE(loaded);
            ASSERT_FALSE(errors.empty());
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        }
    }
    // A reference among the defaults resolves like one written in place.
    const auto file =
        dir.write("d/scene.json", scene(R"(, "defaults": {"other": "/Target"})", bare));
    world = std::make_unique<engine::World>();
    world->content().setRoot(root);
    ASSERT_TRUE(world->loadSceneFile(file, "S"));
    EXPECT_EQ(world->findObject("Thing")->getComponent<Recorder>()->other.get(),
              world->findPath("/Target"));
}

// A value from "defaults" is applied far from where it was written: an
// error in it names the file and line of the entry, the object it landed
// on and the object whose "defaults" hold it.
TEST_F(SceneExpansion, AnErrorInADefaultsValueNamesTheLineOfTheEntry) {
    struct Case {
        const char* what;
        std::string holder;  // the Holder object's description, from its second line
        const char* where;   // the start of the error
        const char* what_;   // a part of the error
    };
    const char* bare = R"({"name": "Thing", "components": [{"type": "Recorder"}]})";
    const Case cases[] = {
        {"a value that does not fit the field",
         std::string("\n  \"defaults\": {\n    \"id\": [1]},\n  \"children\": [") + bare + "]",
         "scene.json:3:5",
         "object /Holder/Thing: Recorder.id (filled from the \"defaults\" of /Holder): expected a "
         "string"},
        {"a reference that names nothing",
         std::string("\n  \"defaults\": {\"id\": \"x\",\n    \"other\": \"/Nowhere\"},\n  "
                     "\"children\": [") +
             bare + "]",
         "scene.json:3:5",
         "Recorder.other (filled from the \"defaults\" of /Holder): dangling reference "
         "\"/Nowhere\""},
        {"on a prefab instance",
         "\n  \"children\": [{\"prefab\": \"p.json\",\n    \"defaults\": {\"id\": 7}}]",
         "scene.json:3:18",
         "object /Holder/Thing: Recorder.id (filled from the \"defaults\" of /Holder/Thing)"},
        {"in a prefab's own root", "\n  \"children\": [{\"prefab\": \"q.json\"}]", "q.json:2:16",
         "object /Holder/Box/Thing: Recorder.id (filled from the \"defaults\" of /Holder/Box)"},
    };
    const auto root = dir.path() / "e";
    dir.write("e/p.json", bare);
    dir.write("e/q.json", std::string(R"({"root": {"name": "Box",)") +
                              "\n  \"defaults\": {\"id\": false}, \"children\": [" + bare + "]}}");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file =
            dir.write("e/scene.json", R"({"objects": [{"name": "Holder",)" + c.holder + "}]}");
        world = std::make_unique<engine::World>();
        world->content().setRoot(root);
        EXPECT_FALSE(world->loadSceneFile(file, "S"));
        const auto& errors = world->contentErrors();
        ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "" : errors[0]);
        EXPECT_NE(errors[0].find(c.where), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.what_), std::string::npos) << errors[0];
    }
}

// Everything a load gives the objects: names, tags, flags, poses, and each
// component's type, switch and field values (references as paths), in scene
// order.
std::string describeWorld(const engine::World& world) {
    std::string out;
    world.visit([&](engine::Object& o) {
        const auto& t = o.transform();
        const glm::quat r = t.localRotation();
        out += fmt::format("{} tag={} on={} at=({},{},{}) turn=({},{},{},{}) size=({},{},{})\n",
                           o.path(), o.tag(), o.activeSelf(), t.localPosition().x,
                           t.localPosition().y, t.localPosition().z, r.w, r.x, r.y, r.z,
                           t.localScale().x, t.localScale().y, t.localScale().z);
        for (const auto& c : o.components()) {
            out += fmt::format("  {} enabled={}", c->type().name, c->enabled());
            for (const engine::FieldInfo& f : c->type().fields)
                if (f.value) out += " " + f.name + "=" + f.value(*c).dump();
            out += "\n";
        }
        return true;
    });
    return out;
}

// A scene with what a level uses: a level prefab holding another, an
// override, the level naming its own parts from its root ("^/"), defaults
// on the scene's holder and the level's, tags, switches and poses.
class RepeatedBuild : public SceneExpansion {
protected:
    void SetUp() override {
        SceneExpansion::SetUp();
        dir.write("r/part.json", R"({"root": {"name": "Part", "tag": "Piece", "children": [
            {"name": "Knob", "position": [1, 2, 3], "rotation": [0, 90, 0],
             "components": [{"type": "Recorder", "id": "knob", "other": "~/Off"}]},
            {"name": "Off", "active": false,
             "components": [{"type": "Recorder", "enabled": false, "numbers": [1, 2]}]}]}})");
        dir.write("r/level.json", R"({"root": {"name": "Level", "scale": [2, 2, 2],
            "defaults": {"numbers": [7]},
            "children": [
              {"prefab": "part.json", "name": "Left",
               "override": {"Knob": {"components": {"Recorder": {"other": "^/Right/Knob"}}},
                            "Off": {"active": true}}},
              {"prefab": "part.json", "name": "Right", "position": [0, 0, 5]},
              {"name": "Plain", "components": [{"type": "Recorder", "other": "/Target"},
                                               {"type": "Quiet"}]}]}})");
        scene = dir.write("r/scene.json", R"({"objects": [
            {"name": "Target", "tag": "Goal"},
            {"name": "Holder", "defaults": {"id": "from-holder", "other": "/Target"},
             "children": [{"prefab": "level.json"}, {"prefab": "level.json", "name": "Again"}]}]})");
    }
    void TearDown() override { engine::keepBuiltScenes(true); }
    // A fresh world with the scene loaded, described; its errors in `errors`.
    std::string loadFresh(bool keep, const char* before = nullptr) {
        engine::keepBuiltScenes(keep);
        world = std::make_unique<engine::World>();
        world->content().setRoot(dir.path() / "r");
        if (before) world->createObject(before);
        world->loadSceneFile(scene, "S");
        errors = world->contentErrors();
        return describeWorld(*world);
    }
    std::filesystem::path scene;
};

TEST_F(RepeatedBuild, MakesTheWorldABuildFromTheDescriptionMakes) {
    const std::string described = loadFresh(false);
    ASSERT_TRUE(errors.empty()) << errors[0];
    EXPECT_FALSE(engine::keepsBuiltScene(scene)) << "nothing is kept while keeping is off";
    // The second level's own "^/Right/Knob", not the first's.
    ASSERT_NE(described.find("/Holder/Again/Left/Knob tag=Untagged on=true at=(1,2,3)"),
              std::string::npos)
        << described;
    ASSERT_NE(described.find(R"(other="/Holder/Again/Right/Knob")"), std::string::npos)
        << described;
    EXPECT_EQ(loadFresh(true), described) << "the build that is kept";
    ASSERT_TRUE(engine::keepsBuiltScene(scene));
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        EXPECT_EQ(loadFresh(true), described) << "the build repeated";
        EXPECT_TRUE(errors.empty());
    }
    // An edit of a prefab the scene uses is built from its description again.
    dir.write("r/part.json", R"({"root": {"name": "Part"}})");
    EXPECT_NE(loadFresh(true), described);
}

// What the files cannot tell (an object elsewhere in the world that a
// reference names) fails the same way, with the same words, whether the
// build is repeated or read from the description.
TEST_F(RepeatedBuild, ReportsTheErrorsABuildFromTheDescriptionReports) {
    dir.write("r/level.json", R"({"root": {"name": "Level", "children": [
              {"prefab": "part.json", "name": "Left",
               "override": {"Knob": {"components": {"Recorder": {"other": "/Elsewhere/A"}}}}},
              {"name": "Plain", "components": [{"type": "Recorder", "other": "/Elsewhere"}]},
              {"name": "Bare", "components": [{"type": "Recorder"}]}]}})");
    dir.write("r/scene.json", R"({"objects": [
            {"name": "Holder", "defaults": {"id": "x", "other": "/Elsewhere"},
             "children": [{"prefab": "level.json"}]}]})");
    loadFresh(true, "Elsewhere");
    ASSERT_EQ(errors.size(), 1u) << "only /Elsewhere/A is missing";
    ASSERT_FALSE(engine::keepsBuiltScene(scene)) << "a build with errors is not kept";
    // Kept once the reference is gone, then loaded where /Elsewhere is missing.
    dir.write("r/level.json", R"({"root": {"name": "Level", "children": [
              {"prefab": "part.json", "name": "Left",
               "override": {"Knob": {"components": {"Recorder": {"other": "/Elsewhere"}}}}},
              {"name": "Plain", "components": [{"type": "Recorder", "other": "/Elsewhere"}]},
              {"name": "Bare", "components": [{"type": "Recorder"}]}]}})");
    loadFresh(true, "Elsewhere");
    ASSERT_TRUE(errors.empty()) << errors[0];
    ASSERT_TRUE(engine::keepsBuiltScene(scene));
    loadFresh(true);
    const auto repeated = errors;
    loadFresh(false);
    const auto described = errors;
    ASSERT_EQ(described.size(), 4u) << "the override's, the level's and two from the defaults";
    EXPECT_EQ(repeated, described);
    EXPECT_NE(described[0].find("level.json:3:"), std::string::npos)
        << "the override names the line that wrote it: " << described[0];
}

}  // namespace
