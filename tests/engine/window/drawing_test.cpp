// Pictures drawn off screen from the classic day and small scenes, checked
// where a fault would show: colours of known places with tolerances, never
// whole images compared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "engine/content/build.h"
#include "engine/content/scene_loader.h"
#include "engine/core/object.h"
#include "engine/core/require.h"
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
#include "game/cutscenes/cutscene.h"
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
    // lines go to `onShot`, each frame's end to `onFrame`.
    RunResult play(const std::string& text, window_test::ShotHandler onShot = {},
                   window_test::FrameHandler onFrame = {}) {
        return ScriptPictures::play("classic", text, std::move(onShot), std::move(onFrame));
    }

    // The colour at the screen point where the world point lands (3x3 average).
    glm::vec3 colourAt(const Picture& p, glm::vec3 worldPoint) {
        return OffscreenView::colourAt(p, worldPoint, 1);
    }
    // The middle of the figure's coat is on the screen, clear of its edges,
    // and shows: the pixels there change when the figure is not drawn, so
    // nothing stands in front of it.
    void expectFigureShows(const Picture& shot, engine::Renderer& figure) {
        SCOPED_TRACE(figure.object().name());
        const engine::MeshPrimitive m = figure.primitive();
        const glm::vec3 coat = figure.object().transform().transformPoint(
            m.center + glm::vec3(0, 0.125f * m.size.y, 0));
        const engine::window::ScreenPoint at =
            engine::window::projectToScreen(engine::window::viewWorld(*world_), coat, kSize);
        ASSERT_TRUE(at.inFront);
        EXPECT_TRUE(at.pixel.x > kSize.x * 0.05f && at.pixel.x < kSize.x * 0.95f &&
                    at.pixel.y > kSize.y * 0.05f && at.pixel.y < kSize.y * 0.95f)
            << at.pixel.x << "," << at.pixel.y;
        figure.setEnabled(false);
        const Picture without = picture();
        figure.setEnabled(true);
        const int x = static_cast<int>(at.pixel.x), y = static_cast<int>(at.pixel.y);
        const glm::vec4 shown = shot.average(x - 1, y - 1, x + 2, y + 2),
                        behind = without.average(x - 1, y - 1, x + 2, y + 2);
        EXPECT_GT(glm::length(glm::vec3(shown - behind)), 0.1f)
            << "the figure does not show where it stands";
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

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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

// Where the drawing camera stands inside something solid on a frame: the
// first such item's centre and size, for the message.
struct InsideAt {
    int64_t frame = -1;
    glm::vec3 eye{0}, centre{0}, size{0};
};

// Follows every frame of a run and keeps the first where the camera's eye
// (or its near plane) is inside an opaque drawn item: a wall, a floor, a figure.
class CameraPlacement {
public:
    void frameDone(engine::World& world) {
        ++frame_;
        if (found_.frame >= 0) return;
        const engine::window::WorldView v = engine::window::viewWorld(world);
        if (!v.hasCamera) return;
        const glm::vec3 eye(v.cameraToWorld[3]);
        for (const engine::window::DrawItem& d : v.items) {
            if (d.color.a < 1 || d.mesh == engine::window::UnitMesh::Plane) continue;
            const glm::vec3 local = glm::vec3(glm::inverse(d.model) * glm::vec4(eye, 1));
            bool inside = true;
            glm::vec3 size(0);
            for (int axis = 0; axis < 3; ++axis) {
                size[axis] = glm::length(glm::vec3(d.model[axis]));
                inside =
                    inside && std::abs(local[axis]) * size[axis] <= 0.5f * size[axis] + v.nearClip;
            }
            if (!inside) continue;
            found_ = {frame_, eye, glm::vec3(d.model[3]), size};
            return;
        }
    }
    const InsideAt& found() const { return found_; }

private:
    int64_t frame_ = 0;
    InsideAt found_;
};

TEST_F(Drawing, NoCameraStandsInsideSolidScenery) {
    for (const char* build : {"classic", "story"})
        for (const fs::directory_entry& e :
             fs::directory_iterator(fs::path(FAMILYDAY_CONTENT_DIR) / "playthroughs" / build)) {
            SCOPED_TRACE(std::string(build) + " " + e.path().filename().string());
            CameraPlacement placement;
            EXPECT_EQ(ScriptPictures::play(build, readFile(e.path()), {},
                                           [&](engine::World& w) { placement.frameDone(w); })
                          .status,
                      RunStatus::Passed);
            const InsideAt& at = placement.found();
            EXPECT_EQ(at.frame, -1)
                << "eye " << at.eye.x << "," << at.eye.y << "," << at.eye.z
                << " inside the item at " << at.centre.x << "," << at.centre.y << "," << at.centre.z
                << " sized " << at.size.x << "x" << at.size.y << "x" << at.size.z;
        }
}

// The dinner's trays are carried from the kitchen to the table and back, so
// the parent turns about under the camera that follows them. The camera
// steps round them: cutting straight across to the new place behind them,
// it ran over the parent's head and looked down on them from up close, the
// table out of sight.
TEST_F(Drawing, TheFollowingCameraSwingsRoundAParentWhoTurnsAbout) {
    float nearest = 1e9f;
    int coverAtNearest = 0, coverMost = 0;
    const int total = kSize.x * kSize.y;
    // The pixels the parent covers: those that change when the figure is
    // not drawn.
    auto coverOf = [&](engine::World& w) {
        engine::Renderer* figure = w.findPath("/Player")->getComponent<engine::Renderer>();
        const Picture with = view_->picture(w);
        figure->setEnabled(false);
        const Picture without = view_->picture(w);
        figure->setEnabled(true);
        int covered = 0;
        for (int y = 0; y < kSize.y; ++y)
            for (int x = 0; x < kSize.x; ++x)
                if (glm::length(glm::vec4(with.at(x, y)) - glm::vec4(without.at(x, y))) > 12)
                    ++covered;
        return covered;
    };
    int frame = 0;
    auto onFrame = [&](engine::World& w) {
        const engine::Camera* current = engine::Camera::current(w);
        if (!current || current != engine::Camera::main(w) || ++frame % 3 != 0) return;
        const glm::vec3 eye(engine::window::viewWorld(w).cameraToWorld[3]);
        const float d = glm::length(eye - w.findPath("/Player/Hands")->transform().position());
        const bool closest = d < nearest;
        nearest = std::min(nearest, d);
        // Pictures only where the camera comes nearer, and now and then.
        if (!closest && frame % 30 != 0) return;
        const int covered = coverOf(w);
        coverMost = std::max(coverMost, covered);
        if (closest) coverAtNearest = covered;
    };
    const fs::path script =
        fs::path(FAMILYDAY_CONTENT_DIR) / "playthroughs" / "classic" / "level-14.script";
    ASSERT_EQ(play(readFile(script), {}, onFrame).status, RunStatus::Passed);
    // The camera's place behind the parent is 6.4 m from their hands; cutting
    // across it came within 2.3 m, the parent a twelfth of the picture.
    EXPECT_GT(nearest, 4.2f) << "the camera came that near the parent";
    EXPECT_LT(coverAtNearest, total / 16) << "of " << total << " pixels, nearest";
    EXPECT_LT(coverMost, total / 16) << "of " << total << " pixels";
}

// Getting into the car in level 7, the car's own camera looks on. Standing
// off the car's side, level with the parent's chest, it had the parent
// walking to the door right in front of it: the picture a wall of their
// coat. From above and behind, the parent is a small part of the picture
// on every frame it draws.
TEST_F(Drawing, TheBoardingCameraLooksPastTheParent) {
    const int total = kSize.x * kSize.y;
    int frames = 0, coverMost = 0;
    auto onFrame = [&](engine::World& w) {
        const engine::Camera* current = engine::Camera::current(w);
        if (!current || current->object().name() != "CamAnim") return;
        ++frames;
        // Boarding takes the parent into the car: found by name wherever they are.
        engine::Object* parent = w.findObject("Player");
        engine::Renderer* figure = parent ? parent->getComponent<engine::Renderer>() : nullptr;
        if (!figure || !parent->activeInHierarchy() || !figure->enabled()) return;
        const Picture with = view_->picture(w);
        figure->setEnabled(false);
        const Picture without = view_->picture(w);
        figure->setEnabled(true);
        int covered = 0;
        for (int y = 0; y < kSize.y; y += 2)
            for (int x = 0; x < kSize.x; x += 2)
                if (glm::length(glm::vec4(with.at(x, y)) - glm::vec4(without.at(x, y))) > 12)
                    covered += 4;
        coverMost = std::max(coverMost, covered);
    };
    const fs::path script =
        fs::path(FAMILYDAY_CONTENT_DIR) / "playthroughs" / "classic" / "level-07.script";
    ASSERT_EQ(play(readFile(script), {}, onFrame).status, RunStatus::Passed);
    EXPECT_GT(frames, 0) << "the car's camera never drew the boarding";
    EXPECT_LT(coverMost, total / 8) << "of " << total << " pixels";
}

// Every story moment of the classic day, played in the level whose
// playthrough meets it, is drawn by the camera of its own set (its depth
// wins over the director's fixed camera, which looked at an empty lounge
// whatever the moment) and shows each figure of the set: on the screen,
// clear of its edges, and not hidden behind anything.
TEST_F(Drawing, EachCutsceneIsFramedByTheCameraOfItsSet) {
    const std::regex named("timeline \"(\\w+)\"");
    int moments = 0;
    for (int level = 1; level <= 15; ++level) {
        char file[32];
        std::snprintf(file, sizeof file, "level-%02d.script", level);
        const std::string text =
            readFile(fs::path(FAMILYDAY_CONTENT_DIR) / "playthroughs" / "classic" / file);
        std::set<std::string> names;
        for (std::sregex_iterator m(text.begin(), text.end(), named), end; m != end; ++m)
            names.insert((*m)[1]);
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            int index = -1;
            for (int i = 0; i < game::kCutsceneCount; ++i)
                if (name == game::cutsceneName(static_cast<game::Cutscene>(i))) index = i;
            ASSERT_GE(index, 0);
            ++moments;
            const std::string script = levelStart(level - 1) +
                                       "call TimelineManager.PlayFromTimelines " +
                                       std::to_string(index) + "\nframes 40\nscreenshot \"shot\"\n";
            auto onShot = [&](const std::string&, const Picture& shot) {
                engine::Object* set = world_->findPath("/Cutscenes/" + name + "Set");
                ASSERT_NE(set, nullptr);
                const engine::Camera* camera = engine::Camera::current(*world_);
                ASSERT_NE(camera, nullptr);
                bool ofTheSet = false;
                for (const engine::Object* o = &camera->object(); o; o = o->parent())
                    ofTheSet = ofTheSet || o == set;
                EXPECT_TRUE(ofTheSet) << "drawn by " << camera->object().name();
                int figures = 0;
                for (int i = 0; i < set->childCount(); ++i) {
                    engine::Object* cast = set->child(i);
                    auto* r = cast->getComponent<engine::Renderer>();
                    if (!r || r->primitive().shape != engine::MeshShape::Figure) continue;
                    ++figures;
                    expectFigureShows(shot, *r);
                }
                EXPECT_GT(figures, 0) << "a moment with nobody in it";
            };
            ASSERT_EQ(play(script, onShot).status, RunStatus::Passed);
        }
    }
    EXPECT_EQ(moments, game::kCutsceneCount);
}

