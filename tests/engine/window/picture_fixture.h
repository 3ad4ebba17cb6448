#pragma once
// Plays a build's script in a fresh world with an off-screen view of W×H
// pixels, shared by the suite, and hands each `screenshot` line's picture
// to the test while the world is as the script left it. Skips where no
// off-screen OpenGL context can be made.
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
#include "game/game.h"

namespace window_test {

using ShotHandler = std::function<void(const std::string&, const engine::window::Picture&)>;

template <int W, int H>
class PictureFixture : public ::testing::Test {
protected:
    static constexpr glm::ivec2 kSize{W, H};

    static void SetUpTestSuite() {
        engine::registerEngineTypes();
        game::registerGameTypes();
        view_ = engine::window::RenderView::create(kSize, false, whyNot_).release();
    }
    static void TearDownTestSuite() {
        delete view_;
        view_ = nullptr;
    }
    void SetUp() override {
        if (!view_) GTEST_SKIP() << "no off-screen OpenGL context can be made here: " << whyNot_;
    }

    class Recorder final : public engine::headless::RunView {
    public:
        explicit Recorder(ShotHandler f) : onShot_(std::move(f)) {}
        void frameDone(engine::World&) override {}
        void screenshot(engine::World& world, const std::filesystem::path& name) override {
            onShot_(name.string(), view_->picture(world));
        }

    private:
        ShotHandler onShot_;
    };

    // The script run to its end on a save in memory; its screenshot lines go
    // to `onShot`.
    engine::headless::RunResult play(const std::string& build, const std::string& text,
                                     ShotHandler onShot = {}) {
        runner_.reset();  // it holds a sink on the old world
        world_ = std::make_unique<engine::World>();
        runner_ = std::make_unique<engine::headless::ScriptRunner>(*world_, 60);
        recorder_ = std::make_unique<Recorder>(
            onShot ? std::move(onShot) : [](const std::string&, const engine::window::Picture&) {});
        runner_->context().setView(recorder_.get());
        world_->setPrefs(engine::PrefStore::open(":memory:"));
        world_->setBuild(
            std::make_shared<engine::Build>(engine::loadBuild(FAMILYDAY_CONTENT_DIR, build)));
        return runner_->run(engine::headless::parseScript(text, build + ".script"));
    }

    static inline engine::window::RenderView* view_ = nullptr;
    static inline std::string whyNot_;
    std::unique_ptr<engine::World> world_;
    std::unique_ptr<engine::headless::ScriptRunner> runner_;
    std::unique_ptr<Recorder> recorder_;
};

}  // namespace window_test
