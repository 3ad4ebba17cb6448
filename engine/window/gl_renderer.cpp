#include "engine/window/gl_renderer.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/window/gl.h"

namespace engine::window {

namespace {

// Each shader is compiled after FAMILYDAY_GLSL_HEADER (engine/window/gl.h),
// so one source serves OpenGL 3.3 and WebGL 2.
constexpr const char* kVertexShader = R"(
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
uniform mat4 mvp;
uniform mat3 normalToWorld;
out vec3 worldNormal;
void main() {
    worldNormal = normalToWorld * normal;
    gl_Position = mvp * vec4(position, 1.0);
}
)";

// Lambert shading: the ambient everywhere, the light where a surface faces it.
constexpr const char* kFragmentShader = R"(
in vec3 worldNormal;
uniform vec4 color;
uniform vec3 toLight;
uniform vec3 lightColor;
uniform vec3 ambient;
out vec4 fragment;
void main() {
    float facing = max(dot(normalize(worldNormal), toLight), 0.0);
    fragment = vec4(color.rgb * (ambient + lightColor * facing), color.a);
}
)";

unsigned compile(unsigned kind, const char* source) {
    const unsigned s = glCreateShader(kind);
    const char* parts[] = {FAMILYDAY_GLSL_HEADER, source};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    int ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        throw std::runtime_error(std::string("shader did not compile: ") + log);
    }
    return s;
}

struct Vertex {
    glm::vec3 position, normal;
};

void quad(std::vector<Vertex>& v, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 n) {
    for (glm::vec3 p : {a, b, c, a, c, d}) v.push_back({p, n});
}

std::vector<Vertex> boxVertices() {
    std::vector<Vertex> v;
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f}) {
            glm::vec3 n(0), u(0), w(0);
            n[axis] = side;
            u[(axis + 1) % 3] = 0.5f;
            w[(axis + 2) % 3] = 0.5f;
            const glm::vec3 c = n * 0.5f;
            quad(v, c - u - w, c + u - w, c + u + w, c - u + w, n);
        }
    return v;
}

std::vector<Vertex> sphereVertices() {
    constexpr int kRings = 12, kSegments = 20;
    auto at = [](int ring, int seg) {
        const float theta = static_cast<float>(M_PI) * ring / kRings;
        const float phi = 2 * static_cast<float>(M_PI) * seg / kSegments;
        return glm::vec3(std::sin(theta) * std::cos(phi), std::cos(theta),
                         std::sin(theta) * std::sin(phi));
    };
    std::vector<Vertex> v;
    for (int r = 0; r < kRings; ++r)
        for (int s = 0; s < kSegments; ++s) {
            const glm::vec3 a = at(r, s), b = at(r + 1, s), c = at(r + 1, s + 1), d = at(r, s + 1);
            for (glm::vec3 p : {a, b, c, a, c, d}) v.push_back({p * 0.5f, p});
        }
    return v;
}

std::vector<Vertex> cylinderVertices() {
    constexpr int kSegments = 20;
    std::vector<Vertex> v;
    for (int s = 0; s < kSegments; ++s) {
        const float a0 = 2 * static_cast<float>(M_PI) * s / kSegments;
        const float a1 = 2 * static_cast<float>(M_PI) * (s + 1) / kSegments;
        const glm::vec3 n0(std::cos(a0), 0, std::sin(a0)), n1(std::cos(a1), 0, std::sin(a1));
        const glm::vec3 p0 = n0 * 0.5f, p1 = n1 * 0.5f, up(0, 0.5f, 0);
        for (auto [p, n] : {std::pair{p0 - up, n0},
                            {p1 - up, n1},
                            {p1 + up, n1},
                            {p0 - up, n0},
                            {p1 + up, n1},
                            {p0 + up, n0}})
            v.push_back({p, n});
        for (float side : {-1.0f, 1.0f}) {
            const glm::vec3 c(0, 0.5f * side, 0), n(0, side, 0);
            for (glm::vec3 p : {c, c + glm::vec3(p0.x, 0, p0.z), c + glm::vec3(p1.x, 0, p1.z)})
                v.push_back({p, n});
        }
    }
    return v;
}

std::vector<Vertex> planeVertices() {
    std::vector<Vertex> v;
    quad(v, {-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {0, 1, 0});
    return v;
}

ImU32 packColor(glm::vec4 c) {
    c = glm::clamp(c, glm::vec4(0), glm::vec4(1));
    return IM_COL32(static_cast<int>(c.r * 255 + 0.5f), static_cast<int>(c.g * 255 + 0.5f),
                    static_cast<int>(c.b * 255 + 0.5f), static_cast<int>(c.a * 255 + 0.5f));
}

}  // namespace

