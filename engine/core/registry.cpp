/*
 * Keeps the table of component types, enumerations and asset kinds, and turns JSON content into
 * field values and bound calls. Registration fills the table through newType, and the loaders then
 * read it to check names, so a type must be registered before content that mentions it loads.
 * Plain values are converted at once, while object references are handed to
 * LoadContext::deferObject and filled in by callbacks that run once the objects exist. Bad content
 * is reported through LoadContext::error and not thrown, so one load can list several problems.
 * The describing helpers near the top supply the wording for those messages.
 */
#include "engine/core/registry.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace engine {

namespace detail {
// The cast is unchecked, so the handle must have been taken from an Object. ArgTraits::convert
// calls this at the moment an operation runs, which is why a stored argument is a handle and not a
// pointer.
Object* resolveObjectArg(Handle h) {
    return static_cast<Object*>(HandleTable::resolve(h));
}
// Gives only the base pointer. ArgTraits::convert narrows it with dynamic_cast, so a component of
// another type reaches the operation as null.
Component* resolveComponentArg(Handle h) {
    return static_cast<Component*>(HandleTable::resolve(h));
}
}  // namespace detail

// The registry is built on the first call, so registrations made during static initialisation work
// whichever source file is initialised first.
Registry& Registry::get() {
    static Registry registry;
    return registry;
}

// Each TypeInfo is a separate heap object owned by types_. The two maps, and the bindings that
// store a type, hold raw pointers to it, and these stay valid when types_ grows.
TypeInfo& Registry::newType(std::string name, std::type_index t) {
    if (auto it = byName_.find(name); it != byName_.end()) {
        // Content refers to types by name alone, so one name may not stand for two C++ types.
        if (it->second->cppType != t)
            throw std::logic_error("two component types registered as \"" + name + "\"");
        // Registering the same type again updates it in place (tests do).
        return *it->second;
    }
    auto info = std::make_unique<TypeInfo>();
    info->name = std::move(name);
    // The id is the type's index in types_, so it has to be taken before the push_back below: the
    // first type gets 0, the second 1.
    info->id = static_cast<uint32_t>(types_.size());
    info->cppType = t;
    // The reference outlives the move of info further down, because moving a unique_ptr does not
    // move the object it owns.
    TypeInfo& ref = *info;
    byName_[ref.name] = &ref;
    byType_[t] = &ref;
    types_.push_back(std::move(info));
    return ref;
}

// The map's transparent comparator lets a string_view be looked up without building a std::string.
// An unknown name gives null, which callers turn into a content error.
const TypeInfo* Registry::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* Registry::find(std::type_index t) const {
    auto it = byType_.find(t);
    return it == byType_.end() ? nullptr : it->second;
}

// The pointer leads into a map node, so it stays valid when more enumerations are added.
// Registering the same enumeration again overwrites the entry it points to.
const EnumInfo* Registry::enumInfo(std::type_index t) const {
    auto it = enums_.find(t);
    return it == enums_.end() ? nullptr : &it->second;
}

// Enumerations are keyed by C++ type, so a lookup by name has to scan them all.
const EnumInfo* Registry::enumNamed(std::string_view name) const {
    for (const auto& [type, info] : enums_)
        if (info.name == name) return &info;
    return nullptr;
}

const Registry::AssetType* Registry::assetType(std::type_index t) const {
    auto it = assets_.find(t);
    return it == assets_.end() ? nullptr : &it->second;
}

// The match is exact, including case. TypeBuilder::add uses this lookup to replace a field of the
// same name, which keeps names unique within a type.
const FieldInfo* TypeInfo::findField(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* TypeInfo::findOp(std::string_view n) const {
    for (auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

// The local string hides the member of the same name, hence this->arg in the switch. An operation
// Open without a parameter gives "Open()", and one taking a component shows that component's
// content name.
std::string OpInfo::signature() const {
    std::string arg;
    switch (this->arg) {
        case ValueKind::None:
            break;
        case ValueKind::Int:
            arg = "int";
            break;
        case ValueKind::Float:
            arg = "float";
            break;
        case ValueKind::Bool:
            arg = "bool";
            break;
        case ValueKind::String:
            arg = "string";
            break;
        case ValueKind::Object:
            arg = "object";
            break;
        case ValueKind::Component:
            arg = componentDisplayName(argComponent);
            break;
    }
    return fmt::format("{}({})", name, arg);
}

const char* fieldKindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::State:
            return "state";
        case FieldKind::Required:
            return "required";
        case FieldKind::Settable:
            break;
    }
    return "settable";
}

// Scalars are shown with their value, and strings keep their JSON quotes, so the text 3 and the
// number 3 read differently in a message. Arrays and objects are only summarised, which keeps
// messages short however large the content is.
std::string describeJson(const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::boolean:
            return j.get<bool>() ? "true" : "false";
        case nlohmann::json::value_t::string:
            return "the string " + j.dump();
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            return "the number " + j.dump();
        case nlohmann::json::value_t::array:
            return fmt::format("an array of {} elements", j.size());
        case nlohmann::json::value_t::object:
            return "an object";
        default:
            return "an unreadable value";
    }
}

