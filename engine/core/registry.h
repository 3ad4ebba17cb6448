#pragma once
// One registry of component types by name. Each type registers once, from
// outside the class, its name, the fields content files may set and the
// operations that bindings, timeline events, scheduled calls, messages and
// scripts may call. Names are resolved when content loads; the frame loop
// never looks a name up.
#include <deque>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/core/value.h"

namespace engine {

class Object;
struct TypeInfo;

// What a field loader may ask of the content loader.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    // Reports bad content; the loader adds the file, object path and field.
    virtual void error(std::string message) = 0;
    // A reference by path ("/Root/A/#2", "./Child", "..", "../Sibling"),
    // resolved once every object of the file exists. Null path: no target.
    virtual void deferObject(const std::string& path, std::function<void(Object*)> assign) = 0;
    // An asset file (or inline object) of a registered asset type.
    virtual std::shared_ptr<const void> asset(std::type_index type,
                                              const nlohmann::json& value) = 0;
    // The object whose component is being loaded.
    virtual Object& self() = 0;
    // The content file an asset loader is reading ("" for an inline asset):
    // assets named after their file (materials) need it.
    virtual std::string assetFile() const { return {}; }
};

template <class T, class = void>
struct FieldTraits;  // see below: how a field type is read from content

// Who gives a field its value. Content sets the settable ones; the game
// keeps state fields for itself (checks and `list` read them, content may
// not write them); a required reference must name an object once content
// has loaded, or the load fails naming the object, component and field.
enum class FieldKind { Settable, State, Required };

const char* fieldKindName(FieldKind kind);  // "settable", "state", "required"

struct FieldInfo {
    std::string name;
    std::string typeName;  // "an integer", "an array of numbers", "a reference to Text"
    FieldKind kind = FieldKind::Settable;
    std::function<void(Component&, const nlohmann::json&, LoadContext&)> load;
    // For reference fields: the object the field refers to now (script `Type.field`).
    std::function<Object*(Component&)> target;
    // The value now, as content would write it (a reference as the object's
    // path, a rotation as Euler degrees, an enum by name). Empty for fields
    // that hold no plain value (call lists, assets).
    std::function<nlohmann::json(const Component&)> value;
};

struct OpInfo {
    std::string name;
    uint32_t id = 0;
    ValueKind arg = ValueKind::None;
    std::type_index argComponent = typeid(void);  // for ValueKind::Component
    bool isRoutine = false;
    const TypeInfo* owner = nullptr;
    std::function<void(Component&, const Value&)> call;            // routines: starts it
    std::function<Routine(Component&, const Value&)> makeRoutine;  // routines only
    std::string signature() const;                                 // "Change_Uniform(int)"
};

struct HookFlags {
    bool update = false, fixedUpdate = false, lateUpdate = false, systemUpdate = false;
    bool trigger = false;  // any of the trigger hooks
};

// What a type's load check found wrong with a loaded component: the field
// it is about and what was expected there.
struct LoadProblem {
    std::string field;
    std::string message;
};

struct TypeInfo {
    std::string name;
    uint32_t id = 0;
    std::type_index cppType = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    // Deques: bindings and scheduled calls keep pointers to these entries,
    // which must survive later registrations.
    std::deque<FieldInfo> fields;
    std::deque<OpInfo> ops;
    HookFlags hooks;
    // Run on each loaded component once every reference of the load is
    // resolved; any problem refuses the load like a bad field (empty: none).
    std::function<std::vector<LoadProblem>(const Component&)> check;
    const FieldInfo* findField(std::string_view n) const;
    const OpInfo* findOp(std::string_view n) const;
};

struct EnumInfo {
    std::string name;
    std::vector<std::string> values;  // value i has integer i
};

template <class T>
class TypeBuilder;

class Registry {
public:
    static Registry& get();

    template <class T>
    TypeBuilder<T> add(std::string name);
    template <class E>
    void addEnum(std::string name, std::vector<std::string> values) {
        static_assert(std::is_enum_v<E>);
        enums_[typeid(E)] = EnumInfo{std::move(name), std::move(values)};
    }

