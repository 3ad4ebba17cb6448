// Small stages drawn off screen, checked by the colour where a fault would
// show: see-through things covering what is behind them once and in depth
// order, shapes seen from outside and from inside, shadows where the light
// casts them and no darker where two overlap.
#include "engine/window/world_renderer.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <string>

#include "engine/content/scene_loader.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/render/render.h"
#include "engine/window/render_view.h"
#include "engine/window/world_view.h"
#include "tests/engine/window/offscreen_fixture.h"

namespace {

using engine::window::Picture;
using engine::window::RenderView;

constexpr glm::ivec2 kSize{256, 192};

class WorldRenderer : public window_test::OffscreenView<kSize.x, kSize.y> {
protected:
    // A stage from its objects' JSON: each surface shows its material's
    // colour (full ambient, a light of no strength), or lit by a light the
    // stage brings with a dimmer ambient.
    void stage(const std::string& objects, bool lit = false) {
        world_ = std::make_unique<engine::World>();
        const std::string settings =
            lit ? R"({"name":"Settings","components":[{"type":"SceneSettings","ambient":[0.4,0.4,0.4,1]}]})"
                : R"({"name":"Settings","components":[{"type":"SceneSettings","ambient":[1,1,1,1]}]},
                     {"name":"NoLight","components":[{"type":"Light","intensity":0}]})";
        const nlohmann::json scene = nlohmann::json::parse(R"({"name":"Stage","children":[)" +
                                                           settings + "," + objects + "]}");
        ASSERT_TRUE(engine::instantiateObject(*world_, scene, nullptr, "stage").empty());
    }
    void paint(const char* name, glm::vec4 rgba) {
        engine::Object* o = world_->findObject(name);
        ASSERT_NE(o, nullptr) << name;
        o->getComponent<engine::Renderer>()->setMaterial(
            std::make_shared<engine::Material>(engine::Material{name, rgba}));
    }
    // The colour where a world point lands (5x5 average).
    glm::vec3 colourAt(const Picture& p, glm::vec3 point) {
        return OffscreenView::colourAt(p, point, 2);
    }
};

void expectColour(glm::vec3 found, glm::vec3 want, float tolerance = 0.03f) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(found[i], want[i], tolerance)
            << "channel " << i << " of " << found.r << " " << found.g << " " << found.b;
}

glm::vec3 over(glm::vec4 top, glm::vec3 below) {
    return glm::vec3(top) * top.a + below * (1 - top.a);
}

TEST_F(WorldRenderer, SeeThroughShapesCoverWhatIsBehindOnceNearestOnTopInAnyOrder) {
    const glm::vec4 red{1, 0, 0, 0.5f}, blue{0, 0, 1, 0.5f};
    const glm::vec3 wall{1, 1, 1};
    // The same two spheres listed near first and far first.
    const char* nearSphere =
        R"({"name":"Near","position":[0,0,4],"components":[{"type":"Renderer","mesh":"sphere","meshSize":[1,1,1]}]})";
    const char* farSphere =
        R"({"name":"Far","position":[0,0,8],"components":[{"type":"Renderer","mesh":"sphere","meshSize":[4,4,4]}]})";
    const std::string rest =
        R"({"name":"Eye","components":[{"type":"Camera"}]},
           {"name":"Wall","position":[0,0,12],"components":[{"type":"Renderer","mesh":"box","meshSize":[40,40,0.1]}]})";
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst ? "near listed first" : "far listed first");
        stage(rest + "," +
              (nearFirst ? std::string(nearSphere) + "," + farSphere
                         : std::string(farSphere) + "," + nearSphere));
        paint("Wall", glm::vec4(wall, 1));
        paint("Near", red);
        paint("Far", blue);
        const Picture p = picture();
        // Through both spheres at the centre; through the far one only
        // beside the near one; each sphere's surface counted once.
        expectColour(colourAt(p, {0, 0, 4}), over(red, over(blue, wall)));
        expectColour(colourAt(p, {1.6f, 0, 8}), over(blue, wall));
        expectColour(colourAt(p, {0, 5, 12}), wall);
    }
}

