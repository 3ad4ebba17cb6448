#pragma once
// A scene object: a name, a tag, a transform and components. Objects are
// created and destroyed through the World; game code switches them on and
// off far more often than it creates them.
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/transform.h"
#include "engine/core/value.h"

namespace engine {

class World;
struct Scene;

class Object : public Identified {
public:
    ~Object();

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool compareTag(std::string_view tag) const { return tag_ == tag; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool on);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Object* parent() const { return transform_.parent_; }
    Object* child(int index) const { return transform_.child(index); }
    int childCount() const { return transform_.childCount(); }
    // A direct child by name, or a '/'-separated path of names below this object.
    Object* find(std::string_view path) const;

    World& world() const { return *world_; }
    Scene* scene() const;
    bool isBeingDestroyed() const { return dying_; }

    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (!c->dying_)
                if (auto* t = componentAs<T>(*c)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (!c->dying_)
                if (auto* t = componentAs<T>(*c)) out.push_back(t);
        return out;
    }
    // The component as a T, or null. A final type has no subclasses, so the
    // exact type decides: a type comparison instead of a dynamic_cast, which
    // searches the class hierarchy (the physics asks for bodies every step).
    template <class T>
    static T* componentAs(Component& c) {
        if constexpr (std::is_final_v<T>)
            return typeid(c) == typeid(T) ? static_cast<T*>(&c) : nullptr;
        else
            return dynamic_cast<T*>(&c);
    }
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (includeInactive || activeInHierarchy_)
            if (T* t = getComponent<T>()) return t;
        for (Object* ch : transform_.children_)
            if (T* t = ch->getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    T* getComponentInParent() const {
        for (const Object* o = this; o; o = o->parent())
            if (T* t = o->getComponent<T>()) return t;
        return nullptr;
    }
    template <class T>
    T* addComponent();
    Component* addComponent(const struct TypeInfo& type);
    Component* getComponent(const struct TypeInfo& type) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Calls the operation of that name on every component here that has it
    // and takes the argument. Returns how many received it.
    int sendMessage(std::string_view op, const Value& arg = {});

    // "/Root/Child/Grandchild", from the scene root.
    std::string path() const;

private:
    friend class World;
    friend class Transform;
    friend class Component;
    friend struct ContentAccess;
    Object(World& world, std::string name);
    void reparent(Object* newParent, bool keepWorldPose);
    void attachComponent(std::unique_ptr<Component> c, const TypeInfo& type);

    World* world_;
    Scene* rootScene_ = nullptr;  // set for root objects; children use their root's
    std::string name_;
    std::string tag_ = "Untagged";
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool dying_ = false;
    bool awoken_ = false;
    std::size_t worldIndex_ = 0;
};

template <class C>
C* Component::getComponent() const {
    return object_->getComponent<C>();
}

}  // namespace engine
