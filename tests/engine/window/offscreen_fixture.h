#pragma once
// What the drawing tests share: one off-screen view of W×H pixels for the
// whole suite (the test is skipped where no OpenGL context can be made), a
// world to draw, the colour where a world point lands and, for tests that
// play a build, a script run whose `screenshot` lines hand their pictures to
// the test while the world is as the script left it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/content/build.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/headless/runner.h"
#include "engine/headless/script.h"
#include "engine/save/pref_store.h"
#include "engine/window/render_view.h"
#include "engine/window/world_view.h"
#include "game/game.h"

namespace window_test {

template <int W, int H>
class OffscreenView : public ::testing::Test {
protected:
    static constexpr glm::ivec2 kSize{W, H};

    static void SetUpTestSuite() {
        engine::registerEngineTypes();
        view_ = engine::window::RenderView::create(kSize, false, whyNot_).release();
    }
    static void TearDownTestSuite() {
        delete view_;
        view_ = nullptr;
    }
    void SetUp() override {
        if (!view_) GTEST_SKIP() << "no off-screen OpenGL context can be made here: " << whyNot_;
    }

    engine::window::Picture picture() { return view_->picture(*world_); }

    // The colour where a world point lands, averaged over the square of
    // 2 * half + 1 pixels around it; the point must be in view.
    glm::vec3 colourAt(const engine::window::Picture& p, glm::vec3 point, int half) {
        const engine::window::ScreenPoint s =
            engine::window::projectToScreen(engine::window::viewWorld(*world_), point, kSize);
        EXPECT_TRUE(s.inFront);
        const int x = static_cast<int>(s.pixel.x), y = static_cast<int>(s.pixel.y);
        EXPECT_TRUE(x >= half && y >= half && x < kSize.x - half && y < kSize.y - half)
            << x << "," << y;
        return glm::vec3(p.average(x - half, y - half, x + half + 1, y + half + 1));
    }

    static inline engine::window::RenderView* view_ = nullptr;
    static inline std::string whyNot_;
    std::unique_ptr<engine::World> world_;
};

using ShotHandler = std::function<void(const std::string&, const engine::window::Picture&)>;
using FrameHandler = std::function<void(engine::World&)>;

template <int W, int H>
class ScriptPictures : public OffscreenView<W, H> {
protected:
    using Base = OffscreenView<W, H>;

    static void SetUpTestSuite() {
        Base::SetUpTestSuite();
        game::registerGameTypes();
    }

    class Recorder final : public engine::headless::RunView {
    public:
        Recorder(ShotHandler f, FrameHandler frame)
            : onShot_(std::move(f)), onFrame_(std::move(frame)) {}
        void frameDone(engine::World& world) override {
            if (onFrame_) onFrame_(world);
        }
        void screenshot(engine::World& world, const std::filesystem::path& name) override {
            onShot_(name.string(), Base::view_->picture(world));
        }

    private:
        ShotHandler onShot_;
        FrameHandler onFrame_;
    };

    // A script of `build` run to its end in a fresh world on a save in
    // memory; its screenshot lines go to `onShot`, each frame's end to
    // `onFrame`.
    engine::headless::RunResult play(const std::string& build, const std::string& text,
                                     ShotHandler onShot = {}, FrameHandler onFrame = {}) {
        runner_.reset();  // it holds a sink on the old world
        this->world_ = std::make_unique<engine::World>();
        runner_ = std::make_unique<engine::headless::ScriptRunner>(*this->world_, 60);
        recorder_ = std::make_unique<Recorder>(
            onShot ? std::move(onShot) : [](const std::string&, const engine::window::Picture&) {},
            std::move(onFrame));
        runner_->context().setView(recorder_.get());
        this->world_->setPrefs(engine::PrefStore::open(":memory:"));
        this->world_->setBuild(
            std::make_shared<engine::Build>(engine::loadBuild(FAMILYDAY_CONTENT_DIR, build)));
        return runner_->run(engine::headless::parseScript(text, build + ".script"));
    }

    std::unique_ptr<engine::headless::ScriptRunner> runner_;
    std::unique_ptr<Recorder> recorder_;
};

}  // namespace window_test
