#pragma once
// Draws a WorldView with OpenGL into whatever frame buffer is bound: the unit
// meshes (all in one vertex buffer made once) lit by the directional light
// and the ambient, soft shadows from the light on the ground, the sky as the
// clear colour. Needs a current context for its whole life.
//
// Software rasterisers spend their time on fragments, so the frame is drawn
// to shade each pixel about once and cheaply: lighting is reckoned at the
// vertices; what lies outside the view is skipped; the faces turned away
// are culled (unless the camera stands inside the shape). The ground, the
// floors and the road go first, highest first; the shadows are painted onto
// them; then what stands on them, nearest first; then see-through things,
// farthest first, each pixel of a shape covered once, writing no depth.
//
// A shadow is the outline of its caster cast along the light onto the
// ground under it, dark inside and fading out over a rim that widens with
// the caster's height. Where shadows overlap the darkest wins (the frame's
// alpha channel holds the shade until it is applied), so no spot is darkened
// twice. The outlines are built again only when a caster or the light moved.
//
// The shaders keep to what OpenGL 3.3 core and OpenGL ES 3.0 share; only the
// version line differs.
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "engine/window/world_view.h"

namespace engine::window {

// Which shading language the context speaks.
enum class GlDialect { Desktop33, Es30 };

// A shader program from its two stages, each preceded by `header` (the
// language version and any default precision); the current context's. A
// stage that does not compile, or a program that does not link, throws
// naming `what` (and the driver's log), leaving no GL object behind.
unsigned linkShaderProgram(const char* header, const char* vertex, const char* fragment,
                           const char* what);

// Where a ground item's shadows land and how the caster's outline falls
// there, reckoned without OpenGL: the outline on the plane y = `height`
// (x, z), convex, counter-clockwise seen from above. Empty when the light
// does not come from above.
std::vector<glm::vec2> shadowOutline(const DrawItem& caster, glm::vec3 toLight, float height);

class WorldRenderer {
public:
    explicit WorldRenderer(GlDialect dialect = GlDialect::Desktop33);
    ~WorldRenderer();
    WorldRenderer(const WorldRenderer&) = delete;
    WorldRenderer& operator=(const WorldRenderer&) = delete;

    void draw(const WorldView& world, glm::ivec2 size);

    // What the last frame did, for the overlay and the benchmarks.
    struct Stats {
        int drawn = 0;   // items drawn in the view
        int culled = 0;  // items outside the view
        int shadows = 0;
        int draws = 0;  // the drawn items' draw calls (one per run alike)
        bool shadowsRebuilt = false;
    };
    const Stats& stats() const { return stats_; }

private:
    struct Mesh {
        int first = 0, count = 0;
    };
    void buildShadows(const WorldView& world);
    Mesh meshes_[4];
    unsigned vao_ = 0, vbo_ = 0, instanceVbo_ = 0;
    std::size_t instanceCapacity_ = 0;
    unsigned lit_ = 0, shade_ = 0;
    int uViewProjection_ = -1, uToLight_ = -1, uLight_ = -1, uAmbient_ = -1;
    int uShadeViewProjection_ = -1, uShadeApply_ = -1;
    unsigned shadowVao_ = 0, shadowVbo_ = 0;
    std::size_t shadowCapacity_ = 0;
    int shadowVertices_ = 0;
    uint64_t shadowSignature_ = 0;
    Stats stats_;
    // Scratch kept between frames so a frame allocates nothing.
    struct Entry {
        int item;
        float order;
        bool inside;
    };
    std::vector<Entry> ground_, opaque_, seeThrough_;
    // Which faces a shape shows: all (a plane, or a solid seen from inside),
    // those turned to the eye or those turned away (see-through seen from
    // inside), each as wound in a model that mirrors or not.
    enum class Faces { All, Outer, OuterMirrored, Inner, InnerMirrored };
    struct Instance {
        glm::mat4 model;
        glm::mat3 normal;
        glm::vec4 color;
    };
    struct Run {
        int first, count;
        UnitMesh mesh;
        Faces faces;
    };
    std::vector<Instance> instances_;
    std::vector<Run> runs_;
    struct ShadowVertex {
        glm::vec3 position;
        float shade;
    };
    std::vector<ShadowVertex> shadowScratch_;
};

}  // namespace engine::window
