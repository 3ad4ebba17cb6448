#include "engine/window/log_lines.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/window/debug_overlay.h"

namespace {

std::vector<std::string> shown(const engine::window::LogLines& l) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < l.size(); ++i) out.push_back(l.shown(i));
    return out;
}

TEST(LogLines, RepeatsFoldIntoOneLineWithACountAndOnlyTheNewestAreKept) {
    engine::window::LogLines log(3);
    for (int i = 0; i < 12; ++i) log.add("info: Loaded Banner");
    EXPECT_EQ(shown(log), (std::vector<std::string>{"info: Loaded Banner \u00d712"}));
    // Only a line repeating the one just before folds.
    log.add("info: Ad shown");
    log.add("info: Loaded Banner");
    EXPECT_EQ(shown(log), (std::vector<std::string>{"info: Loaded Banner \u00d712",
                                                    "info: Ad shown", "info: Loaded Banner"}));
    log.add("error: x");
    EXPECT_EQ(shown(log),
              (std::vector<std::string>{"info: Ad shown", "info: Loaded Banner", "error: x"}));
}

// The F1 overlay, laid out by Dear ImGui as the window lays it out, with a
// log full of long lines and a burst of one message: in a small window, a
// wide one and one stood on end it stays wholly inside the window (it used
// to run off the window's foot at 800x600 and in portrait).
TEST(DebugOverlay, StaysInsideTheWindowAtEveryWindowShape) {
    engine::World world;
    engine::window::LogLines log(12);
    for (int i = 0; i < 40; ++i) log.add("info: Loaded Banner");
    for (int i = 0; i < 11; ++i)
        log.add(
            "warning: a line long enough to wrap over several rows of the overlay's log, "
            "number " +
            std::to_string(i));
    for (const ImVec2 display : {ImVec2(800, 600), ImVec2(1280, 720), ImVec2(450, 800)}) {
        SCOPED_TRACE(testing::Message() << display.x << "x" << display.y);
        ImGuiContext* context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = display;
        io.DeltaTime = 1.0f / 60;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImVec2 min{0, 0}, max{0, 0};
        for (int frame = 0; frame < 3; ++frame) {
            ImGui::NewFrame();
            engine::window::drawDebugOverlay(world, {}, log);
            if (const ImGuiWindow* overlay =
                    ImGui::FindWindowByName(engine::window::kOverlayTitle)) {
                min = overlay->Pos;
                max = ImVec2(overlay->Pos.x + overlay->Size.x, overlay->Pos.y + overlay->Size.y);
            }
            ImGui::Render();
        }
        ImGui::DestroyContext(context);
        EXPECT_GT(max.x - min.x, 100);
        EXPECT_GE(min.x, 0);
        EXPECT_GE(min.y, 0);
        EXPECT_LE(max.x, display.x) << "cut off at the right";
        EXPECT_LE(max.y, display.y) << "cut off at the foot";
    }
}

}  // namespace
