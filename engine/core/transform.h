#pragma once
// Local pose plus the hierarchy. World values are computed from the parent
// chain on request; hierarchies here are shallow and poses change rarely
// compared with how often they are read, so no caching is needed yet.
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

namespace engine {

class Object;

enum class Space { Self, World };

class Transform {
public:
    explicit Transform(Object& owner) : owner_(owner) {}

    Object& object() const { return owner_; }

    // Local pose.
    const glm::vec3& localPosition() const { return localPosition_; }
    const glm::quat& localRotation() const { return localRotation_; }
    const glm::vec3& localScale() const { return localScale_; }
    void setLocalPosition(const glm::vec3& p) {
        localPosition_ = p;
        changed();
    }
    void setLocalRotation(const glm::quat& q) {
        localRotation_ = glm::normalize(q);
        changed();
    }
    void setLocalScale(const glm::vec3& s) {
        localScale_ = s;
        changed();
    }
    glm::vec3 localEulerAngles() const;  // degrees
    void setLocalEulerAngles(const glm::vec3& degrees);

    // World pose.
    glm::vec3 position() const;
    glm::quat rotation() const;
    glm::vec3 lossyScale() const;
    void setPosition(const glm::vec3& p);
    void setRotation(const glm::quat& q);
    glm::vec3 eulerAngles() const;  // degrees, world
    void setEulerAngles(const glm::vec3& degrees);
    void setPositionAndRotation(const glm::vec3& p, const glm::quat& q);

    glm::mat4 localToWorld() const;
    glm::mat4 worldToLocal() const { return glm::inverse(localToWorld()); }
    glm::vec3 transformPoint(const glm::vec3& p) const;
    glm::vec3 inverseTransformPoint(const glm::vec3& p) const;
    glm::vec3 transformDirection(const glm::vec3& d) const { return rotation() * d; }
    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }

    void translate(const glm::vec3& delta, Space space = Space::Self);
    // Rotation about the local (Self) or world axes by Euler degrees, applied z, x, y.
    void rotate(const glm::vec3& eulerDegrees, Space space = Space::Self);
    void rotate(const glm::vec3& axis, float degrees, Space space = Space::Self);
    void lookAt(const glm::vec3& target, const glm::vec3& worldUp = {0, 1, 0});

    // Hierarchy.
    Object* parent() const { return parent_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    Object* child(int index) const;  // nullptr when out of range
    const std::vector<Object*>& children() const { return children_; }
    int siblingIndex() const;
    // keepWorldPose: the object stays where it is in the world (local pose recomputed).
    void setParent(Object* parent, bool keepWorldPose = true);
    bool isChildOf(const Object& ancestor) const;

    // Counts changes of any transform's pose or parent, process-wide. Caches
    // of world poses (the physics world's) compare it to know in one step
    // that nothing anywhere moved since they last looked.
    static uint64_t changeCount() { return changes_; }
    // The count as it stood just after this transform's own last change (its
    // pose or its parent): a cache that took changeCount() at some moment
    // knows this transform is as it saw it while lastChange() is not above it.
    uint64_t lastChange() const { return lastChange_; }
    // Counts reparentings, process-wide: while it stands, every object has
    // the parent it had.
    static uint64_t reparentCount() { return reparents_; }

private:
    friend class Object;
    friend class World;
    void changed() { lastChange_ = ++changes_; }
    Object& owner_;
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
    glm::vec3 localPosition_{0};
    glm::quat localRotation_{1, 0, 0, 0};
    glm::vec3 localScale_{1};
    uint64_t lastChange_ = 0;
    static inline uint64_t changes_ = 0;
    static inline uint64_t reparents_ = 0;
};

// The tolerant equality that motion code uses to decide "reached".
bool approximatelyEqual(const glm::vec3& a, const glm::vec3& b);  // squared distance < 1e-10
bool approximatelyEqual(const glm::quat& a, const glm::quat& b);  // |dot| > 0.999999
glm::vec3 moveTowards(const glm::vec3& current, const glm::vec3& target, float maxDistance);
glm::quat rotateTowards(const glm::quat& from, const glm::quat& to, float maxDegrees);
float angleBetween(const glm::quat& a, const glm::quat& b);        // degrees
glm::vec3 lerp(const glm::vec3& a, const glm::vec3& b, float t);   // t clamped to [0,1]
glm::quat nlerp(const glm::quat& a, const glm::quat& b, float t);  // shortest path, t clamped
glm::quat quatFromEuler(const glm::vec3& degrees);                 // z, then x, then y
glm::vec3 eulerFromQuat(const glm::quat& q);                       // degrees in [0,360)

}  // namespace engine
