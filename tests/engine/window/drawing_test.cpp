// Pictures drawn off screen from the classic day and small scenes, checked
// where a fault would show: colours of known places with tolerances, never
// whole images compared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/content/build.h"
#include "engine/content/scene_loader.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/headless/runner.h"
#include "engine/headless/script.h"
#include "engine/physics/collider.h"
#include "engine/render/render.h"
#include "engine/save/pref_store.h"
#include "engine/ui/ui.h"
#include "engine/window/render_view.h"
#include "engine/window/screen_layout.h"
#include "engine/window/world_view.h"
#include "game/game.h"
#include "tests/engine/window/offscreen_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::window::Picture;
using engine::window::RenderView;
using namespace engine::headless;

// Colours come back as 8-bit values through blending and shading.
constexpr float kTolerance = 0.04f;

constexpr glm::ivec2 kSize{384, 216};

class Drawing : public window_test::ScriptPictures<kSize.x, kSize.y> {
protected:
    // A classic-day script run to its end in a fresh world; its screenshot
    // lines go to `onShot`.
    RunResult play(const std::string& text, window_test::ShotHandler onShot = {}) {
        return ScriptPictures::play("classic", text, std::move(onShot));
    }

    // The colour at the screen point where the world point lands (3x3 average).
    glm::vec3 colourAt(const Picture& p, glm::vec3 worldPoint) {
        return OffscreenView::colourAt(p, worldPoint, 1);
    }
    glm::vec3 material(const char* path) {
        return glm::vec3(
            world_->findPath(path)->getComponent<engine::Renderer>()->material()->color);
    }
};

// A lit surface keeps its material's hue, brighter or darker as it faces the light.
void expectHue(glm::vec3 found, glm::vec3 material) {
    ASSERT_GT(glm::length(found), 0.05f);
    const glm::vec3 a = found / (found.r + found.g + found.b),
                    b = material / (material.r + material.g + material.b);
    EXPECT_NEAR(a.r, b.r, 0.06f) << found.r << " " << found.g << " " << found.b;
    EXPECT_NEAR(a.g, b.g, 0.06f) << found.r << " " << found.g << " " << found.b;
    EXPECT_NEAR(a.b, b.b, 0.06f) << found.r << " " << found.g << " " << found.b;
}

void expectColour(glm::vec3 found, glm::vec3 want, float tolerance = kTolerance) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(found[i], want[i], tolerance) << "channel " << i;
}

constexpr const char* kLevelStart = R"(set-pref CurentLevel {}
default-pref UnlockedLevel {}
load "GamePlay"
frames 2
)";

std::string levelStart(int level) {
    std::string s = kLevelStart;
    for (std::size_t at; (at = s.find("{}")) != std::string::npos;)
        s.replace(at, 2, std::to_string(level));
    return s;
}

TEST_F(Drawing, SkyFillsTheTopRowsByDayAndAtNight) {
    struct Case {
        int level;
        std::string extra;
        const char* sky;
    };
    const Case cases[] = {
        {6, "", "content/materials/day_sky.json"},
        {14, "press \"SkipCutsceneBtn\"\nuntil not timeline \"KidsSleepingNight\" within 2\n",
         "content/materials/night_sky.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ASSERT_EQ(play(levelStart(c.level) + c.extra).status, RunStatus::Passed);
        const engine::RenderSettings* settings = world_->findService<engine::RenderSettings>();
        ASSERT_TRUE(settings && settings->skybox());
        const glm::vec3 sky = glm::vec3(settings->skybox()->color);
        EXPECT_EQ(fs::path(c.sky).stem() == "night_sky", settings->skybox()->name == "nightSky");
        const Picture p = picture();
        // The two top rows, across the screen: above every HUD item.
        expectColour(glm::vec3(p.average(0, 0, kSize.x, 2)), sky);
    }
}

TEST_F(Drawing, PlayerAndCarShowInTheirMaterialsWhereTheyStand) {
    const std::string walkOn = R"(press "SkipCutsceneBtn"
until not timeline "Granny1" within 2
frames 10
)";
    ASSERT_EQ(play(levelStart(0) + walkOn).status, RunStatus::Passed);
    const glm::vec3 playerCentre =
        world_->findPath("/Player")->transform().transformPoint({0, 0.9f, 0});
    expectHue(colourAt(picture(), playerCentre), material("/Player"));

    const std::string drive = R"(walk-to /Car/handleTrigger
press "getInVehicle"
until active GameManager.CarCam within 10
frames 30
)";
    ASSERT_EQ(play(levelStart(6) + drive).status, RunStatus::Passed);
    const glm::vec3 carCentre = world_->findPath("/Car")->transform().transformPoint({0, 1.05f, 0});
    expectHue(colourAt(picture(), carCentre), material("/Car"));
}

