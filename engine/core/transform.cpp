/*
 * Stores a pose relative to the parent and derives world values by walking up the parent chain on
 * request, so a moved parent needs no update of its children. World setters go the other way: they
 * bring the given value into the parent's space and store the local result. Changes to the pose
 * end in changed(), which stamps the process-wide count that pose caches compare. The free
 * functions at the end convert, compare and step rotations and points for motion code.
 */
#include "engine/core/transform.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include "engine/core/object.h"

namespace engine {

namespace {
constexpr float kDeg = 3.14159265358979323846f / 180.0f;

// fmod keeps the sign, so -90 stays -90 and then becomes 270. Rounding noise just below zero would
// come out as 359.99999, so results within 1e-4 of a full turn become 0.
float wrapDegrees(float d) {
    d = std::fmod(d, 360.0f);
    if (d < 0) d += 360.0f;
    if (d >= 360.0f - 1e-4f) d = 0;
    return d;
}
}  // namespace

// Euler convention: rotate about z, then x, then y (a yaw-pitch-roll order in
// which y is the up axis); degrees everywhere in the public interface.
glm::quat quatFromEuler(const glm::vec3& degrees) {
    glm::quat qx = glm::angleAxis(degrees.x * kDeg, glm::vec3(1, 0, 0));
    glm::quat qy = glm::angleAxis(degrees.y * kDeg, glm::vec3(0, 1, 0));
    glm::quat qz = glm::angleAxis(degrees.z * kDeg, glm::vec3(0, 0, 1));
    // Quaternion products apply right to left, so z acts first and y last; eulerFromQuat relies on
    // this same order.
    return glm::normalize(qy * qx * qz);
}

glm::vec3 eulerFromQuat(const glm::quat& qIn) {
    glm::quat q = glm::normalize(qIn);
    // Matrix of R = Ry * Rx * Rz; read x from m[2][1] (row 1, column 2).
    glm::mat3 m = glm::mat3_cast(q);
    float sinX = -m[2][1];
    // Rounding can push the entry slightly past 1, where asin would give NaN.
    sinX = std::clamp(sinX, -1.0f, 1.0f);
    float x = std::asin(sinX);
    float y, z;
    if (std::abs(sinX) < 0.9999f) {
        // Both arguments carry the factor cos x, which is positive here and cancels out of the
        // angle.
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: fold the roll into the yaw.
        y = std::atan2(-m[0][2], m[0][0]);
        // With x at 90 degrees only the difference of y and z shows in the matrix: (90, 30, 10)
        // comes back as (90, 20, 0), the same rotation.
        z = 0;
    }
    return {wrapDegrees(x / kDeg), wrapDegrees(y / kDeg), wrapDegrees(z / kDeg)};
}

glm::vec3 Transform::localEulerAngles() const {
    return eulerFromQuat(localRotation_);
}
void Transform::setLocalEulerAngles(const glm::vec3& d) {
    localRotation_ = quatFromEuler(d);
    changed();
}

glm::mat4 Transform::localToWorld() const {
    // Scale acts first, then rotation, then translation, then the parent's whole matrix.
    glm::mat4 local = glm::translate(glm::mat4(1), localPosition_) *
                      glm::mat4_cast(localRotation_) * glm::scale(glm::mat4(1), localScale_);
    return parent_ ? parent_->transform().localToWorld() * local : local;
}

glm::vec3 Transform::position() const {
    return parent_ ? parent_->transform().transformPoint(localPosition_) : localPosition_;
}

glm::quat Transform::rotation() const {
    return parent_ ? glm::normalize(parent_->transform().rotation() * localRotation_)
                   : localRotation_;
}

// Multiplies the scales axis by axis and ignores rotations, so it is exact only while rotations in
// the chain do not mix unevenly scaled axes.
glm::vec3 Transform::lossyScale() const {
    return parent_ ? parent_->transform().lossyScale() * localScale_ : localScale_;
}

void Transform::setPosition(const glm::vec3& p) {
    localPosition_ = parent_ ? parent_->transform().inverseTransformPoint(p) : p;
    changed();
}

void Transform::setRotation(const glm::quat& q) {
    localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->transform().rotation()) * q)
                             : glm::normalize(q);
    changed();
}

void Transform::setPositionAndRotation(const glm::vec3& p, const glm::quat& q) {
    setPosition(p);
    setRotation(q);
}

glm::vec3 Transform::eulerAngles() const {
    return eulerFromQuat(rotation());
}
void Transform::setEulerAngles(const glm::vec3& d) {
    setRotation(quatFromEuler(d));
}

glm::vec3 Transform::transformPoint(const glm::vec3& p) const {
    return glm::vec3(localToWorld() * glm::vec4(p, 1));
}

glm::vec3 Transform::inverseTransformPoint(const glm::vec3& p) const {
    return glm::vec3(glm::inverse(localToWorld()) * glm::vec4(p, 1));
}

