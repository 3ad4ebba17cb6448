/*
 * Puts numbers on nearby doors and drawers and turns typed digits into open and close messages. A
 * coroutine samples the parent's position, and the distance between two samples gates both the
 * searches made on trigger notifications and the removal tried each frame; reading keys is not
 * gated. A search fills two parallel lists, doors and labels, and removal empties their entries
 * but keeps their length, so code that reads an entry must allow for null. The registration at the
 * end names the members of both the finder and the door animation.
 */
#include "game/interactables/open_door.h"

#include <string>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/interactables/interactables.h"
#include "game/interactables/open_anim.h"

namespace game {

namespace {

constexpr const char* kFire2 = "Fire2";
// This and the next string must spell the op names registered for h004_openAnim_S below; the door
// is addressed by name, so the compiler cannot catch a mismatch.
constexpr const char* kOpenMessage = "sandAnimOpen";
constexpr const char* kAnimOnMessage = "sandAnimOn";

bool isDoorOrDrawer(const engine::Collider& c) {
    return c.object().compareTag("DOOR") || c.object().compareTag("DRAWER");
}

// A copy of the label template: its name, tag, local scale and switched-on
// state, its Text and Renderer components and its children. Labels carry
// nothing else, so nothing else is copied.
engine::Object& copyTree(engine::World& world, const engine::Object& original,
                         engine::Object* parent) {
    engine::Object& copy = *world.createObject(original.name(), parent);
    copy.setTag(original.tag());
    const engine::Transform& from = original.transform();
    copy.transform().setLocalPosition(from.localPosition());
    copy.transform().setLocalRotation(from.localRotation());
    copy.transform().setLocalScale(from.localScale());
    for (const auto& c : original.components()) {
        if (auto* text = dynamic_cast<const engine::Text*>(c.get())) {
            auto* t = copy.addComponent<engine::Text>();
            t->setColor(text->color());
            t->setText(text->text());
            t->setEnabled(text->enabled());
        } else if (auto* renderer = dynamic_cast<const engine::Renderer*>(c.get())) {
            auto* r = copy.addComponent<engine::Renderer>();
            r->setMaterial(renderer->material());
            r->setEnabled(renderer->enabled());
        }
    }
    // Each copy becomes the parent of its children's copies. Only local poses are taken over, so
    // the tree keeps its shape wherever the root is moved later.
    for (engine::Object* child : from.children()) copyTree(world, *child, &copy);
    copy.setActive(original.activeSelf());
    return copy;
}

engine::Text& labelText(engine::Object& label) {
    engine::Text* t = label.getComponentInChildren<engine::Text>(true);
    if (!t)
        throw engine::NullReference(label.path() +
                                    " (a copy of the door label template) has no Text");
    return *t;
}

}  // namespace

void h004_openDoor_S::start() {
    // A local scale of (4, 2, 4) gives half extents of (2, 1, 2). It is read once, so scaling the
    // finder later does not change the search.
    triggerCollider = object().transform().localScale();
    half = triggerCollider * 0.5f;
}

void h004_openDoor_S::update() {
    // Typing reads the labels as the last frame left them; removal sees this
    // frame's sample.
    keyEnter();
    // Cleared before the routine starts and set again by its last step, so one sampling routine
    // runs at a time.
    if (colliderOn) {
        colliderOn = false;
        startRoutine(colliderTimer(kSamplePeriod));
    }
    dis = glm::distance(parentNowPosition, parentLastPosition);
    exitDoor();
}

engine::Routine h004_openDoor_S::colliderTimer(float wait) {
    engine::Object* parent = object().parent();
    if (!parent)
        throw engine::NullReference(object().path() + " has no parent (the player) to sample");
    // The new position is taken before the wait and becomes the last one after it, so the next run
    // compares two points one period apart. Walking 2 units a second gives about 0.4 per 0.2 s,
    // above the threshold of 0.1; 0.3 units a second gives 0.06 and counts as standing.
    parentNowPosition = parent->transform().position();
    co_await engine::wait::seconds(wait);
    parentLastPosition = parentNowPosition;
    colliderOn = true;
}

void h004_openDoor_S::onTriggerStay(engine::Collider& other) {
    // While no labels are up, any collider can prompt the search. The second test catches a door
    // that comes into reach once labels exist.
    if (on && moving()) findDoor();
    if (isDoorOrDrawer(other) && moving()) addFindDoor();
}

std::vector<engine::Collider*> h004_openDoor_S::searchBox() const {
    return world().service<engine::PhysicsWorld>().overlapBox(object().transform().position(),
                                                              half);
}

void h004_openDoor_S::findDoor() {
    // Old labels are not destroyed here, only their references overwritten, so callers must run
    // destroy() first if any are up. The first pass counts, to size both lists; the second fills
    // them from the same results.
    const std::vector<engine::Collider*> found = searchBox();
    keyCount = 0;
    allCount = 0;
    for (engine::Collider* c : found)
        if (isDoorOrDrawer(*c)) {
            ++keyCount;
            on = false;
        }
    keyNumbers.assign(keyCount, {});
    allDoor.assign(keyCount, {});
    for (engine::Collider* c : found) {
        if (!isDoorOrDrawer(*c)) continue;
        engine::Object& door = c->object();
        allDoor[allCount] = &door;
        engine::Object& label = copyTree(world(), *keyNumberP, nullptr);
        // Taking the door's pose and then parenting with the world pose kept stops the door's own
        // scale from resizing the label.
        label.transform().setPositionAndRotation(door.transform().position(),
                                                 door.transform().rotation());
        // Stored before the checks below that can throw, so destroy() can still find this label.
        keyNumbers[allCount] = &label;
        label.transform().setParent(&door, true);
        // On the middle of the box's +x face, in the door's own frame.
        auto* box = door.getComponent<engine::BoxCollider>();
        if (!box)
            throw engine::NullReference(door.path() + " is tagged " + door.tag() +
                                        " but has no BoxCollider");
        // With a centre of 0 and a size of 2 along x, the label sits at x = 1.
        label.transform().setLocalPosition(
            {box->center.x + box->size.x * 0.5f, box->center.y, box->center.z});
        labelText(label).setText(std::to_string(allCount + 1));
        ++allCount;
    }
}

void h004_openDoor_S::addFindDoor() {
    // Entries emptied by destroy() are null and match no collider, so after a removal every door
    // in reach counts as unlabelled. One new door is enough to rebuild all labels, and the numbers
    // may change with the search order.
    int unlabelled = 0;
    for (engine::Collider* c : searchBox()) {
        if (!isDoorOrDrawer(*c)) continue;
        bool known = false;
        for (const auto& d : allDoor)
            if (d.get() == &c->object()) known = true;
        if (!known) ++unlabelled;
    }
    if (unlabelled >= 1) {
        destroy();
        on = true;
        findDoor();
    }
}

void h004_openDoor_S::destroy() {
    // While the player walks with no doors around, exitDoor() calls this frame after frame; once
    // the entries are null, a repeat destroys nothing.
    for (auto& label : keyNumbers)
        if (engine::Object* o = label.get()) world().destroy(o);
    for (auto& label : keyNumbers) label = {};
    for (auto& door : allDoor) door = {};
    if (!keyNumbers.empty() || !allDoor.empty()) on = true;
}

void h004_openDoor_S::exitDoor() {
    if (!moving()) return;
    const std::vector<engine::Collider*> found = searchBox();
    // The first result is never looked at: a box holding only that door
    // counts as empty, and the next stay while moving labels it again.
    int doors = 0;
    for (std::size_t i = 1; i < found.size(); ++i)
        if (isDoorOrDrawer(*found[i])) ++doors;
    if (doors == 0) destroy();
}

void h004_openDoor_S::keyEnter() {
    const engine::Input& input = world().input();
    const std::string& typed = input.typed();
    if (typed.empty()) return;
    // Only the first character of a frame counts: "12" typed within one frame acts as 1.
    const char c = typed[0];
    const int entries = static_cast<int>(allDoor.size());
    if (!input.button(kFire2)) {
        for (int i = 0; i < kPlainDigitEntries && i < entries; ++i)
            if (c == std::to_string(i + 1)[0]) toggle(i);
        return;
    }
    // Only the leading digit is compared, so entry indices of two digits
    // answer to their first one as well (and usually fall off the end).
    for (int i = 0; i < entries; ++i) {
        if (!allDoor[i]) continue;  // emptied by the last removal
        if (c != std::to_string(i)[0]) continue;
        // With 12 entries, Fire2 and 2 match i = 2 and toggle entry 11, label 12. Fire2 and 3
        // would need entry 12, so they only log.
        if (i + kFire2Offset < entries)
            toggle(i + kFire2Offset);
        else
            world().log().info("Out of range");
    }
}

void h004_openDoor_S::toggle(int entry) {
    engine::Object* door = allDoor[entry].get();
    // The plain-digit branch of keyEnter() does not test for emptied entries and relies on this.
    if (!door) return;
    // The goal is changed first, then the movement switched on.
    door->sendMessage(kOpenMessage);
    door->sendMessage(kAnimOnMessage, true);
}

void registerInteractableTypes() {
    engine::Registry& r = engine::Registry::get();
    // The names stand in the order of the enum values, counting from 0, so a new value needs its
    // name at the same place.
    r.addEnum<h004_openAnim_S::enumType>("enumType", {"Drawer", "Door"});
    r.addEnum<h004_openAnim_S::enumDir>("enumDir", {"Left", "Right", "Middle"});

    r.add<h004_openAnim_S>("h004_openAnim_S")
        .field("Type", &h004_openAnim_S::Type)
        .field("Direction", &h004_openAnim_S::Direction)
        .field("open", &h004_openAnim_S::open)
        .field("animOn", &h004_openAnim_S::animOn)
        .field("drawerRange", &h004_openAnim_S::drawerRange)
        .field("doorRange", &h004_openAnim_S::doorRange)
        .state("firstPosition", &h004_openAnim_S::firstPosition)
        .state("firstRotation", &h004_openAnim_S::firstRotation)
        .op("sandAnimOpen", &h004_openAnim_S::sandAnimOpen)
        .op("sandAnimOn", &h004_openAnim_S::sandAnimOn);

    r.add<h004_openDoor_S>("h004_openDoor_S")
        .field("keyNumberP", &h004_openDoor_S::keyNumberP)
        .field("allDoor", &h004_openDoor_S::allDoor)
        .field("keyNumbers", &h004_openDoor_S::keyNumbers)
        .state("keyCount", &h004_openDoor_S::keyCount)
        .state("allCount", &h004_openDoor_S::allCount)
        .state("on", &h004_openDoor_S::on)
        .state("colliderOn", &h004_openDoor_S::colliderOn)
        .state("triggerCollider", &h004_openDoor_S::triggerCollider)
        .state("half", &h004_openDoor_S::half)
        .state("parentNowPosition", &h004_openDoor_S::parentNowPosition)
        .state("parentLastPosition", &h004_openDoor_S::parentLastPosition)
        .state("dis", &h004_openDoor_S::dis)
        .op("findDoor", &h004_openDoor_S::findDoor)
        .op("addFindDoor", &h004_openDoor_S::addFindDoor)
        .op("destroy", &h004_openDoor_S::destroy)
        .op("exitDoor", &h004_openDoor_S::exitDoor)
        .op("keyEnter", &h004_openDoor_S::keyEnter);
}

}  // namespace game
