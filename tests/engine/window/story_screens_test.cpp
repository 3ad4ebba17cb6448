// The story build's screens drawn off screen while one of its levels is
// played: the countdown, a step's button and the win panel must show where a
// player looks for them, in their own colours, at the size the screens are
// laid out for.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/content/build.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/headless/runner.h"
#include "engine/headless/script.h"
#include "engine/save/pref_store.h"
#include "engine/ui/ui.h"
#include "engine/window/render_view.h"
#include "engine/window/screen_layout.h"
#include "game/game.h"
#include "tests/engine/window/offscreen_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::window::Picture;
using engine::window::RenderView;
using engine::window::ScreenRect;
using namespace engine::headless;

// A third of 1920x1080: texts are small here, so a misplaced or unreadable
// item shows sooner than on a real screen.
constexpr glm::ivec2 kSize{640, 360};

class StoryScreens : public window_test::ScriptPictures<kSize.x, kSize.y> {
protected:
    RunResult play(const std::string& text, window_test::ShotHandler onShot) {
        return ScriptPictures::play("story", text, std::move(onShot));
    }

    ScreenRect rectOf(const char* path) {
        ScreenRect r;
        const engine::Object* o = world_->findPath(path);
        EXPECT_NE(o, nullptr) << path;
        if (o) {
            EXPECT_TRUE(engine::window::rectOf(*world_, kSize, *o, r)) << path << " not drawn";
        }
        return r;
    }
    glm::vec3 imageColour(const char* path) {
        return glm::vec3(world_->findPath(path)->getComponent<engine::Image>()->color());
    }
};

bool onScreen(const ScreenRect& r) {
    return r.min.x >= 0 && r.min.y >= 0 && r.max.x <= kSize.x && r.max.y <= kSize.y &&
           r.size().x >= 1 && r.size().y >= 1;
}

void expectColour(glm::vec4 found, glm::vec3 want, float tolerance) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(found[i], want[i], tolerance) << "channel " << i;
}

// Level 3 of the story: the wardrobe's step shows the dress button; three
// presses dress the children and the level is won after the finale.
constexpr const char* kDressingLevel = R"(set-pref LevelSelected 2
default-pref Level 2
load "GamePlay"
frames 30
walk-to /Levels/Level3/Wardrobe
screenshot "playing"
press /Levels/Level3/UI/DressBtn
press /Levels/Level3/UI/ChrisBtn
press /Levels/Level3/UI/SarahBtn
until active /Panels/WinPanel within 33
screenshot "won"
)";

TEST_F(StoryScreens, CountdownStepButtonAndWinPanelShowWhereAPlayerLooks) {
    bool playing = false, won = false;
    const RunResult result = play(kDressingLevel, [&](const std::string& name, const Picture& p) {
        if (name == "playing") {
            playing = true;
            // The countdown: at the top, in the middle, white figures on its
            // dark backing (neither alone: the sky is neither).
            const ScreenRect timer = rectOf("/Canvas/Timr");
            EXPECT_TRUE(onScreen(timer));
            EXPECT_NEAR(timer.center().x, kSize.x / 2.0f, 2.0f);
            EXPECT_LT(timer.max.y, kSize.y * 0.15f);
            EXPECT_FALSE(
                world_->findPath("/Canvas/Timr")->getComponent<engine::Text>()->text().empty());
            int bright = 0, dark = 0;
            for (int y = static_cast<int>(timer.min.y); y < static_cast<int>(timer.max.y); ++y)
                for (int x = static_cast<int>(timer.min.x); x < static_cast<int>(timer.max.x);
                     ++x) {
                    const glm::u8vec4 c = p.at(x, y);
                    if (c.r > 220 && c.g > 220 && c.b > 220) ++bright;
                    if (c.r + c.g + c.b < 240) ++dark;
                }
            EXPECT_GT(bright, 40) << "no white figures in the countdown's place";
            EXPECT_GT(dark, static_cast<int>(timer.size().x * timer.size().y / 3))
                << "the countdown has no backing";

            // The step's button: on screen in the lower right, where the right
            // thumb rests, in its own colour above its label.
            const ScreenRect button = rectOf("/Levels/Level3/UI/DressBtn");
            EXPECT_TRUE(onScreen(button));
            EXPECT_GT(button.min.x, kSize.x / 2.0f);
            EXPECT_GT(button.center().y, kSize.y / 2.0f);
            const glm::vec2 c = button.center();
            expectColour(p.average(static_cast<int>(c.x) - 20, static_cast<int>(button.min.y) + 3,
                                   static_cast<int>(c.x) + 20, static_cast<int>(button.min.y) + 7),
                         imageColour("/Levels/Level3/UI/DressBtn"), 0.06f);
        } else if (name == "won") {
            won = true;
            // The win panel covers the screen in its own colour, the world
            // faint through it; next sits in the middle, green.
            const ScreenRect panel = rectOf("/Panels/WinPanel");
            EXPECT_NEAR(panel.size().x, kSize.x, 1.0f);
            EXPECT_NEAR(panel.size().y, kSize.y, 1.0f);
            expectColour(p.average(kSize.x / 2 - 30, kSize.y - 24, kSize.x / 2 + 30, kSize.y - 6),
                         imageColour("/Panels/WinPanel"), 0.12f);
            const ScreenRect next = rectOf("/Panels/WinPanel/NextBtn");
            EXPECT_TRUE(onScreen(next));
            EXPECT_NEAR(next.center().x, kSize.x / 2.0f, 2.0f);
            expectColour(
                p.average(static_cast<int>(next.center().x) - 20, static_cast<int>(next.min.y) + 3,
                          static_cast<int>(next.center().x) + 20, static_cast<int>(next.min.y) + 7),
                imageColour("/Panels/WinPanel/NextBtn"), 0.06f);
        }
    });
    ASSERT_EQ(result.status, RunStatus::Passed) << result.message;
    EXPECT_TRUE(playing);
    EXPECT_TRUE(won);
}

}  // namespace