// The answer depends on when it is asked. TypeBuilder::add stores a field's type name at
// registration, so a reference to a component type registered later is described there by its C++
// name.
std::string componentDisplayName(std::type_index t) {
    if (const TypeInfo* info = Registry::get().find(t)) return info->name;
    // A base class content never names (Collider) is shown by its C++ name
    // without namespaces, as a person would write it, not the mangled one.
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, so it must be released with std::free and not
    // delete.
    const std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : t.name();
    // For "engine::Collider" the last "::" is at index 6, so 8 characters are erased and
    // "Collider" remains.
    if (const std::size_t colon = name.rfind("::"); colon != std::string::npos)
        name.erase(0, colon + 2);
    return name;
}

// Runs from the deferred callback of a component reference, when the object was found but lacks
// the component. The path is printed as the content wrote it, quotes included.
void reportMissingComponent(LoadContext& ctx, const nlohmann::json& path, std::type_index t) {
    ctx.error(fmt::format("{} refers to an object without a {} component", path.dump(),
                          componentDisplayName(t)));
}

// The unsigned case must come first, because is_number_integer is also true for unsigned values
// and reading a huge one as int64_t would wrap. So 2147483648 is refused, 3.0 gives 3 and 3.5 is
// refused.
bool jsonToInt(const nlohmann::json& j, int& out) {
    constexpr auto lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    if (j.is_number_unsigned()) {
        const auto v = j.get<uint64_t>();
        if (v > static_cast<uint64_t>(hi)) return false;
        out = static_cast<int>(v);
        return true;
    }
    if (j.is_number_integer()) {
        const auto v = j.get<int64_t>();
        if (v < lo || v > hi) return false;
        out = static_cast<int>(v);
        return true;
    }
    if (j.is_number_float()) {
        // Range first: converting a double beyond int's range is undefined.
        const double v = j.get<double>();
        // The range test is written as a negation so that NaN, for which both comparisons are
        // false, is refused too.
        if (!(v >= lo && v <= hi) || std::floor(v) != v) return false;
        out = static_cast<int>(v);
        return true;
    }
    return false;
}

// Integers are accepted as well, so 2 loads as 2.0f. The result is rounded to the nearest float,
// and only the size of the number is checked, not lost precision. NaN fails the negated comparison
// and is refused.
bool jsonToFloat(const nlohmann::json& j, float& out) {
    if (!j.is_number()) return false;
    const double v = j.get<double>();
    // A double beyond float's range has no float value (the conversion is
    // undefined), so it is refused rather than turned into infinity.
    if (!(std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max()))) return false;
    out = static_cast<float>(v);
    return true;
}

std::string numberRangeNote(const nlohmann::json& j, bool integer) {
    if (!j.is_number()) return "";
    if (integer) {
        int unused = 0;
        // A fraction is a wrong kind of number and not one out of range, so 2.5 in an integer
        // field gets no note, while 3000000000 does.
        const bool whole = !j.is_number_float() || std::floor(j.get<double>()) == j.get<double>();
        return whole && !jsonToInt(j, unused) ? " (out of range for a 32-bit integer)" : "";
    }
    float unused = 0;
    return jsonToFloat(j, unused) ? "" : " (out of range for a 32-bit float)";
}

namespace {
void mismatch(LoadContext& ctx, const std::string& expected, const nlohmann::json& j) {
    ctx.error("expected " + expected + ", found " + describeJson(j));
}

void mismatchNumber(LoadContext& ctx, const std::string& expected, const nlohmann::json& j,
                    bool integer) {
    ctx.error("expected " + expected + ", found " + describeJson(j) + numberRangeNote(j, integer));
}

// Writes into out as it goes, so a failure at element 1 leaves element 0 already changed. Callers
// therefore pass a scratch array and copy it to the field only on true. Only the first bad element
// is reported.
bool readFloats(const nlohmann::json& j, float* out, std::size_t n, LoadContext& ctx,
                const std::string& what) {
    if (!j.is_array() || j.size() != n) {
        mismatch(ctx, what, j);
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!jsonToFloat(j[i], out[i])) {
            ctx.error(fmt::format("expected {}, found {} at [{}]{}", what, describeJson(j[i]), i,
                                  numberRangeNote(j[i], false)));
            return false;
        }
    }
    return true;
}
}  // namespace

