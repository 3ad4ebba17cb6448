#include "engine/window/gl_renderer.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/window/gl.h"

namespace engine::window {

namespace {

// The shaders' dialect where this is compiled: WebGL 2 in the web build.
#ifdef __EMSCRIPTEN__
constexpr GlDialect kDialect = GlDialect::Es30;
#else
constexpr GlDialect kDialect = GlDialect::Desktop33;
#endif

ImU32 packColor(glm::vec4 c) {
    c = glm::clamp(c, glm::vec4(0), glm::vec4(1));
    return IM_COL32(static_cast<int>(c.r * 255 + 0.5f), static_cast<int>(c.g * 255 + 0.5f),
                    static_cast<int>(c.b * 255 + 0.5f), static_cast<int>(c.a * 255 + 0.5f));
}

// Both screen shaders place their vertices in screen pixels, y down.
#define FAMILYDAY_SCREEN_TO_CLIP                                                           \
    "uniform vec2 screen;\n"                                                               \
    "vec4 toClip(vec2 p) {\n"                                                              \
    "    return vec4(p.x / screen.x * 2.0 - 1.0, 1.0 - p.y / screen.y * 2.0, 0.0, 1.0);\n" \
    "}\n"

// The colour as it is.
constexpr const char* kFlatVertex = FAMILYDAY_SCREEN_TO_CLIP R"(
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 color;
out vec4 vColor;
void main() {
    vColor = color;
    gl_Position = toClip(position);
}
)";
constexpr const char* kFlatFragment = R"(
precision mediump float;
in vec4 vColor;
out vec4 fragment;
void main() {
    fragment = vColor;
}
)";

// Dear ImGui's vertices: a place in the font atlas and a packed colour too.
constexpr const char* kUiVertex = FAMILYDAY_SCREEN_TO_CLIP R"(
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = uv;
    vColor = color;
    gl_Position = toClip(position);
}
)";
constexpr const char* kUiFragment = R"(
precision mediump float;
uniform sampler2D glyphs;
in vec2 vUv;
in vec4 vColor;
out vec4 fragment;
void main() {
    fragment = vColor * texture(glyphs, vUv);
}
)";

}  // namespace

BakedFonts::BakedFonts() = default;
BakedFonts::~BakedFonts() = default;
BakedFonts::BakedFonts(BakedFonts&&) noexcept = default;
BakedFonts& BakedFonts::operator=(BakedFonts&&) noexcept = default;

// DejaVu Sans at a few sizes, so that a text of any size is drawn from
// glyphs made near its own size instead of one size stretched; the first is
// the overlay's. Dear ImGui's built-in font when the file is missing.
BakedFonts BakedFonts::bake() {
    BakedFonts baked;
    baked.atlas_ = std::make_unique<ImFontAtlas>();
    ImFontAtlas& atlas = *baked.atlas_;
#ifdef FAMILYDAY_FONT_FILE
    static const ImWchar kRanges[] = {0x0020, 0x00FF, 0x2013, 0x2026, 0};
    std::error_code ec;
    if (std::filesystem::is_regular_file(FAMILYDAY_FONT_FILE, ec)) {
        for (const float size : {18.0f, 28.0f, 44.0f, 68.0f, 100.0f}) {
            ImFontConfig config;
            // Large glyphs need no sub-pixel copies; small ones stay sharp with two.
            config.OversampleH = size < 30 ? 2 : 1;
            config.OversampleV = 1;
            config.PixelSnapH = true;
            if (ImFont* f = atlas.AddFontFromFileTTF(FAMILYDAY_FONT_FILE, size, &config, kRanges))
                baked.fonts_.push_back(f);
        }
    }
#endif
    if (baked.fonts_.empty()) {
        ImFontConfig font;
        font.SizePixels = 26;
        baked.fonts_.push_back(atlas.AddFontDefault(&font));
    }
    // The pixels as the renderer uploads them, made here rather than in the
    // first frame.
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    return baked;
}

GlRenderer::GlRenderer() : GlRenderer(BakedFonts::bake()) {}

