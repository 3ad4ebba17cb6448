// The pace the window and the web page share: how many logic frames a
// drawing runs for the real time gone by, and what it draws between them.
#include "engine/window/frame_stepper.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/content/scene_loader.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/engine.h"

namespace {

using engine::window::FrameStepper;
using nlohmann::json;

class FrameStepperTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine::registerEngineTypes(); }
    void SetUp() override {
        const json scene = json::parse(R"({"name":"Stage","children":[
            {"name":"Block","components":[{"type":"Renderer","mesh":"box"}]}
        ]})");
        ASSERT_TRUE(engine::instantiateObject(world, scene, nullptr, "stage").empty());
        block = world.findObject("Block");
    }
    // One logic frame: the block moves one metre along x.
    bool frame() {
        block->transform().setPosition(block->transform().position() + glm::vec3(1, 0, 0));
        ++frames;
        return true;
    }
    float drawnX(const FrameStepper& s) const { return s.view().items.at(0).model[3].x; }

    engine::World world;
    engine::Object* block = nullptr;
    int frames = 0;
};

TEST_F(FrameStepperTest, RunsTheFramesTheRealTimeMakesDueAndMixesTheLastTwo) {
    constexpr double f = 1.0 / 60;
    struct Case {
        const char* name;
        std::vector<double> seconds;  // one entry per drawing
        std::vector<int> steps;       // frames run in each
        float blend;                  // after the last drawing
    } cases[] = {
        {"a 60 Hz display runs one frame per drawing", {f, f, f}, {1, 1, 1}, 0},
        {"a 120 Hz display runs one every other drawing", {f / 2, f / 2, f / 2}, {0, 1, 0}, 0.5f},
        {"a 30 Hz display runs two per drawing", {2 * f, 2 * f}, {2, 2}, 0},
        {"a stall runs at most eight and drops the rest", {1.0, f}, {8, 1}, 0},
        {"time going backwards runs nothing", {-1.0, f}, {0, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        block->transform().setPosition({0, 0, 0});
        FrameStepper stepper(world);
        for (std::size_t i = 0; i < c.seconds.size(); ++i)
            EXPECT_EQ(stepper.advance(c.seconds[i], [&](int) { return frame(); }), c.steps[i])
                << "drawing " << i;
        EXPECT_FLOAT_EQ(stepper.blend(), c.blend);
        // The drawing stands `blend` of the way from the next to last frame to the last.
        const float last = block->transform().position().x;
        EXPECT_NEAR(drawnX(stepper), last - 1 + c.blend, 1e-4f);
    }
}

TEST_F(FrameStepperTest, AFrameThatStopsIsNotCountedAndRunsAtTheNextDrawing) {
    FrameStepper stepper(world);
    std::vector<int> seen;
    const auto stopAtSecond = [&](int i) {
        seen.push_back(i);
        return i == 1 ? false : frame();
    };
    EXPECT_EQ(stepper.advance(3.0 / 60, stopAtSecond), 1);
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
    EXPECT_EQ(frames, 1);
    // The two frames still due run at the next drawing, with no time added.
    EXPECT_EQ(stepper.advance(0, [&](int) { return frame(); }), 2);
    EXPECT_EQ(frames, 3);
}

TEST_F(FrameStepperTest, ARestartDrawsTheWorldAsItIsWithNothingMixedIn) {
    FrameStepper stepper(world);
    stepper.advance(1.5 / 60, [&](int) { return frame(); });
    EXPECT_NEAR(drawnX(stepper), 0.5f, 1e-4f);
    // The scene is built again under the game, elsewhere.
    block->transform().setPosition({10, 0, 0});
    stepper.restart();
    EXPECT_NEAR(drawnX(stepper), 10, 1e-4f);
}

}  // namespace