    const TypeInfo* find(std::string_view name) const;
    const TypeInfo* find(std::type_index t) const;
    template <class T>
    const TypeInfo* of() const {
        return find(typeid(T));
    }
    const EnumInfo* enumInfo(std::type_index t) const;
    const EnumInfo* enumNamed(std::string_view name) const;
    const std::vector<std::unique_ptr<TypeInfo>>& types() const { return types_; }
    std::size_t opCount() const { return nextOpId_; }

    // Asset types: how a file of that type is read.
    using AssetLoader =
        std::function<std::shared_ptr<const void>(const nlohmann::json&, LoadContext&)>;
    template <class A>
    void addAsset(std::string kindName,
                  std::function<std::shared_ptr<const A>(const nlohmann::json&, LoadContext&)> fn) {
        assets_[typeid(A)] = {std::move(kindName), [fn](const nlohmann::json& j, LoadContext& c) {
                                  return std::static_pointer_cast<const void>(fn(j, c));
                              }};
    }
    struct AssetType {
        std::string kind;
        AssetLoader load;
    };
    const AssetType* assetType(std::type_index t) const;

private:
    template <class T>
    friend class TypeBuilder;
    TypeInfo& newType(std::string name, std::type_index t);
    std::vector<std::unique_ptr<TypeInfo>> types_;
    std::map<std::string, TypeInfo*, std::less<>> byName_;
    std::unordered_map<std::type_index, TypeInfo*> byType_;
    std::unordered_map<std::type_index, EnumInfo> enums_;
    std::unordered_map<std::type_index, AssetType> assets_;
    uint32_t nextOpId_ = 1;
};

// ---- how operation arguments map to C++ parameters ------------------------

namespace detail {

Object* resolveObjectArg(Handle h);
Component* resolveComponentArg(Handle h);

template <class... P>
struct FirstOf {
    using type = void;
};
template <class P>
struct FirstOf<P> {
    using type = P;
};

template <class P>
struct ArgTraits {
    using D = std::remove_cvref_t<P>;
    static constexpr ValueKind kind() {
        if constexpr (std::is_same_v<D, int> || std::is_enum_v<D>)
            return ValueKind::Int;
        else if constexpr (std::is_same_v<D, float>)
            return ValueKind::Float;
        else if constexpr (std::is_same_v<D, bool>)
            return ValueKind::Bool;
        else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>)
            return ValueKind::String;
        else if constexpr (std::is_same_v<D, Object*>)
            return ValueKind::Object;
        else if constexpr (std::is_pointer_v<D>)
            return ValueKind::Component;
        else
            static_assert(sizeof(D) == 0, "unsupported operation parameter type");
    }
    static D convert(const Value& v) {
        if constexpr (std::is_same_v<D, int>)
            return v.asInt();
        else if constexpr (std::is_enum_v<D>)
            return static_cast<D>(v.asInt());
        else if constexpr (std::is_same_v<D, float>)
            return v.asFloat();
        else if constexpr (std::is_same_v<D, bool>)
            return v.asBool();
        else if constexpr (std::is_same_v<D, std::string>)
            return v.asString();
        else if constexpr (std::is_same_v<D, std::string_view>)
            return v.asString();
        else {
            // Object* or a component pointer: the handle may have died since.
            if constexpr (std::is_same_v<D, Object*>)
                return resolveObjectArg(v.asHandle());
            else
                return dynamic_cast<D>(resolveComponentArg(v.asHandle()));
        }
    }
};

}  // namespace detail

// ---- field values as content writes them ------------------------------------

nlohmann::json objectPathJson(const Object* o);                 // the object's path, or null
nlohmann::json enumValueJson(std::type_index type, int value);  // its name, else the index
glm::vec3 eulerFromQuat(const glm::quat& q);                    // degrees in [0,360)

template <class F>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {
    using Element = E;
};