// On failure jsonToInt leaves out alone, so the field keeps the value it had, usually the
// component's default, and only the message tells of the bad content. The other plain loaders
// below keep to the same rule.
void FieldTraits<int>::load(int& out, const nlohmann::json& j, LoadContext& ctx) {
    if (!jsonToInt(j, out)) mismatchNumber(ctx, typeName(), j, true);
}

void FieldTraits<float>::load(float& out, const nlohmann::json& j, LoadContext& ctx) {
    if (!jsonToFloat(j, out)) mismatchNumber(ctx, typeName(), j, false);
}

void FieldTraits<bool>::load(bool& out, const nlohmann::json& j, LoadContext& ctx) {
    if (!j.is_boolean()) return mismatch(ctx, typeName(), j);
    out = j.get<bool>();
}

void FieldTraits<std::string>::load(std::string& out, const nlohmann::json& j, LoadContext& ctx) {
    if (!j.is_string()) return mismatch(ctx, typeName(), j);
    out = j.get<std::string>();
}

void FieldTraits<glm::vec2>::load(glm::vec2& out, const nlohmann::json& j, LoadContext& ctx) {
    float v[2];
    if (readFloats(j, v, 2, ctx, typeName())) out = {v[0], v[1]};
}

void FieldTraits<glm::vec3>::load(glm::vec3& out, const nlohmann::json& j, LoadContext& ctx) {
    float v[3];
    if (readFloats(j, v, 3, ctx, typeName())) out = {v[0], v[1], v[2]};
}

// Three numbers are taken as a colour without alpha, so [1, 0.5, 0] loads as (1, 0.5, 0, 1). Any
// other length goes to the four-number read, whose message asks for 4.
void FieldTraits<glm::vec4>::load(glm::vec4& out, const nlohmann::json& j, LoadContext& ctx) {
    float v[4];
    if (j.is_array() && j.size() == 3) {
        if (readFloats(j, v, 3, ctx, typeName())) out = {v[0], v[1], v[2], 1.0f};
        return;
    }
    if (readFloats(j, v, 4, ctx, typeName())) out = {v[0], v[1], v[2], v[3]};
}

// Content gives Euler angles and the field stores a quaternion. fieldValueJson goes the other way
// through eulerFromQuat, so angles read back may be written differently from those loaded.
void FieldTraits<glm::quat>::load(glm::quat& out, const nlohmann::json& j, LoadContext& ctx) {
    float v[3];
    if (readFloats(j, v, 3, ctx, typeName())) out = quatFromEuler({v[0], v[1], v[2]});
}

nlohmann::json objectPathJson(const Object* o) {
    return o ? nlohmann::json(o->path()) : nlohmann::json();
}

// The reverse of loadEnumField. With values Off and On, 1 gives "On", while 7, or a value of an
// unregistered enumeration, is written as the bare number.
nlohmann::json enumValueJson(std::type_index type, int value) {
    const EnumInfo* e = Registry::get().enumInfo(type);
    if (e && value >= 0 && static_cast<std::size_t>(value) < e->values.size())
        return e->values[static_cast<std::size_t>(value)];
    return value;
}

// TypeBuilder::add stores this text when a field is registered, so an enumeration has to be added
// before the fields that use it, or their description falls back to the general wording. The
// article follows the first letter: "an Axis name or index", "a Mode name or index".
std::string enumTypeName(std::type_index type) {
    const EnumInfo* e = Registry::get().enumInfo(type);
    if (!e) return "an enumeration value";
    const bool vowel = !e->name.empty() &&
                       std::string_view("aeiouAEIOU").find(e->name[0]) != std::string_view::npos;
    return (vowel ? "an " : "a ") + e->name + " name or index";
}