// While the parent dresses the children, the dressing camera glides to a
// view of the child being dressed. Both children stay in that view, whole
// and in front of everything: from up close the first view cut them at the
// frame's edges and the second showed almost nothing of them.
TEST_F(Drawing, TheDressingViewsShowBothChildren) {
    const std::string script = levelStart(2) + R"(walk-to GameManager.levels/#2/#5
frames 3
press GameManager.levels/#2/#4/#0
frames 10
screenshot "first child"
frames 50
screenshot "first child, camera arrived"
until active GameManager.levels/#2/#4/#1 within 3.5
press GameManager.levels/#2/#4/#1
frames 10
screenshot "second child"
frames 50
screenshot "second child, camera arrived"
)";
    int shots = 0;
    auto onShot = [&](const std::string& name, const Picture& shot) {
        SCOPED_TRACE(name);
        ++shots;
        const engine::Camera* camera = engine::Camera::current(*world_);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->object().name(), "DressingCamera");
        for (const char* child :
             {"/Levels/Level2/Kids/Chris/Body", "/Levels/Level2/Kids/Sarah/Body"})
            expectFigureShows(shot, engine::require<engine::Renderer>(*world_->findPath(child)));
    };
    ASSERT_EQ(play(script, onShot).status, RunStatus::Passed);
    EXPECT_EQ(shots, 4);
}

