#include "engine/physics/overlap.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine::overlap {

namespace {

// Bullet's box-box test widens every |cos| between the boxes' axes by this
// much, so that nearly parallel edges never make a separating axis of noise.
constexpr float kParallelSlack = 1e-5f;
// Bullet's default collision margin for convex shapes.
constexpr float kDefaultMargin = 0.04f;

float distance2At(const glm::vec3& a, const glm::vec3& d, float t, const glm::vec3& half) {
    float sum = 0;
    for (int i = 0; i < 3; ++i) {
        float out = std::abs(a[i] + t * d[i]) - half[i];
        if (out > 0) sum += out * out;
    }
    return sum;
}

}  // namespace

float boxMargin(const glm::vec3& half) {
    return std::min(kDefaultMargin, 0.1f * std::min({half.x, half.y, half.z}));
}

// Outside the box the squared distance along the segment is a sum of
// squares of the coordinates that stick out: convex, and quadratic between
// the points where a coordinate crosses a face. So the minimum lies at an
// end, at a crossing, or at the vertex of one of those quadratic pieces.
float segmentBoxDistance2(const glm::vec3& a, const glm::vec3& b, const glm::vec3& half) {
    const glm::vec3 d = b - a;
    std::array<float, 8> ts{};
    int n = 0;
    ts[n++] = 0;
    ts[n++] = 1;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0) continue;
        for (float face : {half[i], -half[i]}) {
            float t = (face - a[i]) / d[i];
            if (t > 0 && t < 1) ts[n++] = t;
        }
    }
    for (int i = 1; i < n; ++i)  // at most eight: insertion
        for (int j = i; j > 0 && ts[j - 1] > ts[j]; --j) std::swap(ts[j - 1], ts[j]);
    float best = distance2At(a, d, 0, half);
    for (int k = 0; k + 1 < n; ++k) {
        const float t0 = ts[k], t1 = ts[k + 1];
        best = std::min(best, distance2At(a, d, t1, half));
        if (t1 <= t0) continue;
        // The piece: the coordinates outside at its middle, each against its face.
        const float mid = 0.5f * (t0 + t1);
        float qa = 0, qb = 0;
        for (int i = 0; i < 3; ++i) {
            float p = a[i] + mid * d[i];
            if (std::abs(p) <= half[i]) continue;
            float face = p > 0 ? half[i] : -half[i];
            qa += d[i] * d[i];
            qb += d[i] * (a[i] - face);
        }
        if (qa > 0) best = std::min(best, distance2At(a, d, std::clamp(-qb / qa, t0, t1), half));
    }
    return best;
}

bool boxBox(const QueryBox& q, const glm::vec3& centre, const glm::quat& rotation,
            const glm::vec3& half) {
    // In the query box's frame, which is the world's: the other box's axes
    // are the columns of r, its centre is at t.
    const glm::mat3 r = glm::mat3_cast(rotation);
    const glm::vec3 t = centre - q.centre;
    const glm::vec3& a = q.half;
    const glm::vec3& b = half;
    // The loops are unrolled so that the axes' indices are constants: the
    // same sums in the same order, without working out (i + 1) % 3 each time
    // (the door finder and the trigger pairs run this thousands of times a
    // level).
    float rr[3][3], ar[3][3];  // rr[i][j] = world axis i . box axis j
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i)
#pragma GCC unroll 3
        for (int j = 0; j < 3; ++j) {
            rr[i][j] = r[j][i];
            ar[i][j] = std::abs(rr[i][j]) + kParallelSlack;
        }
        // The query box's faces.
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i)
        if (std::abs(t[i]) > a[i] + b[0] * ar[i][0] + b[1] * ar[i][1] + b[2] * ar[i][2])
            return false;
            // The other box's faces.
#pragma GCC unroll 3
    for (int j = 0; j < 3; ++j) {
        float tj = t[0] * rr[0][j] + t[1] * rr[1][j] + t[2] * rr[2][j];
        if (std::abs(tj) > a[0] * ar[0][j] + a[1] * ar[1][j] + a[2] * ar[2][j] + b[j]) return false;
    }
    // Edge against edge: world axis i crossed with box axis j.
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
#pragma GCC unroll 3
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            float ra = a[i1] * ar[i2][j] + a[i2] * ar[i1][j];
            float rb = b[j1] * ar[i][j2] + b[j2] * ar[i][j1];
            float tl = t[i2] * rr[i1][j] - t[i1] * rr[i2][j];
            if (std::abs(tl) > ra + rb) return false;
        }
    }
    return true;
}

bool boxSphere(const QueryBox& q, const glm::vec3& centre, float radius) {
    const float m = boxMargin(q.half);
    const glm::vec3 p = centre - q.centre;
    const float reach = radius + m;
    return segmentBoxDistance2(p, p, q.half - glm::vec3(m)) <= reach * reach;
}

bool boxCapsule(const QueryBox& q, const glm::vec3& centre, const glm::quat& rotation, float radius,
                float cylinder) {
    const float m = boxMargin(q.half);
    const glm::vec3 axis = rotation * glm::vec3(0, 0.5f * cylinder, 0);
    const glm::vec3 p = centre - q.centre;
    const float reach = radius + m;
    return segmentBoxDistance2(p - axis, p + axis, q.half - glm::vec3(m)) <= reach * reach;
}

namespace {

// Squared distance between the segments p1..q1 and p2..q2: the closest
// points' parameters, each clamped to its segment.
float segmentSegmentDistance2(const glm::vec3& p1, const glm::vec3& q1, const glm::vec3& p2,
                              const glm::vec3& q2) {
    const glm::vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    const float a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
    float s = 0, t = 0;
    if (a <= 1e-12f && e <= 1e-12f) return glm::dot(r, r);
    if (a <= 1e-12f) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        const float c = glm::dot(d1, r);
        if (e <= 1e-12f) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            const float b = glm::dot(d1, d2);
            const float denom = a * e - b * b;
            s = denom > 0 ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1) {
                t = 1;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    const glm::vec3 gap = (p1 + d1 * s) - (p2 + d2 * t);
    return glm::dot(gap, gap);
}

// A sphere is a capsule whose caps coincide.
void axisOf(const Placed& p, glm::vec3& from, glm::vec3& to) {
    const glm::vec3 half = p.kind == Placed::Kind::Capsule
                               ? p.rotation * glm::vec3(0, 0.5f * p.cylinder, 0)
                               : glm::vec3(0);
    from = p.centre - half;
    to = p.centre + half;
}

}  // namespace

bool touching(const Placed& a, const Placed& b) {
    if (b.kind == Placed::Kind::Box && a.kind != Placed::Kind::Box) return touching(b, a);
    if (a.kind == Placed::Kind::Box) {
        const glm::quat inv = glm::conjugate(a.rotation);
        const QueryBox q{glm::vec3(0), a.half};
        const glm::vec3 at = inv * (b.centre - a.centre);
        const glm::quat turned = inv * b.rotation;
        switch (b.kind) {
            case Placed::Kind::Box:
                return boxBox(q, at, turned, b.half);
            case Placed::Kind::Sphere:
                return boxSphere(q, at, b.radius);
            case Placed::Kind::Capsule:
                return boxCapsule(q, at, turned, b.radius, b.cylinder);
        }
        return false;
    }
    glm::vec3 a0, a1, b0, b1;
    axisOf(a, a0, a1);
    axisOf(b, b0, b1);
    const float reach = a.radius + b.radius;
    return segmentSegmentDistance2(a0, a1, b0, b1) <= reach * reach;
}

}  // namespace engine::overlap