TEST_F(Drawing, WinPanelCoversTheScreenOnceTheScriptWins) {
    const std::string script = levelStart(0) + R"(press "SkipCutsceneBtn"
until not timeline "Granny1" within 2
walk-to GameManager.levels/#0/#1
press GameManager.ActionBtn
screenshot "before"
press "SkipCutsceneBtn"
until active GameManager.GameWinPanel within 2
screenshot "after"
)";
    // A corner of the panel, clear of its title and buttons.
    auto corner = [&](const Picture& p) {
        return glm::vec3(p.average(4, kSize.y - 30, 40, kSize.y - 4));
    };
    glm::vec3 before{0}, after{0};
    ASSERT_EQ(
        play(script, [&](const std::string& name,
                         const Picture& p) { (name == "before" ? before : after) = corner(p); })
            .status,
        RunStatus::Passed);
    engine::Object* panel = world_->findPath("/Canvas/GameWinPanel");
    ASSERT_NE(panel, nullptr);
    engine::window::ScreenRect rect;
    ASSERT_TRUE(engine::window::rectOf(*world_, kSize, *panel, rect));
    EXPECT_NEAR(rect.size().x, kSize.x, 1.0f);
    EXPECT_NEAR(rect.size().y, kSize.y, 1.0f);
    // The panel is nearly opaque: its own colour, a little of the world through it.
    expectColour(after, glm::vec3(panel->getComponent<engine::Image>()->color()), 0.12f);
    EXPECT_GT(glm::length(after - before), 0.1f)
        << "the corner looked the same before the panel showed";
}

TEST_F(Drawing, LevelScriptSwitchingToTheDressingCameraChangesTheView) {
    std::string camBefore, camAfter;
    Picture first, second;
    glm::vec3 drawnFrom{0}, dressingCamera{1};
    const std::string script = levelStart(2) + R"(screenshot "before"
walk-to GameManager.levels/#2/#5
frames 3
screenshot "after"
)";
    ASSERT_EQ(play(script,
                   [&](const std::string& name, const Picture& p) {
                       const engine::Camera* cam = engine::Camera::current(*world_);
                       ASSERT_NE(cam, nullptr);
                       if (name == "before") {
                           camBefore = cam->object().name();
                           first = p;
                       } else {
                           camAfter = cam->object().name();
                           second = p;
                           drawnFrom =
                               glm::vec3(engine::window::viewWorld(*world_).cameraToWorld[3]);
                           dressingCamera = cam->object().transform().position();
                       }
                   })
                  .status,
              RunStatus::Passed);
    EXPECT_EQ(camBefore, "playerCam");
    EXPECT_EQ(camAfter, "DressingCamera");
    EXPECT_LT(glm::length(drawnFrom - dressingCamera), 1e-4f);
    // Most of the screen changed: another place, not the same view moved a little.
    int changed = 0, total = 0;
    for (int y = 0; y < kSize.y; y += 4)
        for (int x = 0; x < kSize.x; x += 4, ++total)
            if (glm::length(glm::vec4(first.at(x, y)) - glm::vec4(second.at(x, y))) > 30) ++changed;
    EXPECT_GT(changed, total / 4);
}

TEST_F(Drawing, SwitchedOffObjectDrawsNothingAndAMaterialChangeShowsAtOnce) {
    world_ = std::make_unique<engine::World>();
    const nlohmann::json scene = nlohmann::json::parse(R"({"name":"Stage","children":[
        {"name":"Eye","components":[{"type":"Camera"}]},
        {"name":"Block","position":[0,0,5],"components":[{"type":"Renderer","mesh":"box","meshSize":[2,2,0.2]}]}
    ]})");
    ASSERT_TRUE(engine::instantiateObject(*world_, scene, nullptr, "stage").empty());
    auto red = std::make_shared<engine::Material>(engine::Material{"red", {1, 0, 0, 1}});
    auto blue = std::make_shared<engine::Material>(engine::Material{"blue", {0, 0, 1, 1}});
    engine::Object* block = world_->findObject("Block");
    block->getComponent<engine::Renderer>()->setMaterial(red);
    const engine::window::WorldView empty;  // the sky when a scene states none
    auto centre = [&] {
        return glm::vec3(
            picture().average(kSize.x / 2 - 2, kSize.y / 2 - 2, kSize.x / 2 + 2, kSize.y / 2 + 2));
    };
    expectHue(centre(), {1, 0, 0});
    block->getComponent<engine::Renderer>()->setMaterial(blue);
    expectHue(centre(), {0, 0, 1});
    block->setActive(false);
    expectColour(centre(), glm::vec3(empty.sky));
    block->setActive(true);
    block->getComponent<engine::Renderer>()->setEnabled(false);
    expectColour(centre(), glm::vec3(empty.sky));
}

TEST_F(Drawing, ScreenshotWritesAPictureAndSaysWhyWhenItCannot) {
    const fs::path dir =
        fs::temp_directory_path() / ("familyday_drawing_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    world_ = std::make_unique<engine::World>();
    view_->screenshot(*world_, dir / "shot.png");
    EXPECT_GT(fs::file_size(dir / "shot.png"), 100u);
    try {
        view_->screenshot(*world_, dir / "missing" / "shot.png");
        ADD_FAILURE() << "a picture into a folder that does not exist";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("does not exist"), std::string::npos) << e.what();
    }
    fs::remove_all(dir);
}

}  // namespace