template <class F>
constexpr bool hasFieldValue() {
    if constexpr (std::is_same_v<F, int> || std::is_same_v<F, float> || std::is_same_v<F, bool> ||
                  std::is_same_v<F, std::string> || std::is_same_v<F, glm::vec2> ||
                  std::is_same_v<F, glm::vec3> || std::is_same_v<F, glm::vec4> ||
                  std::is_same_v<F, glm::quat> || std::is_enum_v<F>)
        return true;
    else if constexpr (requires(const F& v) { FieldTraits<F>::target(v); })
        return true;
    else if constexpr (IsVector<F>::value)
        return hasFieldValue<typename IsVector<F>::Element>();
    else
        return false;
}
template <class F>
inline constexpr bool kHasFieldValue = hasFieldValue<F>();

template <class F>
nlohmann::json fieldValueJson(const F& v) {
    static_assert(kHasFieldValue<F>);
    if constexpr (std::is_same_v<F, glm::vec2>)
        return nlohmann::json::array({v.x, v.y});
    else if constexpr (std::is_same_v<F, glm::vec3>)
        return nlohmann::json::array({v.x, v.y, v.z});
    else if constexpr (std::is_same_v<F, glm::vec4>)
        return nlohmann::json::array({v.x, v.y, v.z, v.w});
    else if constexpr (std::is_same_v<F, glm::quat>) {
        const glm::vec3 e = eulerFromQuat(v);
        return nlohmann::json::array({e.x, e.y, e.z});
    } else if constexpr (std::is_enum_v<F>) {
        return enumValueJson(typeid(F), static_cast<int>(v));
    } else if constexpr (requires { FieldTraits<F>::target(v); }) {
        return objectPathJson(FieldTraits<F>::target(v));
    } else if constexpr (IsVector<F>::value) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& e : v) out.push_back(fieldValueJson<typename IsVector<F>::Element>(e));
        return out;
    } else {
        return nlohmann::json(v);
    }
}

template <class T>
class TypeBuilder {
public:
    TypeBuilder(Registry& r, TypeInfo& t) : reg_(r), type_(t) {}

    // B is T or one of its bases (a field declared on a shared base class).
    template <class F, class B>
    TypeBuilder& field(std::string name, F B::*member) {
        return add(std::move(name), member, FieldKind::Settable);
    }
    // State the component keeps for itself: readable, never set by content.
    template <class F, class B>
    TypeBuilder& state(std::string name, F B::*member) {
        return add(std::move(name), member, FieldKind::State);
    }
    // A reference content must fill: left empty, the load fails naming it.
    template <class F, class B>
    TypeBuilder& required(std::string name, F B::*member) {
        static_assert(
            requires(const F& v) { FieldTraits<F>::target(v); },
            "only a reference can be required");
        return add(std::move(name), member, FieldKind::Required);
    }

    // The field added last takes no number below `lowest` (nor does any
    // entry of a list of numbers): content that writes one fails to load,
    // naming the field and the entry (a negative countdown is a typo, never
    // a level that is lost before it starts).
    TypeBuilder& atLeast(double lowest) {
        FieldInfo& f = *const_cast<FieldInfo*>(type_.findField(lastField_));
        f.load = [load = std::move(f.load), lowest](Component& c, const nlohmann::json& j,
                                                    LoadContext& ctx) {
            const auto below = [lowest](const nlohmann::json& v) {
                return v.is_number() && v.get<double>() < lowest;
            };
            const auto refuse = [&](const std::string& what, const nlohmann::json& v) {
                const nlohmann::json least =
                    lowest == static_cast<double>(static_cast<long long>(lowest))
                        ? nlohmann::json(static_cast<long long>(lowest))
                        : nlohmann::json(lowest);
                ctx.error(what + "must be " + least.dump() + " or more, found " + v.dump());
            };
            if (below(j)) return refuse("", j);
            if (j.is_array())
                for (std::size_t i = 0; i < j.size(); ++i)
                    if (below(j[i])) return refuse("entry " + std::to_string(i) + " ", j[i]);
            load(c, j, ctx);
        };
        return *this;
    }

    // B is T or one of its bases (an operation written once on a shared base class).
    template <class R, class B, class... P>
    TypeBuilder& op(std::string name, R (B::*fn)(P...));

