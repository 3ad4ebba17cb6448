/*
 * Builds small scenes from JSON text and checks what the renderer, light, camera and
 * scene-settings components make of them. Material files come from a temporary folder set as the
 * world's content root, and changes are observed through trace events collected by a sink. The
 * camera and mesh tests are table driven: each case loads into a World of its own, so a change
 * made for one case can't leak into the next. Loading reports problems as a list of strings, so an
 * empty list means success.
 */
#include "engine/render/render.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/content/content_library.h"
#include "engine/content/scene_loader.h"
#include "engine/core/world.h"
#include "engine/engine.h"

namespace {

using engine::Camera;
using engine::Light;
using engine::Object;
using engine::Renderer;
using engine::World;
using nlohmann::json;
namespace fs = std::filesystem;

// GoogleTest constructs a new fixture for each test, so world and events start empty every time,
// while SetUp and TearDown create and remove the files around it.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests that declare their own World do no registration themselves and rely on this call.
        engine::registerEngineTypes();
        world.trace().addSink([this](const engine::TraceEvent& e) { events.push_back(e); });
        // The process id keeps test processes running side by side out of each other's folder.
        // Tests within one process reuse the same path, which works because TearDown deletes it
        // after each one.
        root = fs::temp_directory_path() / ("render_test_" + std::to_string(::getpid()));
        fs::create_directories(root / "materials");
        // The temporary stream closes at the end of its statement, so the file is complete on disk
        // before a test loads it. Red.json has no name key on purpose, while u1.json states one
        // that differs from its file name.
        std::ofstream(root / "materials" / "Red.json") << R"({"color": [1, 0, 0, 1]})";
        std::ofstream(root / "materials" / "u1.json")
            << R"({"name": "Uniform1", "color": [0, 0, 1, 1]})";
        std::ofstream(root / "materials" / "sky.json") << R"({"color": [0.5, 0.7, 1, 1]})";
        world.content().setRoot(root);
    }
    void TearDown() override { fs::remove_all(root); }
    // Returns the loader's errors. Pass created to get the built object back for inspecting its
    // components.
    std::vector<std::string> build(const json& description, Object** created = nullptr) {
        return engine::instantiateObject(world, description, nullptr, "scene.json", created);
    }

    engine::World world;
    fs::path root;
    std::vector<engine::TraceEvent> events;
};

// Covers both sources of a material's name: Red.json falls back to its file name without the
// extension, and u1.json gives "Uniform1" instead of "u1".
TEST_F(RenderTest, MaterialsAreNamedByFileUnlessTheyNameThemselves) {
    Object* o = nullptr;
    ASSERT_TRUE(
        build(
            json::parse(
                R"({"name":"Worker","components":[{"type":"Renderer","material":"materials/Red.json"}]})"),
            &o)
            .empty());
    Renderer* r = o->getComponent<Renderer>();
    ASSERT_TRUE(r->material());
    EXPECT_EQ(r->material()->name, "Red");
    EXPECT_EQ(r->material()->color, glm::vec4(1, 0, 0, 1));

    Object* u = nullptr;
    ASSERT_TRUE(
        build(
            json::parse(
                R"({"name":"Shirt","components":[{"type":"Renderer","material":"materials/u1.json"}]})"),
            &u)
            .empty());
    auto uniform = u->getComponent<Renderer>()->material();
    EXPECT_EQ(uniform->name, "Uniform1");

    // Drops whatever was traced while building, so the two events counted below come from the two
    // setMaterial calls alone.
    events.clear();
    r->setMaterial(uniform);
    r->setMaterial(nullptr);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event, "material");
    EXPECT_EQ(events[0].fields["path"], "/Worker");
    EXPECT_EQ(events[0].fields["material"], "Uniform1");
    // Removing the material is traced as well, with a field that reads as null.
    EXPECT_TRUE(events[1].fields["material"].is_null());
}

TEST_F(RenderTest, BadMaterialsNameTheFileAndKey) {
    std::ofstream(root / "materials" / "bad_color.json") << R"({"color": [1, 0]})";
    std::ofstream(root / "materials" / "bad_key.json") << R"({"colour": [1, 0, 0, 1]})";
    // Each pair holds a material path and a fragment its error must contain. The files that exist
    // must be named together with the offending key.
    const std::pair<const char*, const char*> cases[] = {
        {"materials/bad_color.json",
         "materials/bad_color.json: color: expected an array of 4 numbers"},
        {"materials/bad_key.json", "materials/bad_key.json: unknown key \"colour\""},
        {"materials/missing.json", "no such content file"},
    };
    for (auto [file, message] : cases) {
        SCOPED_TRACE(file);
        Object* o = nullptr;
        // The innermost pairs form one component object and the extra braces around it make a
        // one-element array, which is the shape the components key takes in the other tests.
        auto errors = build(
            {{"name", "R"}, {"components", {{{"type", "Renderer"}, {"material", file}}}}}, &o);
        // One bad reference must give exactly one error, which holds both the cause and the
        // property that referred to the file.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(message), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("Renderer.material"), std::string::npos) << errors[0];
    }
}

