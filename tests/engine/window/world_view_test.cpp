// What a drawn frame reads from the world, and the mix of two logic frames
// a window draws between them.
#include "engine/window/world_view.h"

#include <gtest/gtest.h>

#include "engine/content/scene_loader.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/engine.h"

namespace {

using nlohmann::json;

class WorldView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine::registerEngineTypes(); }
    void SetUp() override {
        const json scene = json::parse(R"({"name":"Stage","children":[
            {"name":"Eye","position":[0,2,-5],"components":[{"type":"Camera","fieldOfView":50}]},
            {"name":"Cut","active":false,"position":[30,2,0],"components":[{"type":"Camera","depth":2}]},
            {"name":"Sun","rotation":[90,0,0],"components":[{"type":"Light","color":[1,0.5,0.5,1],"intensity":2}]},
            {"name":"Walker","components":[{"type":"Renderer","mesh":"capsule","meshSize":[0.5,2,0.5]}]}
        ]})");
        ASSERT_TRUE(engine::instantiateObject(world, scene, nullptr, "stage").empty());
    }
    engine::World world;
};

TEST_F(WorldView, ReadsTheCameraTheLightAndEachPartOfAPrimitive) {
    const engine::window::WorldView v = engine::window::viewWorld(world);
    ASSERT_TRUE(v.hasCamera);
    EXPECT_FLOAT_EQ(v.fieldOfView, 50);
    EXPECT_NEAR(v.cameraToWorld[3].z, -5, 1e-5f);
    // Pointing straight down, the light comes from above.
    EXPECT_NEAR(v.toLight.y, 1, 1e-4f);
    EXPECT_NEAR(v.lightColor.g, 1, 1e-5f);
    // A capsule is its body and two caps; a renderer without a material shows magenta.
    ASSERT_EQ(v.items.size(), 3u);
    EXPECT_EQ(v.items[0].mesh, engine::window::UnitMesh::Cylinder);
    EXPECT_NEAR(v.items[0].model[1][1], 1.5f, 1e-5f);
    EXPECT_NEAR(v.items[1].model[3].y, 0.75f, 1e-5f);
    EXPECT_EQ(v.items[2].color, glm::vec4(1, 0, 1, 1));
    // The world ahead of the camera lands on the screen, behind it does not.
    EXPECT_TRUE(engine::window::projectToScreen(v, {0, 2, 5}, {100, 100}).inFront);
    EXPECT_FALSE(engine::window::projectToScreen(v, {0, 2, -10}, {100, 100}).inFront);
    const glm::vec2 centre = engine::window::projectToScreen(v, {0, 2, 5}, {100, 100}).pixel;
    EXPECT_NEAR(centre.x, 50, 1e-3f);
    EXPECT_NEAR(centre.y, 50, 1e-3f);
}

TEST_F(WorldView, FramesBetweenLogicStepsMixPosesButNeverSmoothACut) {
    engine::Object* walker = world.findObject("Walker");
    const engine::window::WorldView before = engine::window::viewWorld(world);
    walker->transform().setPosition({2, 0, 0});
    world.findObject("Eye")->transform().setPosition({0, 2, -3});
    const engine::window::WorldView after = engine::window::viewWorld(world);
    const engine::window::WorldView mid = engine::window::interpolate(before, after, 0.25f);
    EXPECT_NEAR(mid.items[0].model[3].x, 0.5f, 1e-5f);
    EXPECT_NEAR(mid.cameraToWorld[3].z, -4.5f, 1e-5f);

    world.findObject("Cut")->setActive(true);
    const engine::window::WorldView cut = engine::window::viewWorld(world);
    const engine::window::WorldView across = engine::window::interpolate(after, cut, 0.5f);
    EXPECT_NEAR(across.cameraToWorld[3].x, 30, 1e-5f);

    // Something switched on since the last frame is drawn where it is.
    walker->setActive(false);
    const engine::window::WorldView gone = engine::window::viewWorld(world);
    EXPECT_TRUE(gone.items.empty());
    walker->setActive(true);
    walker->transform().setPosition({4, 0, 0});
    const engine::window::WorldView back =
        engine::window::interpolate(gone, engine::window::viewWorld(world), 0.5f);
    EXPECT_NEAR(back.items[0].model[3].x, 4, 1e-5f);
}

}  // namespace