    // A check of what content built around the component (children at the
    // indices it uses, say), run at load: see TypeInfo::check.
    template <class F>
    TypeBuilder& check(F fn) {
        type_.check = [fn](const Component& c) -> std::vector<LoadProblem> {
            return fn(static_cast<const T&>(c));
        };
        return *this;
    }

    TypeInfo& info() { return type_; }

private:
    template <class F, class B>
    TypeBuilder& add(std::string name, F B::*member, FieldKind kind) {
        static_assert(std::is_base_of_v<B, T>);
        FieldInfo f;
        f.name = std::move(name);
        f.typeName = FieldTraits<F>::typeName();
        f.kind = kind;
        f.load = [member](Component& c, const nlohmann::json& j, LoadContext& ctx) {
            FieldTraits<F>::load(static_cast<B&>(static_cast<T&>(c)).*member, j, ctx);
        };
        if constexpr (requires(const F& v) { FieldTraits<F>::target(v); }) {
            f.target = [member](Component& c) -> Object* {
                return FieldTraits<F>::target(static_cast<B&>(static_cast<T&>(c)).*member);
            };
        }
        if constexpr (kHasFieldValue<F>) {
            f.value = [member](const Component& c) -> nlohmann::json {
                return fieldValueJson(static_cast<const B&>(static_cast<const T&>(c)).*member);
            };
        }
        lastField_ = f.name;
        if (FieldInfo* existing = const_cast<FieldInfo*>(type_.findField(f.name)))
            *existing = std::move(f);
        else
            type_.fields.push_back(std::move(f));
        return *this;
    }

    Registry& reg_;
    TypeInfo& type_;
    // The field added last (a type registered again replaces its fields in place).
    std::string lastField_;
};

template <class T>
template <class R, class B, class... P>
TypeBuilder<T>& TypeBuilder<T>::op(std::string name, R (B::*fn)(P...)) {
    static_assert(std::is_base_of_v<B, T>);
    static_assert(sizeof...(P) <= 1, "operations take at most one argument");
    static_assert(std::is_void_v<R> || std::is_same_v<R, Routine>,
                  "operations return nothing or a Routine");
    OpInfo o;
    o.name = std::move(name);
    o.id = reg_.nextOpId_++;
    o.owner = &type_;
    o.isRoutine = std::is_same_v<R, Routine>;
    if constexpr (sizeof...(P) == 1) {
        using A = detail::ArgTraits<typename detail::FirstOf<P...>::type>;
        o.arg = A::kind();
        if constexpr (A::kind() == ValueKind::Component) {
            using C =
                std::remove_pointer_t<std::remove_cvref_t<typename detail::FirstOf<P...>::type>>;
            o.argComponent = typeid(C);
        }
    }
    if constexpr (std::is_same_v<R, Routine>) {
        o.makeRoutine = [fn](Component& c, [[maybe_unused]] const Value& v) -> Routine {
            if constexpr (sizeof...(P) == 1)
                return (static_cast<T&>(c).*
                        fn)(detail::ArgTraits<typename detail::FirstOf<P...>::type>::convert(v));
            else
                return (static_cast<T&>(c).*fn)();
        };
        o.call = [make = o.makeRoutine](Component& c, const Value& v) {
            c.startRoutine(make(c, v));
        };
    } else {
        o.call = [fn](Component& c, [[maybe_unused]] const Value& v) {
            if constexpr (sizeof...(P) == 1)
                (static_cast<T&>(c).*
                 fn)(detail::ArgTraits<typename detail::FirstOf<P...>::type>::convert(v));
            else
                (static_cast<T&>(c).*fn)();
        };
    }
    // Registering again (tests do) updates the entry in place, keeping its id.
    if (OpInfo* existing = const_cast<OpInfo*>(type_.findOp(o.name))) {
        o.id = existing->id;
        *existing = std::move(o);
    } else {
        type_.ops.push_back(std::move(o));
    }
    return *this;
}

