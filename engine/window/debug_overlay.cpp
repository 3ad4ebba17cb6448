/*
 * Draws the debug window with Dear ImGui from a const world, so showing it changes nothing in the
 * game. The figures come first, then the object tree, walked recursively from each scene's roots,
 * then the log.
 */
#include "engine/window/debug_overlay.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/window/log_lines.h"

namespace engine::window {

namespace {

void drawTree(const Object& o) {
    // ImGui hides what follows "##" but counts it in the node's identity, so siblings of the same
    // name open and close separately.
    const std::string label = fmt::format(
        "{}{}##{}", o.name(), o.activeInHierarchy() ? "" : " (off)", static_cast<const void*>(&o));
    // A closed node pushes nothing, so it needs no TreePop, and its children are not visited.
    if (!ImGui::TreeNode(label.c_str())) return;
    // Passed through "%s" so that a percent sign in the description is not read as a format.
    for (const auto& c : o.components()) ImGui::BulletText("%s", c->describe().c_str());
    for (int i = 0; i < o.childCount(); ++i)
        if (const Object* c = o.child(i)) drawTree(*c);
    ImGui::TreePop();
}

}  // namespace

void drawDebugOverlay(const World& world, const OverlayFigures& figures, const LogLines& log) {
    ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(520, 600), ImGuiCond_FirstUseEver);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The SetNextWindow calls must come before Begin. A 1280x720 display allows at most 1260x700;
    // the floor of 100 keeps the limit positive on a tiny one.
    ImGui::SetNextWindowSizeConstraints(
        ImVec2(0, 0), ImVec2(std::max(100.0f, display.x - 20), std::max(100.0f, display.y - 20)));
    ImGui::SetNextWindowBgAlpha(0.85f);
    if (ImGui::Begin(kOverlayTitle)) {
        ImGui::Text("frame %lld  game time %.2f s  time scale %.2f",
                    static_cast<long long>(world.time().frameCount), world.time().gameTime,
                    world.timeScale());
        ImGui::Text("logic %.2f ms   drawing %.2f ms   %.0f fps", figures.logicMs, figures.drawMs,
                    ImGui::GetIO().Framerate);
        ImGui::Text("F9: %s", figures.recording
                                  ? "stop recording and write the script"
                                  : "record from here (the scene starts again) as a script");
        if (ImGui::CollapsingHeader("Objects")) {
            for (const auto& scene : world.scenes())
                for (const Object* root : scene->roots)
                    if (root) drawTree(*root);
        }
        if (ImGui::CollapsingHeader("Log", ImGuiTreeNodeFlags_DefaultOpen))
            for (std::size_t i = 0; i < log.size(); ++i)
                ImGui::TextWrapped("%s", log.shown(i).c_str());
    }
    // ImGui wants End even when Begin returned false, as for a collapsed window.
    ImGui::End();
}

}  // namespace engine::window