TEST_F(WorldRenderer, BoxesShowTheirColourFromEverySideAndFromInside) {
    struct Case {
        const char* name;
        glm::vec3 eye, rotation;
    };
    // The box spans -1..1 on each axis; the eye looks at its centre.
    const Case cases[] = {
        {"from -z", {0, 0, -5}, {0, 0, 0}},        {"from +z", {0, 0, 5}, {0, 180, 0}},
        {"from -x", {-5, 0, 0}, {0, 90, 0}},       {"from +x", {5, 0, 0}, {0, -90, 0}},
        {"from above", {0, 5, 0}, {90, 0, 0}},     {"from below", {0, -5, 0}, {-90, 0, 0}},
        {"from inside", {0, 0, -0.5f}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stage(R"({"name":"Eye","position":[)" + std::to_string(c.eye.x) + "," +
              std::to_string(c.eye.y) + "," + std::to_string(c.eye.z) + R"(],"rotation":[)" +
              std::to_string(c.rotation.x) + "," + std::to_string(c.rotation.y) + "," +
              std::to_string(c.rotation.z) + R"(],"components":[{"type":"Camera"}]},
            {"name":"Box","components":[{"type":"Renderer","mesh":"box","meshSize":[2,2,2]}]})");
        paint("Box", {0.2f, 0.8f, 0.3f, 1});
        const Picture p = picture();
        expectColour(glm::vec3(p.average(kSize.x / 2 - 3, kSize.y / 2 - 3, kSize.x / 2 + 3,
                                         kSize.y / 2 + 3)),
                     {0.2f, 0.8f, 0.3f});
    }
}

TEST_F(WorldRenderer, ShadowsFallAwayFromTheLightAndOverlapNoDarker) {
    // The light comes from -z, 45 degrees up: a block standing 0.5 above the
    // ground shades it from z 0 to 2 behind itself.
    const std::string base =
        R"({"name":"Eye","position":[0,10,1],"rotation":[90,0,0],"components":[{"type":"Camera"}]},
           {"name":"Sun","rotation":[45,0,0],"components":[{"type":"Light","intensity":1}]},
           {"name":"Ground","position":[0,-0.5,0],"components":[{"type":"Renderer","mesh":"box","meshSize":[40,1,40]}]},
           {"name":"Block","position":[0,1,0],"components":[{"type":"Renderer","mesh":"box","meshSize":[1,1,1]}]})";
    stage(base, true);
    paint("Ground", {0.8f, 0.8f, 0.8f, 1});
    paint("Block", {0.8f, 0.2f, 0.2f, 1});
    Picture p = picture();
    const glm::vec3 lit = colourAt(p, {0, 0, -2}), litBeside = colourAt(p, {2.5f, 0, 1.5f});
    const glm::vec3 shaded = colourAt(p, {0, 0, 1.5f});
    expectColour(litBeside, lit);
    EXPECT_LT(shaded.r, lit.r * 0.8f);
    EXPECT_GT(shaded.r, lit.r * 0.2f) << "a shadow keeps the ambient light";

    // A second block beside it: where their shadows cross, as dark as one.
    stage(
        base +
            R"(,{"name":"Other","position":[0.6,1,0],"components":[{"type":"Renderer","mesh":"box","meshSize":[1,1,1]}]})",
        true);
    paint("Ground", {0.8f, 0.8f, 0.8f, 1});
    paint("Block", {0.8f, 0.2f, 0.2f, 1});
    paint("Other", {0.8f, 0.2f, 0.2f, 1});
    p = picture();
    expectColour(colourAt(p, {0.3f, 0, 1.5f}), shaded);

    // With the light below the horizon there are none.
    stage(base, true);
    world_->findObject("Sun")->transform().setEulerAngles({-30, 0, 0});
    paint("Ground", {0.8f, 0.8f, 0.8f, 1});
    paint("Block", {0.8f, 0.2f, 0.2f, 1});
    p = picture();
    expectColour(colourAt(p, {0, 0, 1.5f}), colourAt(p, {0, 0, -2}));
}

TEST(ShadowOutline, IsTheCastersOutlineMovedAlongTheLightOntoTheGround) {
    engine::window::DrawItem box;
    box.mesh = engine::window::UnitMesh::Box;
    box.model = glm::translate(glm::mat4(1), glm::vec3(0, 1.5f, 0));  // y 1..2
    // Straight down: the footprint.
    std::vector<glm::vec2> o = engine::window::shadowOutline(box, {0, 1, 0}, 0);
    ASSERT_EQ(o.size(), 4u);
    for (glm::vec2 p : o) {
        EXPECT_NEAR(std::abs(p.x), 0.5f, 1e-5f);
        EXPECT_NEAR(std::abs(p.y), 0.5f, 1e-5f);
    }
    // From -x at 45 degrees: stretched towards +x by the heights, 1..2.
    o = engine::window::shadowOutline(box, glm::normalize(glm::vec3(-1, 1, 0)), 0);
    float lo = 1e9f, hi = -1e9f;
    for (glm::vec2 p : o) {
        lo = std::min(lo, p.x);
        hi = std::max(hi, p.x);
    }
    EXPECT_NEAR(lo, 0.5f, 1e-4f);
    EXPECT_NEAR(hi, 2.5f, 1e-4f);
    // Counter-clockwise seen from above (x right, z up).
    float area = 0;
    for (std::size_t i = 0; i < o.size(); ++i) {
        const glm::vec2 a = o[i], b = o[(i + 1) % o.size()];
        area += a.x * b.y - b.x * a.y;
    }
    EXPECT_GT(area, 0);
    // A light from below the horizon casts nothing.
    EXPECT_TRUE(engine::window::shadowOutline(box, {0, -1, 0}, 0).empty());
}

}  // namespace