// The countdown's white digits sit on a dark plate, so they read over the
// cream walls indoors and the bright sky outside alike: wherever the
// countdown shows during a playthrough, most of its box is dark and its
// digits are bright.
TEST_F(Drawing, TheCountdownReadsOverAnyBackdrop) {
    struct Case {
        const char* build;
        const char* script;
        const char* timer;
    };
    const Case cases[] = {
        {.build = "classic", .script = "level-03.script", .timer = "/Canvas/HUD/timertxt"},
        {.build = "classic", .script = "level-07.script", .timer = "/Canvas/HUD/timertxt"},
        {.build = "story", .script = "level-01.script", .timer = "/Canvas/Timr"},
        {.build = "story", .script = "level-07.script", .timer = "/Canvas/Timr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.build) + " " + c.script);
        int frame = 0, looked = 0;
        auto onFrame = [&](engine::World& w) {
            if (++frame % 20 != 0) return;
            const engine::Object* timer = w.findPath(c.timer);
            ASSERT_NE(timer, nullptr);
            const engine::window::ScreenLayout layout = engine::window::layoutScreens(w, kSize);
            const engine::window::ScreenItem* digits = nullptr;
            bool covered = false;  // by a panel drawn over the countdown
            for (const engine::window::ScreenItem& item : layout.items) {
                if (item.object == timer && item.kind == engine::window::ScreenItem::Kind::Text &&
                    !item.text.empty())
                    digits = &item;
                else if (digits && item.kind == engine::window::ScreenItem::Kind::Image &&
                         item.color.a > 0.5f && item.rect.min.x < digits->rect.max.x &&
                         digits->rect.min.x < item.rect.max.x &&
                         item.rect.min.y < digits->rect.max.y &&
                         digits->rect.min.y < item.rect.max.y)
                    covered = true;
            }
            if (!digits || covered) return;
            ++looked;
            const Picture p = view_->picture(w);
            std::vector<float> light;
            for (int y = std::max(0, static_cast<int>(digits->rect.min.y));
                 y < std::min(kSize.y, static_cast<int>(digits->rect.max.y)); ++y)
                for (int x = std::max(0, static_cast<int>(digits->rect.min.x));
                     x < std::min(kSize.x, static_cast<int>(digits->rect.max.x)); ++x) {
                    const glm::u8vec4 px = p.at(x, y);
                    light.push_back((0.3f * px.r + 0.59f * px.g + 0.11f * px.b) / 255.0f);
                }
            ASSERT_FALSE(light.empty());
            std::sort(light.begin(), light.end());
            EXPECT_LT(light[light.size() / 2], 0.4f)
                << "frame " << frame << ": the box behind \"" << digits->text << "\" is light";
            EXPECT_GT(light.back(), 0.85f) << "frame " << frame << ": no bright digits";
        };
        const fs::path script =
            fs::path(FAMILYDAY_CONTENT_DIR) / "playthroughs" / c.build / c.script;
        ASSERT_EQ(ScriptPictures::play(c.build, readFile(script), {}, onFrame).status,
                  RunStatus::Passed);
        EXPECT_GT(looked, 0) << "the countdown never showed";
    }
}

// The shop's floor stands clear of the grass under it. Two surfaces at one
// height fought for each pixel, so the floor flickered between grey stone
// and green grass as the camera moved: from three places, each nudged a
// little twice, every point of the floor keeps one colour, and not the
// grass's green (shade under the roof tints it blue, never green).
TEST_F(Drawing, TheShopFloorShowsOneSurfaceAsTheCameraMoves) {
    ASSERT_EQ(play(levelStart(0)).status, RunStatus::Passed);
    const engine::Camera* camera = engine::Camera::current(*world_);
    ASSERT_NE(camera, nullptr);
    engine::Transform& eye = world_->findPath(camera->object().path())->transform();
    const glm::vec3 floorTop(122, 0.06f, -38);
    auto greenShare = [](glm::vec3 c) { return c.g / (c.r + c.g + c.b); };
    const float stone = greenShare(material("/World/Supermarket/Floor")),
                grass = greenShare(material("/World/Ground/Main"));
    ASSERT_GT(grass - stone, 0.1f);
    for (const glm::vec3 from :
         {glm::vec3(-12, 5, 10), glm::vec3(9, 3, 11), glm::vec3(0, 10, 13)}) {
        SCOPED_TRACE(testing::Message()
                     << "seen from " << from.x << "," << from.y << "," << from.z);
        std::vector<Picture> nudged;
        for (const float nudge : {0.0f, 0.05f, 0.11f}) {
            eye.setPosition(floorTop + from + glm::vec3(nudge, nudge, 0));
            eye.lookAt(floorTop);
            nudged.push_back(picture());
        }
        for (const float x : {-5.0f, 0.0f, 5.0f})
            for (const float z : {-2.5f, 0.0f, 2.5f}) {
                SCOPED_TRACE(testing::Message() << "floor point " << x << "," << z);
                const glm::vec3 point = floorTop + glm::vec3(x, 0, z);
                const glm::vec3 first = colourAt(nudged[0], point);
                for (const Picture& p : nudged) {
                    const glm::vec3 c = colourAt(p, point);
                    EXPECT_LT(greenShare(c), stone + 0.04f) << c.r << " " << c.g << " " << c.b;
                    EXPECT_LT(glm::length(c - first), 0.1f) << "the floor's colour changed";
                }
            }
    }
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
