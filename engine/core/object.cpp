/*
 * Implements the object tree: activation, lookup by path, components, messages and changes of
 * parent. An object is active in the hierarchy when its own switch is on and its parent is active
 * or, for a root, its scene is live. setActive() and reparent() work out that condition and leave
 * applying it to World::propagateActive. A root is listed in its scene's roots, a child in its
 * parent's children, and reparent() keeps these lists in step with parent_ and rootScene_.
 */
#include "engine/core/object.h"

#include <charconv>

#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace engine {

Object::Object(World& world, std::string name)
    : world_(&world), name_(std::move(name)), transform_(*this) {}

Object::~Object() = default;

Scene* Object::scene() const {
    // Only a root carries rootScene_, so climb to it first.
    const Object* o = this;
    while (o->transform_.parent_) o = o->transform_.parent_;
    return o->rootScene_;
}

void Object::setActive(bool on) {
    if (activeSelf_ == on || dying_) return;
    activeSelf_ = on;
    world_->traceActive(*this);
    bool parentActive;
    if (Object* p = transform_.parent_)
        parentActive = p->activeInHierarchy_;
    else
        parentActive = rootScene_ && rootScene_->live;
    // Under an inactive parent this passes false even when switching on; activeSelf_ still
    // remembers the wish.
    world_->propagateActive(*this, on && parentActive);
}

Object* Object::find(std::string_view path) const {
    const Object* cur = this;
    while (!path.empty() && cur) {
        std::size_t slash = path.find('/');
        // Each pass takes one segment: "Arm/../#1" goes to the child Arm, back here, then to
        // child(1). An empty path gives this object itself.
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Staying put here makes "/A//B" equal to "A/B"; a leading slash does not restart from the
        // root.
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            cur = cur->parent();
            continue;
        }
        const Object* next = nullptr;
        if (part.front() == '#') {
            int index = -1;
            auto [p, ec] = std::from_chars(part.data() + 1, part.data() + part.size(), index);
            // The whole rest of the segment must be a number: "#2" asks for child(2), while "#"
            // and "#2x" find nothing.
            if (ec == std::errc() && p == part.data() + part.size()) next = cur->child(index);
        } else {
            for (Object* ch : cur->transform_.children_)
                if (!ch->dying_ && ch->name_ == part) {
                    next = ch;
                    break;
                }
        }
        cur = next;
    }
    return const_cast<Object*>(cur);
}

Component* Object::addComponent(const TypeInfo& type) {
    if (!type.create) throw std::logic_error("component type cannot be created: " + type.name);
    std::unique_ptr<Component> c = type.create();
    Component* raw = c.get();
    attachComponent(std::move(c), type);
    return raw;
}

void Object::attachComponent(std::unique_ptr<Component> c, const TypeInfo& type) {
    // Set before the world hears of the component, since its world() and type() read these
    // pointers.
    c->object_ = this;
    c->type_ = &type;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    world_->attached(*raw);
}

Component* Object::getComponent(const TypeInfo& type) const {
    for (auto& c : components_)
        if (!c->dying_ && c->type_ == &type) return c.get();
    return nullptr;
}

int Object::sendMessage(std::string_view op, const Value& arg) {
    int received = 0;
    // Copy: a receiver may add or remove components.
    std::vector<Handle> targets;
    for (auto& c : components_) targets.push_back(c->handle());
    for (Handle h : targets) {
        // A component destroyed by an earlier receiver resolves to null and is skipped; one added
        // meanwhile is not in the list.
        auto* c = static_cast<Component*>(HandleTable::resolve(h));
        if (!c) continue;
        const OpInfo* info = c->type().findOp(op);
        if (!info) continue;
        // An Int fits a Float operation but not the reverse, and an operation without a parameter
        // accepts any argument.
        const bool fits = info->arg == arg.kind() ||
                          (info->arg == ValueKind::Float && arg.kind() == ValueKind::Int) ||
                          (info->arg == ValueKind::None);
        if (!fits) continue;
        world_->callOperation(*c, *info, arg, "message");
        ++received;
    }
    return received;
}

std::string Object::path() const {
    std::string p;
    // Built from the leaf up by inserting in front: "/C", then "/B/C", then "/A/B/C".
    for (const Object* o = this; o; o = o->transform_.parent_) p.insert(0, "/" + o->name_);
    return p;
}

void Object::reparent(Object* newParent, bool keepWorldPose) {
    if (newParent == transform_.parent_ || newParent == this) return;
    if (newParent && newParent->transform_.isChildOf(*this)) return;  // would make a cycle
    // The world pose is read before parent_ changes, while it still reflects the old parent.
    glm::vec3 pos = transform_.position();
    glm::quat rot = transform_.rotation();
    glm::vec3 scale = transform_.lossyScale();
    if (Object* old = transform_.parent_) {
        std::erase(old->transform_.children_, this);
    } else if (rootScene_) {
        std::erase(rootScene_->roots, this);
    }
    transform_.parent_ = newParent;
    transform_.changed();
    ++Transform::reparents_;
    if (newParent) {
        newParent->transform_.children_.push_back(this);
        rootScene_ = nullptr;
    } else {
        // An object that loses its parent joins the active scene, which need not be the one it
        // came from.
        rootScene_ = world_->activeScene();
        rootScene_->roots.push_back(this);
    }
    if (keepWorldPose) {
        transform_.setPosition(pos);
        transform_.setRotation(rot);
        glm::vec3 parentScale = newParent ? newParent->transform_.lossyScale() : glm::vec3(1);
        // A world scale of 2 under a parent scale of 4 gives a local 0.5. The floor avoids
        // dividing by zero under a parent scaled to 0.
        transform_.localScale_ = scale / glm::max(parentScale, glm::vec3(1e-6f));
    }
    bool parentActive = newParent ? newParent->activeInHierarchy_ : rootScene_->live;
    world_->propagateActive(*this, activeSelf_ && parentActive);
}

}  // namespace engine