template <class T>
TypeBuilder<T> Registry::add(std::string name) {
    static_assert(std::is_base_of_v<Component, T>);
    TypeInfo& t = newType(std::move(name), typeid(T));
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        t.create = [] { return std::make_unique<T>(); };
    // A hook counts as overridden when the member found through T is not
    // Component's own: the frame loop then visits only those components.
    t.hooks.update = !std::is_same_v<decltype(&T::update), void (Component::*)()>;
    t.hooks.fixedUpdate = !std::is_same_v<decltype(&T::fixedUpdate), void (Component::*)()>;
    t.hooks.lateUpdate = !std::is_same_v<decltype(&T::lateUpdate), void (Component::*)()>;
    t.hooks.systemUpdate = !std::is_same_v<decltype(&T::systemUpdate), void (Component::*)()>;
    using TriggerHook = void (Component::*)(Collider&);
    t.hooks.trigger = !std::is_same_v<decltype(&T::onTriggerEnter), TriggerHook> ||
                      !std::is_same_v<decltype(&T::onTriggerStay), TriggerHook> ||
                      !std::is_same_v<decltype(&T::onTriggerExit), TriggerHook>;
    return TypeBuilder<T>(*this, t);
}

// ---- how field values are read from content --------------------------------

std::string describeJson(const nlohmann::json& j);  // "a string", "the number 3", ...

// A content number as a C++ number of the field's type. Each gives false,
// leaving `out` alone, for a value that is not a number or does not fit:
// beyond the type's range, or (for integers) with a fractional part. An
// integer written in float form ("3.0", "1e3") is accepted when it fits.
bool jsonToInt(const nlohmann::json& j, int& out);
bool jsonToFloat(const nlohmann::json& j, float& out);
// For error messages: " (out of range for a 32-bit integer)" (or float)
// when j is a number too large for the type, else "".
std::string numberRangeNote(const nlohmann::json& j, bool integer);

template <>
struct FieldTraits<int> {
    static std::string typeName() { return "an integer"; }
    static void load(int& out, const nlohmann::json& j, LoadContext& ctx);
};
template <>
struct FieldTraits<float> {
    static std::string typeName() { return "a number"; }
    static void load(float& out, const nlohmann::json& j, LoadContext& ctx);
};
template <>
struct FieldTraits<bool> {
    static std::string typeName() { return "true or false"; }
    static void load(bool& out, const nlohmann::json& j, LoadContext& ctx);
};
template <>
struct FieldTraits<std::string> {
    static std::string typeName() { return "a string"; }
    static void load(std::string& out, const nlohmann::json& j, LoadContext& ctx);
};
template <>
struct FieldTraits<glm::vec2> {
    static std::string typeName() { return "an array of 2 numbers"; }
    static void load(glm::vec2& out, const nlohmann::json& j, LoadContext& ctx);
};
template <>
struct FieldTraits<glm::vec3> {
    static std::string typeName() { return "an array of 3 numbers"; }
    static void load(glm::vec3& out, const nlohmann::json& j, LoadContext& ctx);
};
template <>
struct FieldTraits<glm::vec4> {
    static std::string typeName() { return "an array of 4 numbers (r, g, b, a)"; }
    static void load(glm::vec4& out, const nlohmann::json& j, LoadContext& ctx);
};
template <>
struct FieldTraits<glm::quat> {
    static std::string typeName() { return "Euler angles in degrees [x, y, z]"; }
    static void load(glm::quat& out, const nlohmann::json& j, LoadContext& ctx);
};

void loadEnumField(int& out, std::type_index type, const nlohmann::json& j, LoadContext& ctx);
std::string enumTypeName(std::type_index type);

template <class E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static std::string typeName() { return enumTypeName(typeid(E)); }
    static void load(E& out, const nlohmann::json& j, LoadContext& ctx) {
        int v = static_cast<int>(out);
        loadEnumField(v, typeid(E), j, ctx);
        out = static_cast<E>(v);
    }
};

void loadObjectRef(const nlohmann::json& j, LoadContext& ctx, std::function<void(Object*)> assign);
std::string componentDisplayName(std::type_index t);

template <>
struct FieldTraits<Ref<Object>> {
    static std::string typeName() { return "a reference to an object"; }
    static void load(Ref<Object>& out, const nlohmann::json& j, LoadContext& ctx) {
        loadObjectRef(j, ctx, [&out](Object* o) { out = o; });
    }
    static Object* target(const Ref<Object>& r) { return r.get(); }
};