void Transform::translate(const glm::vec3& delta, Space space) {
    if (space == Space::Self) {
        // The step is turned but not scaled, so its length is in world units whatever the parents'
        // scale.
        setPosition(position() + rotation() * delta);
    } else {
        setPosition(position() + delta);
    }
}

void Transform::rotate(const glm::vec3& eulerDegrees, Space space) {
    glm::quat r = quatFromEuler(eulerDegrees);
    if (space == Space::Self) {
        // Multiplying on the right turns about the object's own axes; the world case multiplies on
        // the left.
        localRotation_ = glm::normalize(localRotation_ * r);
        changed();
    } else {
        setRotation(r * rotation());
    }
}

void Transform::rotate(const glm::vec3& axis, float degrees, Space space) {
    // An axis of almost no length has no direction to normalise, so the call leaves the pose and
    // the change count alone.
    if (glm::dot(axis, axis) < 1e-12f) return;
    glm::quat r = glm::angleAxis(degrees * kDeg, glm::normalize(axis));
    if (space == Space::Self) {
        localRotation_ = glm::normalize(localRotation_ * r);
        changed();
    } else {
        setRotation(r * rotation());
    }
}

void Transform::lookAt(const glm::vec3& target, const glm::vec3& worldUp) {
    glm::vec3 dir = target - position();
    if (glm::dot(dir, dir) < 1e-12f) return;
    dir = glm::normalize(dir);
    glm::vec3 up = worldUp;
    // Looking almost along up would make the cross product below vanish; for the default y axis, z
    // is a usable substitute.
    if (std::abs(glm::dot(dir, glm::normalize(up))) > 0.9999f) up = glm::vec3(0, 0, 1);
    // Forward is +z: build the basis by hand (glm's lookAt is a view matrix, -z forward).
    glm::vec3 right = glm::normalize(glm::cross(up, dir));
    glm::vec3 realUp = glm::cross(dir, right);
    glm::mat3 basis(right, realUp, dir);
    setRotation(glm::quat_cast(basis));
}

Object* Transform::child(int index) const {
    if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

// A root reports 0 whatever its place among the scene's roots.
int Transform::siblingIndex() const {
    if (!parent_) return 0;
    const auto& sib = parent_->transform().children_;
    auto it = std::find(sib.begin(), sib.end(), &owner_);
    return static_cast<int>(it - sib.begin());
}

bool Transform::isChildOf(const Object& ancestor) const {
    // The walk starts at the parent, so an object does not count as its own child.
    for (Object* p = parent_; p; p = p->transform().parent_)
        if (p == &ancestor) return true;
    return false;
}

void Transform::setParent(Object* newParent, bool keepWorldPose) {
    owner_.reparent(newParent, keepWorldPose);
}

bool approximatelyEqual(const glm::vec3& a, const glm::vec3& b) {
    glm::vec3 d = a - b;
    return glm::dot(d, d) < 1e-10f;
}

bool approximatelyEqual(const glm::quat& a, const glm::quat& b) {
    // q and -q are the same rotation, hence the absolute value.
    return std::abs(glm::dot(a, b)) > 0.999999f;
}

glm::vec3 moveTowards(const glm::vec3& current, const glm::vec3& target, float maxDistance) {
    glm::vec3 d = target - current;
    float dist2 = glm::dot(d, d);
    // Landing exactly on the target avoids overshoot, and the zero test avoids dividing by zero.
    // From 0 towards 10, a limit of 3 gives 3 and a limit of 12 gives 10. A negative limit moves
    // away from the target.
    if (dist2 == 0 || (maxDistance >= 0 && dist2 <= maxDistance * maxDistance)) return target;
    return current + d / std::sqrt(dist2) * maxDistance;
}

float angleBetween(const glm::quat& a, const glm::quat& b) {
    // The dot product is the cosine of half the angle. Angles under about 0.16 degrees report as
    // 0, which rotateTowards takes as arrived.
    float dot = std::min(std::abs(glm::dot(a, b)), 1.0f);
    return dot > 0.999999f ? 0.0f : std::acos(dot) * 2.0f / kDeg;
}

glm::quat rotateTowards(const glm::quat& from, const glm::quat& to, float maxDegrees) {
    float angle = angleBetween(from, to);
    if (angle == 0.0f) return to;
    // For rotations 90 degrees apart and a limit of 30, t is 1/3.
    float t = std::min(1.0f, maxDegrees / angle);
    return glm::slerp(from, to, t);
}

glm::vec3 lerp(const glm::vec3& a, const glm::vec3& b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return a + (b - a) * t;
}

glm::quat nlerp(const glm::quat& a, const glm::quat& b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // Flipping the sign keeps the rotation but makes the blend take the shorter way round.
    glm::quat bb = glm::dot(a, b) < 0 ? -b : b;
    glm::quat r(a.w + (bb.w - a.w) * t, a.x + (bb.x - a.x) * t, a.y + (bb.y - a.y) * t,
                a.z + (bb.z - a.z) * t);
    float len2 = glm::dot(r, r);
    return len2 > 0 ? r / std::sqrt(len2) : b;
}

}  // namespace engine