// Leaves out unchanged on every error. FieldTraits for enumerations passes in the current value
// and casts the result back, so a bad entry keeps the old value.
void loadEnumField(int& out, std::type_index type, const nlohmann::json& j, LoadContext& ctx) {
    const EnumInfo* e = Registry::get().enumInfo(type);
    if (!e) {
        ctx.error("enumeration type is not registered");
        return;
    }
    if (j.is_string()) {
        for (std::size_t i = 0; i < e->values.size(); ++i)
            if (e->values[i] == j.get<std::string>()) {
                out = static_cast<int>(i);
                return;
            }
        ctx.error(fmt::format("{} is not a {} value (expected one of: {})", j.dump(), e->name,
                              fmt::join(e->values, ", ")));
        return;
    }
    // Only numbers written as integers count as an index. 1.0 falls through to the mismatch below,
    // although an int field would accept it.
    if (j.is_number_integer()) {
        int v = -1;
        if (!jsonToInt(j, v) || v < 0 || static_cast<std::size_t>(v) >= e->values.size()) {
            ctx.error(fmt::format("{} is not a {} index (expected 0 to {})", j.dump(), e->name,
                                  e->values.size() - 1));
            return;
        }
        out = v;
        return;
    }
    mismatch(ctx, enumTypeName(type), j);
}

// Null is assigned at once, but a path is assigned only when the loader resolves it, so whatever
// assign captures by reference must stay at the same address until then. For any other JSON,
// assign is not called and the field keeps its value.
void loadObjectRef(const nlohmann::json& j, LoadContext& ctx, std::function<void(Object*)> assign) {
    if (j.is_null()) {
        assign(nullptr);
        return;
    }
    if (!j.is_string()) {
        mismatch(ctx, "an object path such as \"/Root/Child\" or \"./#0\" (or null)", j);
        return;
    }
    ctx.deferObject(j.get<std::string>(), std::move(assign));
}

bool isChildrenPath(const nlohmann::json& j) {
    if (!j.is_string()) return false;
    const std::string& s = j.get_ref<const std::string&>();
    return s.size() > 2 && s.compare(s.size() - 2, 2, "/*") == 0;
}

void loadChildRefs(std::vector<Ref<Object>>& out, const nlohmann::json& j, LoadContext& ctx) {
    out.clear();
    const std::string& s = j.get_ref<const std::string&>();
    ctx.deferObject(s.substr(0, s.size() - 2), [&out](Object* parent) {
        out.clear();
        if (!parent) return;
        out.resize(static_cast<std::size_t>(parent->childCount()));
        for (int i = 0; i < parent->childCount(); ++i)
            out[static_cast<std::size_t>(i)] = parent->child(i);
    });
}

// Splits at the first dot, so "Door.Open" gives Door and Open. On false, out may already hold a
// type and operation, so the caller must discard it.
bool loadBindingCall(const std::string& call, const nlohmann::json& arg, std::string_view where,
                     Binding& out, LoadContext& ctx) {
    const auto dot = call.find('.');
    if (dot == std::string::npos) {
        ctx.error(fmt::format("{}: \"{}\" is not of the form Type.operation", where, call));
        return false;
    }
    const std::string typeName = call.substr(0, dot), opName = call.substr(dot + 1);
    // GameObject is not looked up in the registry. Its one operation is stored by name in
    // objectOp, and type and op are not set, which is how Event loading knows to skip the
    // component check.
    if (typeName == "GameObject") {
        if (opName != "SetActive") {
            ctx.error(fmt::format("{}: GameObject has no operation \"{}\" (only SetActive)", where,
                                  opName));
            return false;
        }
        if (!arg.is_boolean()) {
            ctx.error(fmt::format("{}: GameObject.SetActive expects true or false, found {}", where,
                                  describeJson(arg)));
            return false;
        }
        out.objectOp = opName;
        out.arg = arg.get<bool>();
    } else {
        const TypeInfo* type = Registry::get().find(typeName);
        if (!type) {
            ctx.error(fmt::format("{}: unknown component type \"{}\"", where, typeName));
            return false;
        }
        const OpInfo* op = type->findOp(opName);
        if (!op) {
            std::vector<std::string> names;
            for (auto& o : type->ops) names.push_back(o.name);
            ctx.error(
                fmt::format("{}: {} has no operation \"{}\" (it has: {})", where, typeName, opName,
                            names.empty() ? "none" : fmt::format("{}", fmt::join(names, ", "))));
            return false;
        }
        out.type = type;
        out.op = op;
        bool ok = true;
        // Reports a failed condition and clears ok without leaving the function, so each case must
        // test ok before it stores the argument.
        auto need = [&](bool cond, std::string note = {}) {
            if (!cond) {
                ctx.error(fmt::format("{}: {}.{} expects {}, found {}{}", where, typeName,
                                      op->signature(), valueKindName(op->arg),
                                      arg.is_null() ? "no argument" : describeJson(arg), note));
                ok = false;
            }
        };
        switch (op->arg) {
            case ValueKind::None:
                // The caller passes null when the entry has no "arg" key, so a missing argument
                // and an explicit null are treated alike.
                need(arg.is_null());
                break;
            case ValueKind::Int: {
                int v = 0;
                // Stricter than an int field: 3.0 is refused here because the argument must be
                // written as an integer.
                need(arg.is_number_integer() && jsonToInt(arg, v), numberRangeNote(arg, true));
                if (ok) out.arg = v;
                break;
            }
            case ValueKind::Float: {
                float v = 0;
                need(jsonToFloat(arg, v), numberRangeNote(arg, false));
                if (ok) out.arg = v;
                break;
            }
            case ValueKind::Bool:
                need(arg.is_boolean());
                if (ok) out.arg = arg.get<bool>();
                break;
            case ValueKind::String:
                need(arg.is_string());
                if (ok) out.arg = arg.get<std::string>();
                break;
            case ValueKind::Object:
            case ValueKind::Component:
                // Ensures the argument is a string, which lets Event loading read it as a path
                // without another check.
                need(arg.is_string());
                break;
        }
        if (!ok) return false;
    }
    return true;
}