void reportMissingComponent(LoadContext& ctx, const nlohmann::json& path, std::type_index t);

template <class C>
struct FieldTraits<Ref<C>, std::enable_if_t<std::is_base_of_v<Component, C>>> {
    static std::string typeName() { return "a reference to " + componentDisplayName(typeid(C)); }
    static void load(Ref<C>& out, const nlohmann::json& j, LoadContext& ctx);
    static Object* target(const Ref<C>& r);
};

// An array of object references may be written "PATH/*": every child of the
// object at PATH, in order, once references resolve. So a list that is a
// folder's contents (a scene's levels) is not written a second time.
bool isChildrenPath(const nlohmann::json& j);
void loadChildRefs(std::vector<Ref<Object>>& out, const nlohmann::json& j, LoadContext& ctx);

template <class E>
struct FieldTraits<std::vector<E>> {
    static std::string typeName() {
        if constexpr (std::is_same_v<E, Ref<Object>>)
            return "an array of " + FieldTraits<E>::typeName() + " or \"PATH/*\" (its children)";
        else
            return "an array of " + FieldTraits<E>::typeName();
    }
    static void load(std::vector<E>& out, const nlohmann::json& j, LoadContext& ctx) {
        if constexpr (std::is_same_v<E, Ref<Object>>) {
            if (isChildrenPath(j)) {
                loadChildRefs(out, j, ctx);
                return;
            }
        }
        if (!j.is_array()) {
            ctx.error("expected " + typeName() + ", found " + describeJson(j));
            return;
        }
        // Elements are stored first so that deferred references can point
        // at them: the vector must not reallocate afterwards.
        out.clear();
        out.resize(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) FieldTraits<E>::load(out[i], j[i], ctx);
    }
};

template <>
struct FieldTraits<Event> {
    static std::string typeName() {
        return "an array of calls {\"target\": PATH, \"call\": \"Type.operation\", \"arg\": ...}";
    }
    static void load(Event& out, const nlohmann::json& j, LoadContext& ctx);
};

// Checks one content call ("Type.operation" and its argument) against the
// registry: what Event fields and timeline events share. Fills `out` (type,
// op or objectOp, and the argument; an object or component argument is a
// path the caller resolves, so it is left unset) and returns true. On bad
// content it reports "<where>: ..." through ctx and returns false.
bool loadBindingCall(const std::string& call, const nlohmann::json& arg, std::string_view where,
                     Binding& out, LoadContext& ctx);

// Assets (timelines, animator controllers, materials): a content file path,
// or the asset inline as an object.
template <class A>
struct FieldTraits<std::shared_ptr<const A>> {
    static std::string typeName() { return "an asset path or object"; }
    static void load(std::shared_ptr<const A>& out, const nlohmann::json& j, LoadContext& ctx) {
        if (j.is_null()) {
            out.reset();
            return;
        }
        out = std::static_pointer_cast<const A>(ctx.asset(typeid(A), j));
    }
};

}  // namespace engine

#include "engine/core/object.h"

namespace engine {

template <class C>
void FieldTraits<Ref<C>, std::enable_if_t<std::is_base_of_v<Component, C>>>::load(
    Ref<C>& out, const nlohmann::json& j, LoadContext& ctx) {
    loadObjectRef(j, ctx, [&out, &ctx, j](Object* o) {
        if (!o) {
            out = nullptr;
            return;
        }
        C* c = o->getComponent<C>();
        if (!c) reportMissingComponent(ctx, j, typeid(C));
        out = c;
    });
}

template <class C>
Object* FieldTraits<Ref<C>, std::enable_if_t<std::is_base_of_v<Component, C>>>::target(
    const Ref<C>& r) {
    C* c = r.get();
    return c ? &c->object() : nullptr;
}

template <class T>
T* Object::addComponent() {
    const TypeInfo* t = Registry::get().of<T>();
    if (!t)
        throw std::logic_error("component type not registered: " + std::string(typeid(T).name()));
    return static_cast<T*>(addComponent(*t));
}

}  // namespace engine
