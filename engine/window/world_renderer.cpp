/*
 * Draws the world's unit shapes, lit and with soft shadows on the ground, through OpenGL or OpenGL
 * ES 3. Each frame, draw() culls the shapes, sorts them into ground, opaque and see-through lists,
 * and turns these into instanced runs. The passes must keep their order: ground, shadows, opaque,
 * see-through, because the shadows are blended without a depth test over what is already there.
 * The shadow triangles stay in their own buffer and are rebuilt only when a hash of the scene
 * changes. Construction, drawing and destruction need the GL context current.
 */
#include "engine/window/world_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <glm/gtc/matrix_transform.hpp>
#include <stdexcept>
#include <string>

#include "engine/window/gl.h"

namespace engine::window {

namespace {

// The shader bodies are shared by both dialects, so the version line is put in front when
// compiling. ES has no default float precision in fragment shaders and has to be given one.
constexpr const char* kDesktopHeader = "#version 330 core\n";
constexpr const char* kEsHeader = "#version 300 es\nprecision highp float;\n";

// Lambert shading at the vertices: the ambient everywhere, the light where a
// surface faces it. The meshes are flat-sided or finely cut, so a pixel
// gains nothing from being lit on its own.
//
// Each shape's placement and colour come with it as an instance's
// attributes, so that the shapes of one mesh drawn in a row, alike in which
// faces they show, go to the driver as one draw: a software WebGL (the
// browser's SwiftShader) pays far more for each draw and its uniforms than
// for the triangles themselves.
constexpr const char* kLitVertex = R"(
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in mat4 model;
layout(location = 6) in mat3 normalToWorld;
layout(location = 9) in vec4 color;
uniform mat4 viewProjection;
uniform vec3 toLight;
uniform vec3 lightColor;
uniform vec3 ambient;
out vec4 shaded;
void main() {
    float facing = max(dot(normalize(normalToWorld * normal), toLight), 0.0);
    shaded = vec4(color.rgb * (ambient + lightColor * facing), color.a);
    gl_Position = viewProjection * (model * vec4(position, 1.0));
}
)";

constexpr const char* kLitFragment = R"(
in vec4 shaded;
out vec4 fragment;
void main() {
    fragment = shaded;
}
)";

// The shadows' two passes: first the shade into the alpha channel (the
// darkest kept), then the colour times that shade, the alpha back to one.
constexpr const char* kShadeVertex = R"(
layout(location = 0) in vec3 position;
layout(location = 1) in float shade;
uniform mat4 viewProjection;
out float vShade;
void main() {
    vShade = shade;
    gl_Position = viewProjection * vec4(position, 1.0);
}
)";

// With `apply` at 0 the alpha written is the shade itself; at 1 it is a plain 1, since no shade is
// above 1. One program thus serves both passes.
constexpr const char* kShadeFragment = R"(
in float vShade;
uniform float apply;
out vec4 fragment;
void main() {
    fragment = vec4(0.0, 0.0, 0.0, max(vShade, apply));
}
)";

// Returns a shader the caller must delete. On failure it deletes the shader itself and throws with
// the driver's log, cut to what the buffer holds.
unsigned compileStage(unsigned kind, const char* header, const char* body, const char* what) {
    const std::string source = std::string(header) + body;
    const char* text = source.c_str();
    const unsigned s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    int ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        glDeleteShader(s);
        throw std::runtime_error(std::string(what) + " did not compile: " + log);
    }
    return s;
}

unsigned link(GlDialect dialect, const char* vertex, const char* fragment) {
    return linkShaderProgram(dialect == GlDialect::Es30 ? kEsHeader : kDesktopHeader, vertex,
                             fragment, "shader");
}

// Plain interleaved floats: the constructor points attribute 0 at the start and attribute 1 just
// after the position, so a change of fields must be matched there.
struct Vertex {
    glm::vec3 position, normal;
};

// Where the lit shader's instance attributes start (see kLitVertex).
constexpr unsigned kModelAt = 2, kNormalAt = 6, kColorAt = 9;