TEST_F(RenderTest, SceneSettingsSetTheSkyWhenTheSceneWakes) {
    // A new world has no sky, so the one found later must come from the SceneSettings component.
    ASSERT_FALSE(world.service<engine::RenderSettings>().skybox());
    ASSERT_TRUE(
        build(
            json::parse(
                R"({"name":"Settings","components":[{"type":"SceneSettings","skybox":"materials/sky.json"}]})"))
            .empty());
    auto& settings = world.service<engine::RenderSettings>();
    ASSERT_TRUE(settings.skybox());
    EXPECT_EQ(settings.skybox()->name, "sky");
    // Events from the build are kept here, so only the last one is examined and earlier ones don't
    // matter.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().event, "skybox");
    EXPECT_EQ(events.back().fields["material"], "sky");
}

TEST_F(RenderTest, LightColorChangesAreTraced) {
    Object* o = nullptr;
    ASSERT_TRUE(
        build(json::parse(R"({"name":"Sun","components":[{"type":"Light","intensity":0.5}]})"), &o)
            .empty());
    Light* light = o->getComponent<Light>();
    EXPECT_FLOAT_EQ(light->intensity(), 0.5f);
    // The JSON states no color, so this checks the default of opaque white.
    EXPECT_EQ(light->color(), glm::vec4(1.0f));
    events.clear();
    light->setColor({1, 0.5f, 0, 1});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "light");
    // 0.5 is exact in binary, so comparing the float component with the parsed number is reliable.
    // A value such as 0.1 could differ after widening from float.
    EXPECT_EQ(events[0].fields["color"], json::parse("[1.0, 0.5, 0.0, 1.0]"));
}

TEST_F(RenderTest, MainCameraIsTheFirstLiveTaggedCamera) {
    struct Case {
        const char* name;
        std::function<void(World&)> change;
        const char* expected;  // object name, or "" for none
    };
    // The last case switches off Holder rather than Tagged2, so it also shows that an inactive
    // parent rules out a camera below it.
    const Case cases[] = {
        {"first tagged in scene order", [](World&) {}, "Tagged1"},
        {"inactive skipped", [](World& w) { w.findObject("Tagged1")->setActive(false); },
         "Tagged2"},
        {"disabled skipped",
         [](World& w) { w.findObject("Tagged1")->getComponent<Camera>()->setEnabled(false); },
         "Tagged2"},
        {"none left",
         [](World& w) {
             w.findObject("Tagged1")->setActive(false);
             w.findObject("Holder")->setActive(false);
         },
         ""},
    };
    // Untagged comes first so that a lookup ignoring the tag would fail the first case. Tagged2
    // sits one level deeper, so the search has to go below the top-level children.
    const json scene = json::parse(R"({"name":"Cams","children":[
        {"name":"Untagged","components":[{"type":"Camera"}]},
        {"name":"Tagged1","tag":"MainCamera","components":[{"type":"Camera","fieldOfView":40,"depth":-1}]},
        {"name":"Holder","children":[{"name":"Tagged2","tag":"MainCamera","components":[{"type":"Camera"}]}]}
    ]})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::World w;
        ASSERT_TRUE(engine::instantiateObject(w, scene, nullptr, "cams").empty());
        c.change(w);
        Camera* cam = Camera::main(w);
        if (*c.expected == 0) {
            EXPECT_EQ(cam, nullptr);
        } else {
            ASSERT_NE(cam, nullptr);
            EXPECT_EQ(cam->object().name(), c.expected);
        }
    }
    // Uses an unchanged scene to confirm that the stated lens and depth values reach the chosen
    // camera, and that a depth of -1 doesn't keep it from being the main one.
    engine::World w;
    ASSERT_TRUE(engine::instantiateObject(w, scene, nullptr, "cams").empty());
    EXPECT_FLOAT_EQ(Camera::main(w)->fieldOfView(), 40.0f);
    EXPECT_EQ(Camera::main(w)->depth(), -1);
}