// Each entry is checked on its own: a malformed one is reported and skipped, and the rest still
// load. Target and argument paths are resolved later by callbacks, which hold references to this
// Event's bindings and to ctx, so both must outlive the resolving step.
void FieldTraits<Event>::load(Event& out, const nlohmann::json& j, LoadContext& ctx) {
    if (!j.is_array()) return mismatch(ctx, typeName(), j);
    for (std::size_t i = 0; i < j.size(); ++i) {
        const auto& b = j[i];
        if (!b.is_object() || !b.contains("target") || !b.contains("call") ||
            !b["call"].is_string()) {
            ctx.error(fmt::format(
                "call {}: expected {{\"target\": PATH, \"call\": \"Type.operation\"}}, found {}", i,
                describeJson(b)));
            continue;
        }
        // A misspelt key is reported, but the entry is still read, so its other mistakes show up
        // in the same load.
        for (auto it = b.begin(); it != b.end(); ++it)
            if (it.key() != "target" && it.key() != "call" && it.key() != "arg")
                ctx.error(fmt::format("call {}: unknown key \"{}\" (expected target, call, arg)", i,
                                      it.key()));
        const nlohmann::json arg = b.contains("arg") ? b["arg"] : nlohmann::json();
        Binding binding;
        if (!loadBindingCall(b["call"].get<std::string>(), arg, fmt::format("call {}", i), binding,
                             ctx))
            continue;
        out.addBinding(std::move(binding));
        // Skipped entries make the binding's position differ from i: if entry 0 is bad, entry 1
        // becomes binding 0. Callbacks use index to reach the binding and i to name the entry in
        // messages.
        const std::size_t index = out.bindings().size() - 1;
        // The vector of bindings is complete for this field before any
        // deferred reference resolves, so indexing it later is safe.
        auto& bindings = const_cast<std::vector<Binding>&>(out.bindings());
        const TypeInfo* type = bindings[index].type;
        // The callback goes through the vector by index because a pointer to the element would
        // dangle once a later entry made the vector grow.
        ctx.deferObject(b["target"].is_string() ? b["target"].get<std::string>() : std::string(),
                        [&bindings, index, type, &ctx, i](Object* o) {
                            bindings[index].target = o;
                            if (o && type && !o->getComponent(*type))
                                ctx.error(fmt::format("call {}: target {} has no {} component", i,
                                                      o->path(), type->name));
                        });
        // op is tested first because GameObject calls have none.
        if (bindings[index].op && (bindings[index].op->arg == ValueKind::Object ||
                                   bindings[index].op->arg == ValueKind::Component)) {
            const OpInfo* op = bindings[index].op;
            ctx.deferObject(arg.get<std::string>(), [&bindings, index, op, &ctx, i](Object* o) {
                if (!o) return;
                if (op->arg == ValueKind::Object) {
                    // A handle is stored, not the pointer, so the object is looked up again each
                    // time the call runs and may be destroyed in between.
                    bindings[index].arg = ObjectArg{o->handle()};
                    return;
                }
                for (auto& c : o->components()) {
                    const Component& component = *c;  // typeid of a plain reference: no call in it
                    // Compares the component's exact dynamic type with the parameter's type, and
                    // the first match is taken. If none matches, the argument stays unset and the
                    // error below is reported.
                    if (std::type_index(typeid(component)) == op->argComponent) {
                        bindings[index].arg = ComponentArg{c->handle()};
                        return;
                    }
                }
                ctx.error(fmt::format("call {}: argument {} has no {} component", i, o->path(),
                                      componentDisplayName(op->argComponent)));
            });
        }
    }
}

}  // namespace engine