// Every triangle wound counter-clockwise seen from the side its normal
// points to, so that culling can tell the faces turned away.
void triangle(std::vector<Vertex>& v, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 na,
              glm::vec3 nb, glm::vec3 nc) {
    // The cross product is the side the corners wind around. The three normals are summed because
    // on curved meshes they differ. Swapping two corners turns the winding, and their normals must
    // move with them.
    if (glm::dot(glm::cross(b - a, c - a), na + nb + nc) < 0) {
        std::swap(b, c);
        std::swap(nb, nc);
    }
    v.push_back({a, na});
    v.push_back({b, nb});
    v.push_back({c, nc});
}

// Corners must go round the edge in order, either way round; the square is split along a-c, and
// triangle() settles the winding.
void quad(std::vector<Vertex>& v, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 n) {
    triangle(v, a, b, c, n, n, n);
    triangle(v, a, c, d, n, n, n);
}

void boxVertices(std::vector<Vertex>& v) {
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f}) {
            glm::vec3 n(0), u(0), w(0);
            // For axis 0 and side 1, n is (1,0,0) and the half edges are (0,0.5,0) and (0,0,0.5),
            // so the face spans x = 0.5 with y and z from -0.5 to 0.5.
            n[axis] = side;
            u[(axis + 1) % 3] = 0.5f;
            w[(axis + 2) % 3] = 0.5f;
            const glm::vec3 c = n * 0.5f;
            quad(v, c - u - w, c + u - w, c + u + w, c - u + w, n);
        }
}

void sphereVertices(std::vector<Vertex>& v) {
    constexpr int kRings = 10, kSegments = 16;
    // A point on a sphere of radius 1, ring 0 being the top pole and the last ring the bottom one.
    // It doubles as the normal; half of it is the position.
    auto at = [](int ring, int seg) {
        const float theta = static_cast<float>(M_PI) * ring / kRings;
        const float phi = 2 * static_cast<float>(M_PI) * seg / kSegments;
        return glm::vec3(std::sin(theta) * std::cos(phi), std::cos(theta),
                         std::sin(theta) * std::sin(phi));
    };
    for (int r = 0; r < kRings; ++r)
        for (int s = 0; s < kSegments; ++s) {
            const glm::vec3 a = at(r, s), b = at(r + 1, s), c = at(r + 1, s + 1), d = at(r, s + 1);
            // At the bottom pole b and c are the same point, and at the top pole a and d are, so
            // the triangle that would have no area is left out there.
            if (r != kRings - 1) triangle(v, a * 0.5f, b * 0.5f, c * 0.5f, a, b, c);
            if (r != 0) triangle(v, a * 0.5f, c * 0.5f, d * 0.5f, a, c, d);
        }
}

void cylinderVertices(std::vector<Vertex>& v) {
    constexpr int kSegments = 16;
    for (int s = 0; s < kSegments; ++s) {
        const float a0 = 2 * static_cast<float>(M_PI) * s / kSegments;
        const float a1 = 2 * static_cast<float>(M_PI) * (s + 1) / kSegments;
        const glm::vec3 n0(std::cos(a0), 0, std::sin(a0)), n1(std::cos(a1), 0, std::sin(a1));
        const glm::vec3 p0 = n0 * 0.5f, p1 = n1 * 0.5f, up(0, 0.5f, 0);
        // The sides carry a normal per edge, so the light runs smoothly round; the caps below use
        // their own flat normals, which keeps the rim sharp.
        triangle(v, p0 - up, p1 - up, p1 + up, n0, n1, n1);
        triangle(v, p0 - up, p1 + up, p0 + up, n0, n1, n0);
        for (float side : {-1.0f, 1.0f}) {
            const glm::vec3 c(0, 0.5f * side, 0), n(0, side, 0);
            triangle(v, c, c + glm::vec3(p0.x, 0, p0.z), c + glm::vec3(p1.x, 0, p1.z), n, n, n);
        }
    }
}

