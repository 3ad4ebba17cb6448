/*
 * Each component's update makes one turn or one shift of its own object through two shared
 * helpers, and the components differ only in axis, amount and use of frame time.
 */
#include "game/player/motion.h"

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace game {

namespace {

constexpr glm::vec3 kLocalX{1, 0, 0};
constexpr glm::vec3 kLocalY{0, 1, 0};
constexpr glm::vec3 kLocalZ{0, 0, 1};

void spin(engine::Object& o, const glm::vec3& axis, float degrees) {
    o.transform().rotate(axis, degrees, engine::Space::Self);
}

// The step follows the object's current facing, so turning the object bends its path; a negative
// distance backs it up.
void glide(engine::Object& o, float distance) {
    o.transform().translate(kLocalZ * distance, engine::Space::Self);
}

}  // namespace

void Rotate::update() {
    // At speed 90, a frame of 0.02 s turns 1.8 degrees, and fifty such frames make 90.
    spin(object(), kLocalY, speed * world().time().deltaTime);
}

void Rotationn::update() {
    spin(object(), kLocalX, speeed);
}

void rotation2::update() {
    spin(object(), kLocalY, speeed);
}

void Movement::update() {
    glide(object(), speed);
}

void Movet::update() {
    glide(object(), speed);
}

void registerMotionTypes() {
    engine::Registry& r = engine::Registry::get();
    r.add<Rotate>("Rotate").field("speed", &Rotate::speed);
    r.add<Rotationn>("Rotationn").field("speeed", &Rotationn::speeed);
    r.add<rotation2>("rotation2").field("speeed", &rotation2::speeed);
    r.add<Movement>("Movement").field("speed", &Movement::speed);
    r.add<Movet>("Movet").field("speed", &Movet::speed);
}

}  // namespace game