TEST_F(RenderTest, CurrentCameraIsTheHighestDepthAndTheLastOnATie) {
    struct Case {
        const char* name;
        std::function<void(World&)> change;
        const char* expected;  // object name, or "" for none
    };
    // With Cutscene off, Follow and Car tie on depth and the later one, Car, wins. Disabling Car's
    // camera too leaves Follow.
    const Case cases[] = {
        {"highest depth wins over scene order", [](World&) {}, "Cutscene"},
        {"switched off: the last of the equal depths",
         [](World& w) { w.findObject("Cutscene")->setActive(false); }, "Car"},
        {"disabled camera skipped",
         [](World& w) {
             w.findObject("Cutscene")->setActive(false);
             w.findObject("Car")->getComponent<Camera>()->setEnabled(false);
         },
         "Follow"},
        {"none on", [](World& w) { w.findObject("Rig")->setActive(false); }, ""},
    };
    // Cutscene is placed between the other two, so picking simply the first or the last camera
    // would fail the first case. It has no tag, which shows that the tag isn't needed here.
    const json scene = json::parse(R"({"name":"Rig","children":[
        {"name":"Follow","tag":"MainCamera","components":[{"type":"Camera"}]},
        {"name":"Cutscene","components":[{"type":"Camera","depth":1}]},
        {"name":"Car","tag":"MainCamera","components":[{"type":"Camera"}]}
    ]})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::World w;
        ASSERT_TRUE(engine::instantiateObject(w, scene, nullptr, "cams").empty());
        c.change(w);
        Camera* cam = Camera::current(w);
        if (*c.expected == 0) {
            EXPECT_EQ(cam, nullptr);
        } else {
            ASSERT_NE(cam, nullptr);
            EXPECT_EQ(cam->object().name(), c.expected);
        }
    }
}

TEST_F(RenderTest, RendererMeshDefaultsToItsCollidersShapeAndSize) {
    using engine::MeshShape;
    struct Case {
        const char* name;
        const char* components;  // JSON list
        MeshShape shape;
        glm::vec3 size, center;
    };
    // Round shapes turn a radius into a full width: 0.35 gives 0.7 and 2 gives 4, while the
    // capsule's height of 1.8 is used as it is. In the last case the meshSize of 0.8, 0.3, 0 takes
    // only its zero axis from the box collider, giving 0.8, 0.3, 4. The sphere case lists the
    // collider before the Renderer, so the order of components must not matter.
    const Case cases[] = {
        {.name = "no collider: a unit box",
         .components = R"([{"type":"Renderer"}])",
         .shape = MeshShape::Box,
         .size = {1, 1, 1},
         .center = {0, 0, 0}},
        {.name = "box collider",
         .components =
             R"([{"type":"Renderer"},{"type":"BoxCollider","size":[2,3,4],"center":[0,1,0]}])",
         .shape = MeshShape::Box,
         .size = {2, 3, 4},
         .center = {0, 1, 0}},
        {.name = "capsule collider",
         .components =
             R"([{"type":"Renderer"},{"type":"CapsuleCollider","radius":0.35,"height":1.8}])",
         .shape = MeshShape::Capsule,
         .size = {0.7f, 1.8f, 0.7f},
         .center = {0, 0, 0}},
        {.name = "sphere collider",
         .components = R"([{"type":"SphereCollider","radius":2},{"type":"Renderer"}])",
         .shape = MeshShape::Sphere,
         .size = {4, 4, 4},
         .center = {0, 0, 0}},
        {.name = "stated mesh and size win over the collider",
         .components =
             R"([{"type":"Renderer","mesh":"cylinder","meshSize":[0.8,0.3,0],"meshCenter":[0,2,0]},{"type":"BoxCollider","size":[2,3,4]}])",
         .shape = MeshShape::Cylinder,
         .size = {0.8f, 0.3f, 4},
         .center = {0, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::World w;
        Object* o = nullptr;
        const json d = {{"name", "Thing"}, {"components", json::parse(c.components)}};
        ASSERT_TRUE(engine::instantiateObject(w, d, nullptr, "thing", &o).empty());
        const engine::MeshPrimitive p = o->getComponent<Renderer>()->primitive();
        EXPECT_EQ(p.shape, c.shape);
        for (int i = 0; i < 3; ++i) {
            // Compared with a tolerance because values such as 0.35 and 0.7 have no exact float
            // form.
            EXPECT_NEAR(p.size[i], c.size[i], 1e-5f) << i;
            EXPECT_NEAR(p.center[i], c.center[i], 1e-5f) << i;
        }
    }
    // An unknown mesh name must be reported as a single error that mentions the key, not silently
    // replaced by a default shape.
    engine::World w;
    const json bad = {{"name", "Bad"},
                      {"components", json::parse(R"([{"type":"Renderer","mesh":"teapot"}])")}};
    const std::vector<std::string> errors = engine::instantiateObject(w, bad, nullptr, "bad");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("mesh"), std::string::npos) << errors[0];
}

}  // namespace
