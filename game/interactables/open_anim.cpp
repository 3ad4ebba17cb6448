#include "game/interactables/open_anim.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"

namespace game {

void h004_openAnim_S::start() {
    const engine::Transform& t = object().transform();
    firstPosition = t.localPosition();
    firstRotation = t.localRotation();
    if (Type == enumType::Drawer && !(drawerRange > 0))
        world().log().errorf("{}: drawerRange must be above 0, found {}; the drawer will not slide",
                             describe(), drawerRange);
}

void h004_openAnim_S::update() {
    if (!animOn) return;
    // Covering a fixed share of what is left each frame eases out and never
    // quite arrives; a frame of half a second or more lands on the target.
    const float k = std::clamp(kEaseRate * world().time().deltaTime, 0.0f, 1.0f);
    switch (Type) {
        case enumType::Door:
            swing(k);
            break;
        case enumType::Drawer:
            slide(k);
            break;
        default:
            animOn = false;
            break;
    }
}

void h004_openAnim_S::swing(float k) {
    engine::Transform& t = object().transform();
    glm::quat target = firstRotation;
    if (open) {
        // Doors are hinged to rest at identity, where these reduce to a plain
        // yaw (or a roll for flaps); the rest quaternion's raw components
        // stand in for the other two angles as scenes have always had it.
        const glm::quat& q = firstRotation;
        switch (Direction) {
            case enumDir::Left:
                target = engine::quatFromEuler({q.x, doorRange, q.z});
                break;
            case enumDir::Right:
                target = engine::quatFromEuler({q.x, -doorRange, q.z});
                break;
            case enumDir::Middle:
                target = engine::quatFromEuler({q.x, q.y, doorRange});
                break;
            default:
                return;
        }
    } else if (Direction != enumDir::Left && Direction != enumDir::Right &&
               Direction != enumDir::Middle) {
        return;
    }
    t.setLocalRotation(engine::nlerp(t.localRotation(), target, k));
}

void h004_openAnim_S::slide(float k) {
    engine::Transform& t = object().transform();
    const glm::vec3 p = t.localPosition();
    const glm::vec3& f = firstPosition;
    if (Direction != enumDir::Left && Direction != enumDir::Right && Direction != enumDir::Middle)
        return;
    glm::vec3 target = f;
    if (open) {
        if (!(drawerRange > 0)) return;  // reported at start; an infinite slide helps nobody
        engine::BoxCollider* box = getComponent<engine::BoxCollider>();
        if (!box)
            throw engine::NullReference(object().path() +
                                        " has no BoxCollider to size the drawer's travel");
        const glm::vec3 s = box->size / drawerRange;
        switch (Direction) {
            case enumDir::Left:
                target = {p.x, p.y, f.z + s.z};
                break;
            case enumDir::Right:
                target = {p.x, p.y, f.z - s.z};
                break;
            case enumDir::Middle:
                target = {f.x + s.x, p.y, p.z};
                break;
        }
    }
    t.setLocalPosition(p + (target - p) * k);
}

void h004_openAnim_S::sandAnimOpen() {
    open = !open;
}

void h004_openAnim_S::sandAnimOn(bool on) {
    animOn = on;
}

}  // namespace game
