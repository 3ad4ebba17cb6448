#pragma once
// References to scene objects in scripts. Parsed once, resolved each time a
// command runs: objects come and go between frames.
//   "Name"          first object of that name, active in the hierarchy first
//   /A/#1/B         a path from a scene root; #N is child N
//   Type.field      the object that reference field of the first live
//                   component of Type points at
// followed by any number of steps: /Name, /"Quoted name", /#N, /.. (parent).
#include <string>
#include <vector>

namespace engine {
class World;
class Object;
struct TypeInfo;
struct FieldInfo;
}  // namespace engine

namespace engine::headless {

struct RefStep {
    enum class Kind { Child, Index, Parent };
    Kind kind = Kind::Child;
    std::string name;     // Child
    int index = 0;        // Index
    bool quoted = false;  // written in quotes (kept so describe() round-trips)
};

struct ScriptRef {
    enum class Kind { Name, Path, Field };
    Kind kind = Kind::Name;
    std::string name;                // Name: the object name; Path: the root name
    const TypeInfo* type = nullptr;  // Field
    const FieldInfo* field = nullptr;
    std::vector<RefStep> steps;  // after the head (for Path: after the root)

    // The reference as a script writes it: "Canvas"/Panel, /A/#1, GameManager.levels/..
    std::string describe() const;
};

struct RefResolution {
    RefResolution() = default;
    RefResolution(Object* o, std::string why) : object(o), whyNot(std::move(why)) {}
    Object* object = nullptr;
    std::string whyNot;  // when object is null: "/Canvas has no child \"Panel\""
    // A "Name" that several live objects share: which one was taken
    // ("\"Door\" names 3 objects; using /House/Door (2 others share the name)").
    std::string ambiguity;
};

RefResolution resolveRef(const World& world, const ScriptRef& ref);

// A path that resolves to this object now: names where the first sibling of
// that name is the object, #N where an earlier sibling shares it. Empty
// (kind Name, no name) when no path reaches it (a root several scenes share).
ScriptRef pathTo(const World& world, const Object& object);

}  // namespace engine::headless