void planeVertices(std::vector<Vertex>& v) {
    quad(v, {-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {0, 1, 0});
}

// A box around a unit shape placed by `model`.
struct Bounds {
    glm::vec3 centre, half;
};
// Gives a box along the world's axes. Each half size sums what the three model columns reach along
// that axis: a unit box turned 45 degrees about y gets 0.5 * (0.707 + 0.707) = 0.707 in x and z.
// Round shapes fit inside it with room to spare.
Bounds boundsOf(const glm::mat4& model) {
    Bounds b;
    b.centre = glm::vec3(model[3]);
    b.half = 0.5f * (glm::abs(glm::vec3(model[0])) + glm::abs(glm::vec3(model[1])) +
                     glm::abs(glm::vec3(model[2])));
    return b;
}

// The six planes of a view volume, pointing inwards.
struct Frustum {
    glm::vec4 planes[6];
    explicit Frustum(const glm::mat4& m) {
        const glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
        const glm::vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
        const glm::vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
        const glm::vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
        planes[0] = r3 + r0;
        planes[1] = r3 - r0;
        planes[2] = r3 + r1;
        planes[3] = r3 - r1;
        planes[4] = r3 + r2;
        planes[5] = r3 - r2;
    }
    bool sees(const Bounds& b) const {
        for (const glm::vec4& p : planes) {
            const glm::vec3 n(p);
            // Tests the box corner farthest along the plane's normal; if even that is outside, the
            // whole box is. A box beyond a corner of the view may still pass, which costs a draw
            // but loses nothing.
            if (glm::dot(n, b.centre) + p.w + glm::dot(glm::abs(n), b.half) < 0) return false;
        }
        return true;
    }
};

// Flat things at the bottom of the world (the ground, floors, the road):
// everything else stands on them. They take shadows and cast none.
constexpr float kGroundTop = 0.25f;
// Casters farther from the camera than this cast no shadow (metres).
constexpr float kShadowReach = 90;

// Folds raw bytes into a running hash, so the order of the calls counts and a type with padding
// would bring in stray bytes. Overflow simply wraps, as the type is unsigned.
uint64_t mix(uint64_t h, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Points of each unit mesh whose outline bounds the mesh's shadow.
const std::vector<glm::vec3>& outlinePoints(UnitMesh mesh) {
    // Each point set is built once, on first use, and lives until the program ends, so handing out
    // references is fine. The round shapes use fewer points than their meshes: 52 for the sphere,
    // 20 for the cylinder.
    static const std::vector<glm::vec3> box = [] {
        std::vector<glm::vec3> p;
        for (float x : {-0.5f, 0.5f})
            for (float y : {-0.5f, 0.5f})
                for (float z : {-0.5f, 0.5f}) p.push_back({x, y, z});
        return p;
    }();
    static const std::vector<glm::vec3> sphere = [] {
        std::vector<glm::vec3> p;
        for (int ring = 1; ring < 6; ++ring)
            for (int s = 0; s < 10; ++s) {
                const float theta = static_cast<float>(M_PI) * ring / 6;
                const float phi = 2 * static_cast<float>(M_PI) * s / 10;
                p.push_back(0.5f * glm::vec3(std::sin(theta) * std::cos(phi), std::cos(theta),
                                             std::sin(theta) * std::sin(phi)));
            }
        p.push_back({0, 0.5f, 0});
        p.push_back({0, -0.5f, 0});
        return p;
    }();
    static const std::vector<glm::vec3> cylinder = [] {
        std::vector<glm::vec3> p;
        for (float y : {-0.5f, 0.5f})
            for (int s = 0; s < 10; ++s) {
                const float a = 2 * static_cast<float>(M_PI) * s / 10;
                p.push_back({0.5f * std::cos(a), y, 0.5f * std::sin(a)});
            }
        return p;
    }();
    switch (mesh) {
        case UnitMesh::Sphere:
            return sphere;
        case UnitMesh::Cylinder:
            return cylinder;
        default:
            return box;
    }
}

// Above zero when b lies to the left of the line from o to a: (0,0), (1,0), (0,1) gives 1. Zero
// means all three are in line.
float cross2(glm::vec2 o, glm::vec2 a, glm::vec2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex hull, counter-clockwise (monotone chain).
std::vector<glm::vec2> hull(std::vector<glm::vec2> p) {
    std::sort(p.begin(), p.end(),
              [](glm::vec2 a, glm::vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (p.size() < 3) return p;
    // The first sweep builds the lower edge and the second the upper one back to the start. Points
    // in line or repeated give a cross product of zero and are dropped, so a shape seen edge-on
    // ends with two points.
    std::vector<glm::vec2> h(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross2(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    for (std::size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross2(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // The second sweep ends on the starting point again, so that last copy is cut off.
    h.resize(k - 1);
    return h;
}

// The weights add up to 1, so white comes out as 1.
float luminance(glm::vec3 c) {
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

}  // namespace

// The caller owns the program returned and must delete it. A stage that does not compile or a
// failed link throws, with the shaders already released.
unsigned linkShaderProgram(const char* header, const char* vertex, const char* fragment,
                           const char* what) {
    const unsigned vs = compileStage(GL_VERTEX_SHADER, header, vertex, what);
    unsigned fs = 0;
    try {
        fs = compileStage(GL_FRAGMENT_SHADER, header, fragment, what);
    } catch (...) {
        glDeleteShader(vs);
        throw;
    }
    const unsigned p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // A shader marked for deletion stays alive while attached, so it goes when the program does.
    glDeleteShader(vs);
    glDeleteShader(fs);
    int ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        throw std::runtime_error(std::string(what) + " program did not link");
    }
    return p;
}

std::vector<glm::vec2> shadowOutline(const DrawItem& caster, glm::vec3 toLight, float height) {
    // A light this near the horizon would stretch shadows without end, and the division below
    // needs y above zero. The limit, about 3 degrees, is meant for a unit vector; buildShadows
    // tests the same one.
    if (toLight.y < 0.05f) return {};
    std::vector<glm::vec2> projected;
    for (glm::vec3 local : outlinePoints(caster.mesh)) {
        const glm::vec3 p = glm::vec3(caster.model * glm::vec4(local, 1));
        const float above = std::max(0.0f, p.y - height);
        // Slides the point along the light until it meets the ground. With toLight (0.6, 0.8, 0)
        // and a point 2 m up, the slide is 2 / 0.8 = 2.5, so x moves by -1.5. Points below the
        // ground keep their x and z.
        const glm::vec3 onGround = p - toLight * (above / toLight.y);
        projected.push_back({onGround.x, onGround.z});
    }
    return hull(std::move(projected));
}

WorldRenderer::WorldRenderer(GlDialect dialect) {
    lit_ = link(dialect, kLitVertex, kLitFragment);
    uViewProjection_ = glGetUniformLocation(lit_, "viewProjection");
    uToLight_ = glGetUniformLocation(lit_, "toLight");
    uLight_ = glGetUniformLocation(lit_, "lightColor");
    uAmbient_ = glGetUniformLocation(lit_, "ambient");
    shade_ = link(dialect, kShadeVertex, kShadeFragment);
    uShadeViewProjection_ = glGetUniformLocation(shade_, "viewProjection");
    uShadeApply_ = glGetUniformLocation(shade_, "apply");

    // The meshes share one buffer, each known by its first vertex and count, so one vertex array
    // serves every lit draw. draw() uses UnitMesh as the index, so the makers must stay in the
    // order of its values.
    std::vector<Vertex> all;
    void (*const makers[4])(std::vector<Vertex>&) = {boxVertices, sphereVertices, cylinderVertices,
                                                     planeVertices};
    for (int i = 0; i < 4; ++i) {
        meshes_[i].first = static_cast<int>(all.size());
        makers[i](all);
        meshes_[i].count = static_cast<int>(all.size()) - meshes_[i].first;
    }
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(all.size() * sizeof(Vertex)), all.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(sizeof(glm::vec3)));
    // The instances' attributes are pointed at their run before each draw.
    glGenBuffers(1, &instanceVbo_);
    // A mat4 takes four attribute locations and a mat3 three, so 2 to 9 are all in use. The
    // divisor of 1 moves them on once per instance instead of once per vertex.
    for (unsigned at = kModelAt; at <= kColorAt; ++at) {
        glEnableVertexAttribArray(at);
        glVertexAttribDivisor(at, 1);
    }

    glGenVertexArrays(1, &shadowVao_);
    glBindVertexArray(shadowVao_);
    glGenBuffers(1, &shadowVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, shadowVbo_);
    glEnableVertexAttribArray(0);
    // The pointers can be set before the buffer has storage: buildShadows later allocates it under
    // the same buffer name, which the vertex array keeps.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ShadowVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, sizeof(ShadowVertex),
                          reinterpret_cast<void*>(sizeof(glm::vec3)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

WorldRenderer::~WorldRenderer() {
    glDeleteBuffers(1, &shadowVbo_);
    glDeleteVertexArrays(1, &shadowVao_);
    glDeleteBuffers(1, &instanceVbo_);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(lit_);
    glDeleteProgram(shade_);
}

// Fills the shadow buffer with triangles lying on the ground, each vertex carrying the share of
// brightness kept there: `core` inside the outline, 1 at the outer rim. draw() calls this before
// its shadow pass.
void WorldRenderer::buildShadows(const WorldView& world) {
    const glm::vec3 toLight = glm::normalize(world.toLight);
    const glm::vec3 eye(world.cameraToWorld[3]);
    // What a shadowed patch of level ground keeps of its lit brightness:
    // the ambient and a little light thrown back by what is around it.
    const float ambient = luminance(world.ambient);
    const float direct = luminance(world.lightColor) * std::max(0.0f, toLight.y);
    // With ambient 0.3 and direct 0.72 the core is (0.3 + 0.144) / 1.02, about 0.44. Where there
    // is ambient light but none from above it comes to 1, and no shadows are made.
    const float core =
        std::clamp((ambient + 0.2f * direct) / std::max(1e-3f, ambient + direct), 0.35f, 1.0f);

    // The hash takes in the light's direction, the core shade, and the key, placement and alpha of
    // each item. Of the colour only alpha matters, as it decides who casts and who receives.
    uint64_t signature = 14695981039346656037ull;
    signature = mix(signature, &toLight[0], sizeof toLight);
    signature = mix(signature, &core, sizeof core);
    for (const DrawItem& d : world.items) {
        signature = mix(signature, &d.key, sizeof d.key);
        signature = mix(signature, &d.model[0][0], sizeof(glm::mat4));
        signature = mix(signature, &d.color.a, sizeof(float));
    }
    stats_.shadowsRebuilt = signature != shadowSignature_;
    // On a match the buffer, the vertex count and the number of shadows all stay as they were,
    // which spares the search below, where each caster looks through all items.
    if (!stats_.shadowsRebuilt) return;
    shadowSignature_ = signature;
    shadowScratch_.clear();
    stats_.shadows = 0;
    if (core < 1 && toLight.y >= 0.05f) {
        for (const DrawItem& d : world.items) {
            if (d.color.a < 1 || d.mesh == UnitMesh::Plane) continue;
            const Bounds b = boundsOf(d.model);
            const float bottom = b.centre.y - b.half.y, top = b.centre.y + b.half.y;
            if (top <= kGroundTop || glm::length(b.centre - eye) > kShadowReach) continue;
            // The shadow falls on the highest ground under the caster that
            // it stands on or above.
            float height = 0;
            bool found = false;
            for (const DrawItem& g : world.items) {
                if (g.color.a < 1) continue;
                const Bounds gb = boundsOf(g.model);
                const float gTop = gb.centre.y + gb.half.y;
                // Ground must be low and not above the caster's bottom; the 5 cm of slack lets a
                // caster sink slightly into its floor.
                if (gTop > kGroundTop || gTop > bottom + 0.05f) continue;
                // Only the caster's centre has to be over the ground piece, so a shadow lies at a
                // single height even when it reaches past the edge. With no ground found the
                // height stays 0.
                if (std::abs(b.centre.x - gb.centre.x) > gb.half.x ||
                    std::abs(b.centre.z - gb.centre.z) > gb.half.z)
                    continue;
                if (!found || gTop > height) height = gTop;
                found = true;
            }
            const std::vector<glm::vec2> outline = shadowOutline(d, toLight, height);
            // Fewer than three points enclose no area, and the triangles below need at least
            // three.
            if (outline.size() < 3) continue;
            ++stats_.shadows;
            // The rim widens with the height of what casts it, as a real
            // penumbra does.
            const float rim = std::min(0.6f, 0.06f + 0.1f * (top - height));
            const float y = height;
            auto at = [&](glm::vec2 p, float shade) {
                shadowScratch_.push_back({{p.x, y, p.y}, shade});
            };
            const std::size_t n = outline.size();
            // The outline is convex, so a fan from its first point covers the inside.
            for (std::size_t i = 1; i + 1 < n; ++i) {
                at(outline[0], core);
                at(outline[i], core);
                at(outline[i + 1], core);
            }
            // The direction between the normals of the two edges that meet at a corner. Turning an
            // edge to (y, -x) points outward only because the hull runs counter-clockwise: a
            // bottom edge (1, 0) gives (0, -1).
            auto outward = [&](std::size_t i) {
                const glm::vec2 prev = outline[(i + n - 1) % n], here = outline[i],
                                next = outline[(i + 1) % n];
                const glm::vec2 e0 = glm::normalize(here - prev), e1 = glm::normalize(next - here);
                const glm::vec2 n0(e0.y, -e0.x), n1(e1.y, -e1.x);
                return glm::normalize(n0 + n1);
            };
            // Two triangles per edge make a band around the outline, and the shade blends from
            // core to 1 across it, which softens the border. An outline of 6 points takes 12
            // vertices for the inside and 36 for the band.
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t j = (i + 1) % n;
                const glm::vec2 a = outline[i], b2 = outline[j];
                const glm::vec2 ao = a + outward(i) * rim, bo = b2 + outward(j) * rim;
                at(a, core);
                at(b2, core);
                at(bo, 1);
                at(a, core);
                at(bo, 1);
                at(ao, 1);
            }
        }
    }
    shadowVertices_ = static_cast<int>(shadowScratch_.size());
    glBindBuffer(GL_ARRAY_BUFFER, shadowVbo_);
    const std::size_t bytes = shadowScratch_.size() * sizeof(ShadowVertex);
    // Storage is allocated at twice the need, so a scene that grows a little does not reallocate
    // each time. The new storage starts empty, and the upload below fills the part in use.
    if (bytes > shadowCapacity_) {
        shadowCapacity_ = std::max<std::size_t>(bytes * 2, 4096);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(shadowCapacity_), nullptr,
                     GL_DYNAMIC_DRAW);
    }
    if (bytes)
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), shadowScratch_.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void WorldRenderer::draw(const WorldView& world, glm::ivec2 size) {
    // The count of shadows must survive the reset, because buildShadows leaves it alone when
    // nothing has changed.
    const int shadows = stats_.shadows;
    stats_ = {};
    stats_.shadows = shadows;
    glViewport(0, 0, size.x, size.y);
    // Clearing obeys the write masks, so they are opened first. The clear also sets alpha to 1,
    // which the shadow pass reads as "no shade".
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(world.sky.r, world.sky.g, world.sky.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Without a camera the frame is only the sky, and the shadows are left for a later frame.
    if (!world.hasCamera) return;

    const glm::mat4 viewProjection =
        world.projection(static_cast<float>(size.x) / static_cast<float>(size.y)) *
        world.viewMatrix();
    const Frustum view(viewProjection);
    const glm::vec3 eye(world.cameraToWorld[3]);
    const glm::vec3 forward = glm::normalize(glm::vec3(world.cameraToWorld[2]));
    const glm::vec3 toLight = glm::normalize(world.toLight);

    ground_.clear();
    opaque_.clear();
    seeThrough_.clear();
    for (std::size_t i = 0; i < world.items.size(); ++i) {
        const DrawItem& d = world.items[i];
        if (d.color.a <= 0) continue;
        const Bounds b = boundsOf(d.model);
        if (!view.sees(b)) {
            ++stats_.culled;
            continue;
        }
        // Inside the shape (or so near that the near plane cuts it) its
        // inner faces are the ones to see.
        bool inside = d.mesh == UnitMesh::Plane;
        // A plane counts as inside from the start, since it has no inner side; it is drawn with
        // both faces showing.
        if (!inside) {
            const glm::vec3 local = glm::vec3(glm::inverse(d.model) * glm::vec4(eye, 1));
            inside = true;
            for (int axis = 0; axis < 3 && inside; ++axis) {
                const float scale = glm::length(glm::vec3(d.model[axis]));
                // Compares lengths in world units, so the margin is the same for large and small
                // shapes: at scale 4 with a near clip of 0.1, the eye counts as inside up to 2.2
                // from the centre. Spheres and cylinders are tested as boxes.
                inside = std::abs(local[axis]) * scale <= 0.5f * scale + world.nearClip * 2;
            }
        }
        const float top = b.centre.y + b.half.y;
        const int index = static_cast<int>(i);
        if (d.color.a < 1) {
            // Ordered by depth along the view, to be drawn farthest first, since blending needs
            // what is behind to be there already.
            seeThrough_.push_back({index, glm::dot(b.centre - eye, forward), inside});
        } else if (top <= kGroundTop) {
            // The negative top puts the highest surface first, so, seen from above, the depth test
            // rejects what lies under it.
            ground_.push_back({index, -top, inside});
        } else {
            // Uses the nearest point of the box, not its centre, so a long wall beside the camera
            // is drawn early and hides what is behind it before that is shaded.
            const glm::vec3 nearest = glm::clamp(eye, b.centre - b.half, b.centre + b.half);
            opaque_.push_back({index, glm::length(nearest - eye), inside});
        }
    }
    stats_.drawn = static_cast<int>(ground_.size() + opaque_.size() + seeThrough_.size());
    auto byOrder = [](const Entry& a, const Entry& b) { return a.order < b.order; };
    std::sort(ground_.begin(), ground_.end(), byOrder);
    std::sort(opaque_.begin(), opaque_.end(), byOrder);
    std::sort(seeThrough_.begin(), seeThrough_.end(),
              [](const Entry& a, const Entry& b) { return a.order > b.order; });
    // Works from all the world's items, not the culled lists, because a caster out of view can
    // throw its shadow into it.
    buildShadows(world);

    // Every shape's instance, in the order drawn, and the runs that go as
    // one draw each: the same mesh, the same faces culled.
    instances_.clear();
    runs_.clear();
    // Appends one list's instances and runs and returns its range of runs, the end not included.
    // Each list starts a new run even when the last one matches, since the lists are drawn in
    // separate passes.
    auto add = [&](const std::vector<Entry>& entries, bool seeThrough) {
        const std::size_t firstRun = runs_.size();
        for (const Entry& e : entries) {
            const DrawItem& d = world.items[static_cast<std::size_t>(e.item)];
            const glm::mat3 linear(d.model);
            // The view mirrors the world's z, so faces wound counter-clockwise
            // in the world show clockwise on the screen; a mirrored model
            // flips again.
            Faces faces = Faces::All;
            // Opaque shapes around the eye show all faces. See-through ones show one side only,
            // the inner faces from inside and the outer ones from outside, so a single shape does
            // not blend over itself.
            if (d.mesh != UnitMesh::Plane && !(e.inside && !seeThrough)) {
                const bool mirrored = glm::determinant(linear) < 0;
                faces = e.inside ? (mirrored ? Faces::InnerMirrored : Faces::Inner)
                                 : (mirrored ? Faces::OuterMirrored : Faces::Outer);
            }
            // The inverse transpose keeps normals square to their surface under uneven scale:
            // stretched by 2 in x, a normal (1,1,0) becomes (0.5,1,0). The shader brings it back
            // to unit length.
            const glm::mat3 normal = glm::transpose(glm::inverse(linear));
            instances_.push_back({d.model, normal, d.color});
            // Only neighbours are merged, so the sorted order holds: box, box, sphere, box makes
            // three runs, of 2, 1 and 1.
            if (runs_.size() > firstRun && runs_.back().mesh == d.mesh &&
                runs_.back().faces == faces) {
                ++runs_.back().count;
            } else {
                runs_.push_back({static_cast<int>(instances_.size()) - 1, 1, d.mesh, faces});
            }
        }
        return std::make_pair(firstRun, runs_.size());
    };
    // These calls share one instance list, so all three must be done before the upload below.
    const auto groundRuns = add(ground_, false);
    const auto opaqueRuns = add(opaque_, false);
    const auto seeThroughRuns = add(seeThrough_, true);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    const std::size_t bytes = instances_.size() * sizeof(Instance);
    if (bytes > instanceCapacity_) {
        instanceCapacity_ = std::max<std::size_t>(bytes * 2, 16384);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr,
                     GL_DYNAMIC_DRAW);
    }
    if (bytes)
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances_.data());

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glUseProgram(lit_);
    glBindVertexArray(vao_);
    glUniformMatrix4fv(uViewProjection_, 1, GL_FALSE, &viewProjection[0][0]);
    glUniform3fv(uToLight_, 1, &toLight[0]);
    glUniform3fv(uLight_, 1, &world.lightColor[0]);
    glUniform3fv(uAmbient_, 1, &world.ambient[0]);

    // Needs the lit program and its vertex array bound. Attribute pointers take whatever buffer is
    // bound at the time, which is why the instance buffer is bound again here.
    auto drawRuns = [&](std::pair<std::size_t, std::size_t> which) {
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        for (std::size_t i = which.first; i < which.second; ++i) {
            const Run& run = runs_[i];
            if (run.faces == Faces::All) {
                glDisable(GL_CULL_FACE);
            } else {
                glEnable(GL_CULL_FACE);
                const bool inner = run.faces == Faces::Inner || run.faces == Faces::InnerMirrored;
                const bool mirrored =
                    run.faces == Faces::OuterMirrored || run.faces == Faces::InnerMirrored;
                // For an unmirrored shape seen from outside, clockwise is the front and the back
                // faces are dropped. Showing the inner side drops the front ones instead.
                glCullFace(inner ? GL_FRONT : GL_BACK);
                glFrontFace(mirrored ? GL_CCW : GL_CW);
            }
            // WebGL 2 has no base instance: the attributes start at the run.
            const std::size_t at = static_cast<std::size_t>(run.first) * sizeof(Instance);
            const auto offset = [&](std::size_t field) {
                return reinterpret_cast<void*>(at + field);
            };
            // A matrix attribute is set one column at a time, each column having its own location.
            for (unsigned c = 0; c < 4; ++c)
                glVertexAttribPointer(kModelAt + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                      offset(offsetof(Instance, model) + c * sizeof(glm::vec4)));
            for (unsigned c = 0; c < 3; ++c)
                glVertexAttribPointer(kNormalAt + c, 3, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                      offset(offsetof(Instance, normal) + c * sizeof(glm::vec3)));
            glVertexAttribPointer(kColorAt, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  offset(offsetof(Instance, color)));
            const Mesh& m = meshes_[static_cast<int>(run.mesh)];
            glDrawArraysInstanced(GL_TRIANGLES, m.first, m.count, run.count);
            // Counts the instanced runs; the two draws of the shadow pass are not included.
            ++stats_.draws;
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    };
    drawRuns(groundRuns);

    if (shadowVertices_ > 0) {
        // The shadows lie at exactly the ground's height, where a depth test would flicker, so it
        // is off. This works only while the ground alone has been drawn: opaque shapes come later
        // and cover the shadows they hide.
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glUseProgram(shade_);
        glBindVertexArray(shadowVao_);
        glUniformMatrix4fv(uShadeViewProjection_, 1, GL_FALSE, &viewProjection[0][0]);
        // The first pass writes alpha alone and keeps the minimum, so shadows that cross do not
        // add up: 0.45 over 0.7 stays 0.45. GL_MIN ignores the blend factors. The target needs an
        // alpha channel to hold the shade.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
        glBlendEquationSeparate(GL_FUNC_ADD, GL_MIN);
        glBlendFuncSeparate(GL_ZERO, GL_ONE, GL_ONE, GL_ONE);
        glUniform1f(uShadeApply_, 0);
        glDrawArrays(GL_TRIANGLES, 0, shadowVertices_);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glBlendEquation(GL_FUNC_ADD);
        // The second pass multiplies the colour by the stored alpha and sets that alpha to 1. A
        // pixel covered by several triangles is thus darkened once: ground at 0.8 with shade 0.45
        // becomes 0.36, and the next triangle multiplies by 1.
        glBlendFuncSeparate(GL_ZERO, GL_DST_ALPHA, GL_ONE, GL_ZERO);
        glUniform1f(uShadeApply_, 1);
        glDrawArrays(GL_TRIANGLES, 0, shadowVertices_);
        // Puts back what drawRuns expects: depth test and writes, the lit program and its vertex
        // array. The lit uniforms are kept by the program and need no new upload.
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
        glUseProgram(lit_);
        glBindVertexArray(vao_);
    }

    drawRuns(opaqueRuns);
    if (seeThroughRuns.first < seeThroughRuns.second) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // The depth test stays on, so opaque shapes hide what is behind them, but nothing is
        // written, so see-through shapes cannot cut each other out.
        glDepthMask(GL_FALSE);
        drawRuns(seeThroughRuns);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    // Leaves culling, depth test and blending off and the winding at GL's default, so whatever
    // draws next does not inherit the clockwise setting.
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glDisable(GL_DEPTH_TEST);
    glBindVertexArray(0);
    glUseProgram(0);
}

}  // namespace engine::window