GlRenderer::GlRenderer() {
    const unsigned vs = compile(GL_VERTEX_SHADER, kVertexShader);
    const unsigned fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    glDeleteShader(vs);
    glDeleteShader(fs);
    int ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) throw std::runtime_error("shader program did not link");
    uMvp_ = glGetUniformLocation(program_, "mvp");
    uNormal_ = glGetUniformLocation(program_, "normalToWorld");
    uColor_ = glGetUniformLocation(program_, "color");
    uToLight_ = glGetUniformLocation(program_, "toLight");
    uLight_ = glGetUniformLocation(program_, "lightColor");
    uAmbient_ = glGetUniformLocation(program_, "ambient");

    const std::vector<Vertex> shapes[4] = {boxVertices(), sphereVertices(), cylinderVertices(),
                                           planeVertices()};
    for (int i = 0; i < 4; ++i) {
        Mesh& m = meshes_[i];
        glGenVertexArrays(1, &m.vao);
        glBindVertexArray(m.vao);
        glGenBuffers(1, &m.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(shapes[i].size() * sizeof(Vertex)),
                     shapes[i].data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(sizeof(glm::vec3)));
        m.count = static_cast<int>(shapes[i].size());
    }
    glBindVertexArray(0);

    IMGUI_CHECKVERSION();
    ImGuiContext* previous = ImGui::GetCurrentContext();
    imgui_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing written beside the game
    io.LogFilename = nullptr;
    ImFontConfig font;
    font.SizePixels = 26;
    io.Fonts->AddFontDefault(&font);
    ImGui::StyleColorsDark();
    ImGui_ImplOpenGL3_Init(FAMILYDAY_GLSL_VERSION);
    if (previous) ImGui::SetCurrentContext(previous);
}

GlRenderer::~GlRenderer() {
    ImGui::SetCurrentContext(imgui_);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(imgui_);
    for (Mesh& m : meshes_) {
        glDeleteBuffers(1, &m.vbo);
        glDeleteVertexArrays(1, &m.vao);
    }
    glDeleteProgram(program_);
}

void GlRenderer::drawWorld(const WorldView& world, glm::ivec2 size) {
    glViewport(0, 0, size.x, size.y);
    glClearColor(world.sky.r, world.sky.g, world.sky.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!world.hasCamera) return;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(program_);
    const glm::mat4 viewProjection =
        world.projection(static_cast<float>(size.x) / static_cast<float>(size.y)) *
        world.viewMatrix();
    glUniform3fv(uToLight_, 1, &world.toLight[0]);
    glUniform3fv(uLight_, 1, &world.lightColor[0]);
    glUniform3fv(uAmbient_, 1, &world.ambient[0]);
    // Solid things first; see-through ones over them, without hiding what is behind.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
        }
        for (const DrawItem& d : world.items) {
            if ((d.color.a < 1.0f) != (pass == 1) || d.color.a <= 0) continue;
            const glm::mat4 mvp = viewProjection * d.model;
            const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(d.model)));
            glUniformMatrix4fv(uMvp_, 1, GL_FALSE, &mvp[0][0]);
            glUniformMatrix3fv(uNormal_, 1, GL_FALSE, &normal[0][0]);
            glUniform4fv(uColor_, 1, &d.color[0]);
            const Mesh& m = meshes_[static_cast<int>(d.mesh)];
            glBindVertexArray(m.vao);
            glDrawArrays(GL_TRIANGLES, 0, m.count);
        }
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glBindVertexArray(0);
    glUseProgram(0);
}

void GlRenderer::drawScreens(const ScreenLayout& screens) {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    ImFont* font = ImGui::GetFont();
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
            if (item.fill > 0)
                dl->AddRectFilled(a, filled, packColor(item.color), item.fill >= 1 ? rounding : 0);
            if (item.look != ButtonLook::None) {
                const glm::vec4 edge{glm::vec3(item.color) * 0.5f, item.color.a};
                dl->AddRect(a, b, packColor(edge), rounding, 0,
                            item.look == ButtonLook::Pressed ? 5.0f : 3.0f);
            }
            if (!item.shortcut.empty()) {
                const float px = std::max(14.0f, (b.y - a.y) * 0.28f);
                const std::string key =
                    "[" + (item.shortcut == "Escape" ? std::string("Esc") : item.shortcut) + "]";
                const ImVec2 ks = font->CalcTextSizeA(px, FLT_MAX, 0, key.c_str());
                dl->AddText(font, px, ImVec2(b.x - ks.x - 6, a.y + 4),
                            packColor({0.05f, 0.05f, 0.1f, item.color.a}), key.c_str());
            }
            continue;
        }
        if (item.text.empty() || item.color.a <= 0) continue;
        const float px = std::max(8.0f, item.fontPixels);
        const float wrap = std::max(px * 2, b.x - a.x);
        const ImVec2 ts = font->CalcTextSizeA(px, FLT_MAX, wrap, item.text.c_str());
        const ImVec2 at(std::round((a.x + b.x - ts.x) * 0.5f),
                        std::round((a.y + b.y - ts.y) * 0.5f));
        dl->AddText(font, px, at, packColor(item.color), item.text.c_str(), nullptr, wrap);
    }
}

void GlRenderer::draw(const WorldView& world, const ScreenLayout& screens, glm::ivec2 size,
                      const std::function<void()>& overlay) {
    drawWorld(world, size);
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(imgui_);
    ImGui_ImplOpenGL3_NewFrame();
    if (platformFrame_) platformFrame_();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(size.x), static_cast<float>(size.y));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    if (io.DeltaTime <= 0) io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    drawScreens(screens);
    if (overlay) overlay();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (previous && previous != imgui_) ImGui::SetCurrentContext(previous);
}

}  // namespace engine::window