GlRenderer::GlRenderer(BakedFonts fonts)
    : world_(std::make_unique<WorldRenderer>(kDialect)), baked_(std::move(fonts)) {
    IMGUI_CHECKVERSION();
    ImGuiContext* previous = ImGui::GetCurrentContext();
    imgui_ = ImGui::CreateContext(baked_.atlas_.get());
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing written beside the game
    io.LogFilename = nullptr;
    fonts_ = baked_.fonts_;
    ImGui::StyleColorsDark();
    io.BackendRendererName = "familyday";
    if (previous) ImGui::SetCurrentContext(previous);

    // Dear ImGui's lists are drawn here rather than by its OpenGL back end,
    // which reads some twenty settings back from the driver every frame to
    // restore them after: in a browser each read waits for the GPU process
    // to catch up, and the page's frame took as long as both together.
    uiProgram_ = linkShaderProgram(FAMILYDAY_GLSL_VERSION "\n", kUiVertex, kUiFragment,
                                   "screen text shader");
    uUiScreen_ = glGetUniformLocation(uiProgram_, "screen");
    glUseProgram(uiProgram_);
    glUniform1i(glGetUniformLocation(uiProgram_, "glyphs"), 0);
    glUseProgram(0);
    glGenVertexArrays(1, &uiVao_);
    glBindVertexArray(uiVao_);
    glGenBuffers(1, &uiVbo_);
    glGenBuffers(1, &uiIbo_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    baked_.atlas_->GetTexDataAsRGBA32(&pixels, &width, &height);
    glGenTextures(1, &fontTexture_);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    baked_.atlas_->SetTexID(static_cast<ImTextureID>(
        reinterpret_cast<void*>(static_cast<std::intptr_t>(fontTexture_))));

    flatProgram_ =
        linkShaderProgram(FAMILYDAY_GLSL_VERSION "\n", kFlatVertex, kFlatFragment, "screen shader");
    uFlatScreen_ = glGetUniformLocation(flatProgram_, "screen");
    glGenVertexArrays(1, &flatVao_);
    glBindVertexArray(flatVao_);
    glGenBuffers(1, &flatVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, flatVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(FlatVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(FlatVertex),
                          reinterpret_cast<void*>(sizeof(glm::vec2)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

GlRenderer::~GlRenderer() {
    glDeleteBuffers(1, &flatVbo_);
    glDeleteVertexArrays(1, &flatVao_);
    glDeleteProgram(flatProgram_);
    glDeleteTextures(1, &fontTexture_);
    glDeleteBuffers(1, &uiVbo_);
    glDeleteBuffers(1, &uiIbo_);
    glDeleteVertexArrays(1, &uiVao_);
    glDeleteProgram(uiProgram_);
    if (baked_.atlas_) baked_.atlas_->SetTexID(nullptr);
    ImGui::DestroyContext(imgui_);
    world_.reset();
}

ImFont* GlRenderer::fontFor(float px) const {
    for (ImFont* f : fonts_)
        if (f->FontSize >= px * 0.9f) return f;
    return fonts_.back();
}

void GlRenderer::drawScreens(const ScreenLayout& screens) {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    for (const ScreenItem& item : screens.items) {
        const ImVec2 a(item.rect.min.x, item.rect.min.y), b(item.rect.max.x, item.rect.max.y);
        if (item.kind == ScreenItem::Kind::Image) {
            if (item.color.a <= 0) continue;
            if (b.x - a.x < 1 || b.y - a.y < 1) continue;
            float rounding =
                item.look == ButtonLook::None ? 0.0f : std::min(16.0f, (b.y - a.y) * 0.25f);
            // Dear ImGui 1.86 divides by zero drawing the arcs of very small corners.
            if (rounding < 2) rounding = 0;
            const ImVec2 filled(a.x + (b.x - a.x) * item.fill, b.y);
            const float corners = item.fill >= 1 ? rounding : 0;
            if (item.fill > 0 && corners == 0) {
                flatRect({a.x, a.y}, {filled.x, filled.y}, item.color);
            } else if (item.fill > 0) {
                dl->AddRectFilled(a, filled, packColor(item.color), corners);
                lastWasFlat_ = false;
            }
            if (item.look != ButtonLook::None) {
                const glm::vec4 edge{glm::vec3(item.color) * 0.5f, item.color.a};
                dl->AddRect(a, b, packColor(edge), rounding, 0,
                            item.look == ButtonLook::Pressed ? 5.0f : 3.0f);
                lastWasFlat_ = false;
            }
            if (!item.shortcut.empty()) {
                // In the place the layout keeps for it, smaller if the font runs wider.
                const ScreenRect& r = item.shortcutRect;
                float px = item.shortcutPixels;
                ImFont* font = fontFor(px);
                ImVec2 ks = font->CalcTextSizeA(px, FLT_MAX, 0, item.shortcut.c_str());
                if (ks.x > r.size().x - 2 && ks.x > 0) {
                    px *= (r.size().x - 2) / ks.x;
                    font = fontFor(px);
                    ks = font->CalcTextSizeA(px, FLT_MAX, 0, item.shortcut.c_str());
                }
                const bool inside = r.min.x >= item.rect.min.x && r.max.x <= item.rect.max.x &&
                                    r.min.y >= item.rect.min.y && r.max.y <= item.rect.max.y;
                // A tag outside the button gets a backing of its own.
                if (!inside)
                    dl->AddRectFilled(ImVec2(r.min.x, r.min.y), ImVec2(r.max.x, r.max.y),
                                      packColor({0.96f, 0.96f, 0.9f, 0.9f * item.color.a}), 4);
                dl->AddText(font, px,
                            ImVec2(std::round((r.min.x + r.max.x - ks.x) * 0.5f),
                                   std::round((r.min.y + r.max.y - ks.y) * 0.5f)),
                            packColor({0.05f, 0.05f, 0.1f, item.color.a}), item.shortcut.c_str());
                lastWasFlat_ = false;
            }
            continue;
        }
        if (item.text.empty() || item.color.a <= 0) continue;
        if (b.x - a.x < 1 || b.y - a.y < 1) continue;
        // Wrapped to its rectangle's width, and smaller when it would still
        // spill out of it (over whatever stands beside it).
        float px = std::max(8.0f, item.fontPixels);
        const float wrap = b.x - a.x;
        ImFont* font = fontFor(px);
        ImVec2 ts = font->CalcTextSizeA(px, FLT_MAX, wrap, item.text.c_str());
        for (int i = 0; i < 8 && px > 8 && (ts.x > wrap + 0.5f || ts.y > (b.y - a.y) * 1.15f);
             ++i) {
            px = std::max(8.0f, px * 0.85f);
            font = fontFor(px);
            ts = font->CalcTextSizeA(px, FLT_MAX, wrap, item.text.c_str());
        }
        const ImVec2 at(std::round((a.x + b.x - ts.x) * 0.5f),
                        std::round((a.y + b.y - ts.y) * 0.5f));
        dl->AddText(font, px, at, packColor(item.color), item.text.c_str(), nullptr, wrap);
        lastWasFlat_ = false;
    }
}

void GlRenderer::flatRect(glm::vec2 a, glm::vec2 b, glm::vec4 color) {
    color = glm::clamp(color, glm::vec4(0), glm::vec4(1));
    const int first = static_cast<int>(flat_.size());
    for (const glm::vec2 p : {a, glm::vec2(b.x, a.y), b, a, b, glm::vec2(a.x, b.y)})
        flat_.push_back({p, color});
    if (lastWasFlat_ && !runs_.empty()) {
        runs_.back().count += 6;
        return;
    }
    // A run ends where anything else is drawn, so the order on screen holds.
    // The reserve made for the frame keeps the runs where the callbacks point.
    runs_.push_back({this, first, 6});
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    dl->AddCallback(&GlRenderer::drawFlatRun, &runs_.back());
    lastWasFlat_ = true;
}

void GlRenderer::drawFlatRun(const ImDrawList*, const ImDrawCmd* cmd) {
    const auto* run = static_cast<const FlatRun*>(cmd->UserCallbackData);
    GlRenderer& r = *run->owner;
    // ImGui's state stands (blending on, no depth, its viewport) but for the
    // scissor box, which ImGui sets only for its own commands: the box left
    // from the last one drawn, or from the last frame, would cut the panels.
    // The screens are clipped to the whole display; the state is reset after.
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(r.flatProgram_);
    glUniform2f(r.uFlatScreen_, r.screen_.x, r.screen_.y);
    glBindVertexArray(r.flatVao_);
    glDrawArrays(GL_TRIANGLES, run->first, run->count);
}

void GlRenderer::draw(const WorldView& world, const ScreenLayout& screens, glm::ivec2 size,
                      const std::function<void()>& overlay) {
    world_->draw(world, size);
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(imgui_);
    if (platformFrame_) platformFrame_();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(size.x), static_cast<float>(size.y));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    if (io.DeltaTime <= 0) io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    flat_.clear();
    runs_.clear();
    runs_.reserve(screens.items.size());
    lastWasFlat_ = false;
    screen_ = glm::vec2(size);
    drawScreens(screens);
    if (!flat_.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, flatVbo_);
        const std::size_t bytes = flat_.size() * sizeof(FlatVertex);
        if (bytes > flatCapacity_) {
            flatCapacity_ = std::max<std::size_t>(bytes * 2, 4096);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(flatCapacity_), nullptr,
                         GL_DYNAMIC_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), flat_.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    if (overlay) overlay();
    ImGui::Render();
    drawLists(*ImGui::GetDrawData());
    if (previous && previous != imgui_) ImGui::SetCurrentContext(previous);
}

void GlRenderer::useUiState(glm::vec2 screen) {
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(uiProgram_);
    glUniform2f(uUiScreen_, screen.x, screen.y);
    glBindVertexArray(uiVao_);
}

void GlRenderer::drawLists(const ImDrawData& data) {
    const glm::vec2 screen(data.DisplaySize.x, data.DisplaySize.y);
    const int width = static_cast<int>(screen.x * data.FramebufferScale.x);
    const int height = static_cast<int>(screen.y * data.FramebufferScale.y);
    if (width <= 0 || height <= 0) return;
    // Everything this needs is set here, and the frame's next user (the
    // world, the next frame) sets what it needs: nothing is read back.
    glViewport(0, 0, width, height);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glActiveTexture(GL_TEXTURE0);
    useUiState(screen);
    const ImVec2 origin = data.DisplayPos, scale = data.FramebufferScale;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList* list = data.CmdLists[n];
        // Fresh storage each time: the driver need not wait for the draws
        // of the list before to finish with the old.
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(list->VtxBuffer.Size * sizeof(ImDrawVert)),
                     list->VtxBuffer.Data, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(list->IdxBuffer.Size * sizeof(ImDrawIdx)),
                     list->IdxBuffer.Data, GL_STREAM_DRAW);
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) {
                // A callback (a flat run) draws with state of its own; the
                // lists' own is set again after it.
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState)
                    cmd.UserCallback(list, &cmd);
                useUiState(screen);
                continue;
            }
            const float x0 = (cmd.ClipRect.x - origin.x) * scale.x;
            const float y0 = (cmd.ClipRect.y - origin.y) * scale.y;
            const float x1 = (cmd.ClipRect.z - origin.x) * scale.x;
            const float y1 = (cmd.ClipRect.w - origin.y) * scale.y;
            if (x1 <= x0 || y1 <= y0) continue;
            glScissor(static_cast<int>(x0), static_cast<int>(height - y1),
                      static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
            glBindTexture(GL_TEXTURE_2D,
                          static_cast<GLuint>(reinterpret_cast<std::intptr_t>(cmd.GetTexID())));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                           sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(cmd.IdxOffset * sizeof(ImDrawIdx)));
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
}

}  // namespace engine::window
