#include "engine/content/scene_loader.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/content_library.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace engine {

// Content sets the initial flags directly: the objects are not live yet, so
// there is nothing to notify and nothing to trace.
struct ContentAccess {
    static void setActiveSelf(Object& o, bool on) { o.activeSelf_ = on; }
    static void setEnabledFlag(Component& c, bool on) { c.enabled_ = on; }
};

namespace {

using json = nlohmann::json;

// How far content may grow. Shipped content stays far below each: the
// largest scene builds 452 objects, nests objects 6 deep and prefabs 2 deep.
constexpr int kMaxPrefabDepth = 16;           // prefab instances inside prefab instances
constexpr int kMaxObjectDepth = 100;          // objects inside objects, prefabs included
constexpr std::size_t kMaxObjects = 100'000;  // objects one load may build

// The keys content may write on an object; "$source" (the prefab file an
// expanded node came from) is the loader's own.
const char* const kObjectKeys[] = {"name",     "tag",      "active",     "position",
                                   "rotation", "scale",    "components", "children",
                                   "prefab",   "override", "defaults"};
constexpr const char* kSourceKey = "$source";
// The loader's own too: the ids of the prefab files whose root an expanded
// node is, for references written "^/..." in those files.
constexpr const char* kInstanceKey = "$instance";
// The loader's own as well: where content written over a prefab's objects
// (an instance's own keys, components and children, an override) stands in
// the file that wrote it, so that an error in it names that file and line
// and not the prefab's. A map from the key ("" for the object or component
// as a whole) to an origin, the file and a JSON pointer into it.
constexpr const char* kAtKey = "$at";
constexpr char kOriginMark = '\x1e';

std::string originOf(const std::string& file, const std::string& pointer) {
    return file + kOriginMark + pointer;
}
// The origin of `key` of a node or component: its own mark, or the key's
// place below where the whole was written (nothing when that is unknown).
std::string originIn(const json& node, const std::string& key, const std::string& whole) {
    if (node.is_object()) {
        auto at = node.find(kAtKey);
        if (at != node.end() && at->is_object()) {
            auto it = at->find(key);
            if (it != at->end() && it->is_string()) return it->get<std::string>();
        }
    }
    if (whole.empty() || key.empty()) return whole;
    return whole + "/" + jsonPointerToken(key);
}
// A reference "^/Child" names an object from the root of the prefab file it
// is written in, even inside an override of a nested instance (where "~/" is
// that nested instance's root). Expansion rewrites it as kOuterMark, the
// file's instance id, kOuterMark and the path as written.
constexpr char kOuterMark = '\x1f';

bool isOuterRef(const std::string& s) {
    return !s.empty() && s[0] == '^' && (s.size() == 1 || s[1] == '/');
}
bool holdsOuterRef(const json& j) {
    if (j.is_string()) return isOuterRef(j.get_ref<const std::string&>());
    if (j.is_object() || j.is_array())
        for (const auto& e : j)
            if (holdsOuterRef(e)) return true;
    return false;
}
void markOuterRefs(json& j, std::size_t id) {
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        if (isOuterRef(s)) j = fmt::format("{}{}{}{}", kOuterMark, id, kOuterMark, s);
    } else if (j.is_object() || j.is_array()) {
        for (auto& e : j) markOuterRefs(e, id);
    }
}
// The path as content wrote it, for messages.
std::string writtenPath(const std::string& path) {
    if (path.empty() || path[0] != kOuterMark) return path;
    const std::size_t end = path.find(kOuterMark, 1);
    return end == std::string::npos ? path : path.substr(end + 1);
}

bool isObjectKey(const std::string& k) {
    for (const char* key : kObjectKeys)
        if (k == key) return true;
    return false;
}

std::string nameOf(const json& node, const std::string& fallback) {
    if (node.is_object() && node.contains("name") && node["name"].is_string())
        return node["name"].get<std::string>();
    return fallback;
}

// Finds the object an override path names inside an expanded description
// and counts the steps taken (the object's depth below `node`).
json* findNode(json& node, std::string_view path, int& steps) {
    json* cur = &node;
    steps = 0;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) continue;
        if (!cur->contains("children") || !(*cur)["children"].is_array()) return nullptr;
        json& children = (*cur)["children"];
        json* next = nullptr;
        if (part.front() == '#') {
            std::size_t idx = 0;
            try {
                idx = std::stoul(std::string(part.substr(1)));
            } catch (...) {
                return nullptr;
            }
            if (idx < children.size()) next = &children[idx];
        } else {
            for (auto& ch : children)
                if (ch.is_object() && nameOf(ch, "") == part && !part.empty()) {
                    next = &ch;
                    break;
                }
        }
        if (!next || !next->is_object()) return nullptr;
        cur = next;
        ++steps;
    }
    return cur;
}

// Thrown once a limit is reached: the expansion stops at the first such
// error instead of repeating it for every copy of a runaway prefab.
struct ExpansionStopped {};

// What building a scene from its expansion did, step by step: the objects
// in the order they were made, each with what it was given and the field
// values its components read, in the order they read them. A later load of
// the same expansion repeats these steps instead of reading every key of the
// description again; the values are the expansion's own (kept alive with
// it), and every field is still loaded by its type, so references, assets
// and load checks are worked out afresh for the new world.
struct BuiltField {
    const FieldInfo* field;
    const std::string* name;
    const json* value;
    const std::string* mark;  // where the field was written, when marked
    // For a value taken from an enclosing object's "defaults": where they
    // were written, and that object's path.
    const std::string* defaultsOrigin;
    const std::string* filledFrom;
};
struct BuiltComponent {
    const TypeInfo* type;
    std::string typeName;
    std::string origin;  // where the component was written, when that is known
    std::optional<bool> enabled;
    std::vector<BuiltField> fields;
    bool checked;  // has required references or a load check
};
struct BuiltObject {
    std::string name, path, source;
    std::ptrdiff_t parent = -1, prefabRoot = -1;  // indices of earlier objects
    std::optional<std::string> tag;
    std::optional<bool> active;
    std::optional<glm::vec3> position, rotation, scale;
    std::vector<std::size_t> instances;  // the "^/" roots it is
    std::vector<BuiltComponent> components;
};
struct BuiltScene {
    std::shared_ptr<const std::vector<json>> expansion;  // what the pointers point into
    std::vector<BuiltObject> objects;
    std::deque<std::string> texts;  // the places and paths of the "defaults" used
};

std::atomic<bool> keepBuilt{true};

class Loader : public LoadContext {
public:
    Loader(World& world, std::string label) : world_(world), label_(std::move(label)) {}

    void error(std::string message) override {
        std::string where = label_;
        const std::string origin = currentOrigin();
        if (!origin.empty()) {
            const std::string file = origin.substr(0, origin.find(kOriginMark));
            where = located(origin);
            std::string notes;
            if (file != label_) notes = "in " + label_;
            if (!currentSource_.empty() && currentSource_ != label_ && currentSource_ != file)
                notes += (notes.empty() ? "" : ", ") + ("prefab " + currentSource_);
            if (!notes.empty()) where += " (" + notes + ")";
        } else if (!currentSource_.empty() && currentSource_ != label_) {
            where += " (from " + currentSource_ + ")";
        }
        if (!currentPath_.empty()) where += ": object " + currentPath_;
        if (!currentComponent_.empty()) where += ": " + currentComponent_;
        if (!currentField_.empty()) where += "." + currentField_;
        if (filledFrom_) where += " (filled from the \"defaults\" of " + *filledFrom_ + ")";
        errors_.push_back(where + ": " + message);
    }

    void deferObject(const std::string& path, std::function<void(Object*)> assign) override {
        deferred_.push_back(Deferred{self_, prefabRoot_, path, std::move(assign), currentSource_,
                                     currentPath_, currentComponent_, currentField_, currentComp_,
                                     currentOrigin(), filledFrom_ ? *filledFrom_ : std::string()});
    }

    std::shared_ptr<const void> asset(std::type_index type, const json& value) override {
        return world_.content().asset(type, value, *this);
    }

    Object& self() override { return *self_; }

    // One description of the whole tree with every prefab instance replaced
    // by the prefab's objects and the instance's changes. Each node is
    // copied once, into its place in the result. False (with the error
    // reported) when a limit stopped the expansion.
    // `pointer` is where the node stands in the scene file.
    bool expandRoot(const json& node, json& out, const std::string& pointer) {
        const std::string savedSource = currentSource_;
        currentPointer_ = pointer;
        buildSource_ = label_;
        try {
            out = expand(node, 1, nullptr);
            origin_.clear();
            return true;
        } catch (const ExpansionStopped&) {
            chain_.clear();
            currentSource_ = savedSource;
            currentPath_.clear();
            origin_.clear();
            return false;
        }
    }

private:
    // "file:line:col" of an origin, or the file alone when the place is not
    // found (the file changed since it was read, or it is no file at all).
    std::string located(const std::string& origin) {
        const std::size_t mark = origin.find(kOriginMark);
        const std::string file = origin.substr(0, mark);
        const std::string pointer = mark == std::string::npos ? "" : origin.substr(mark + 1);
        std::filesystem::path path = file;
        if (file != label_) {
            try {
                path = world_.content().resolve(file);
            } catch (const ContentError&) {
                return file;
            }
        }
        if (auto at = jsonPointerPosition(path, pointer))
            return fmt::format("{}:{}:{}", file, at->line, at->column);
        return file;
    }
    // The file the node being expanded was written in.
    const std::string& expandingFile() const {
        return currentSource_.empty() ? label_ : currentSource_;
    }
    std::string here(const std::string& below = {}) const {
        return originOf(expandingFile(), currentPointer_ + below);
    }
    json expandAt(const json& node, int depth, std::string pointer) {
        std::string saved = std::exchange(currentPointer_, std::move(pointer));
        json out = expand(node, depth, nullptr);
        currentPointer_ = std::move(saved);
        return out;
    }

    [[noreturn]] void stop(const std::string& message) {
        error(message);
        throw ExpansionStopped{};
    }

    // The scene and the prefab files being expanded: "scene.json -> a.json -> b.json".
    std::string chainText() const {
        std::string text = label_;
        for (const auto& file : chain_) text += " -> " + file;
        return text;
    }
    std::string chainNote() const {
        return chain_.empty() ? "" : " (prefabs: " + chainText() + ")";
    }

    // `depth` counts objects from the scene root (1 for a root object).
    // `name` is the object's name when an enclosing prefab instance sets it.
    json expand(const json& node, int depth, const std::string* name) {
        if (!node.is_object()) return node;  // build() reports it
        const std::string savedPath = currentPath_;
        std::string savedOrigin = std::exchange(origin_, here());
        currentPath_ += "/" + (name ? *name : nameOf(node, "Object"));
        if (depth > kMaxObjectDepth)
            stop(fmt::format("objects nested more than {} levels deep{}", kMaxObjectDepth,
                             chainNote()));
        json out = node.contains("prefab") ? expandInstance(node, depth) : expandPlain(node, depth);
        currentPath_ = savedPath;
        origin_ = std::move(savedOrigin);
        return out;
    }

    json expandPlain(const json& node, int depth) {
        if (++objects_ > kMaxObjects)
            stop(fmt::format("more than {} objects in one load{}", kMaxObjects, chainNote()));
        json out = json::object();
        for (auto it = node.begin(); it != node.end(); ++it) {
            if (it.key() == "children") continue;
            if (it.key() == kSourceKey || it.key() == kInstanceKey || it.key() == kAtKey) {
                unknownKey(it.key());
                continue;
            }
            if (it.key() == "override") {
                // Nothing here for it to change: left alone it would be
                // dropped without a word.
                const std::string saved = std::exchange(origin_, here("/override"));
                error(
                    "\"override\" changes the objects of a prefab instance, and this object "
                    "has no \"prefab\"");
                origin_ = saved;
                continue;
            }
            out[it.key()] = it.value();
        }
        if (node.contains("components")) refuseMarks(node["components"], "/components");
        // Written in another file than the one its object is built from
        // (a child an instance or override adds): say where.
        if (expandingFile() != buildSource_) out[kAtKey][""] = here();
        // Values from "defaults" land on components far below: an error in
        // one names the line of the entry, wherever it was written.
        if (node.contains("defaults")) out[kAtKey]["defaults"] = here("/defaults");
        if (node.contains("children")) {
            const json& children = node["children"];
            if (!children.is_array()) {
                out["children"] = children;  // build() reports it
            } else {
                json list = json::array();
                for (std::size_t i = 0; i < children.size(); ++i)
                    list.push_back(expandAt(children[i], depth + 1,
                                            fmt::format("{}/children/{}", currentPointer_, i)));
                out["children"] = std::move(list);
            }
        }
        return out;
    }

    // Components content writes may not hold the loader's own key.
    void refuseMarks(const json& components, const std::string& below) {
        if (!components.is_array()) return;
        for (std::size_t i = 0; i < components.size(); ++i)
            if (components[i].is_object() && components[i].contains(kAtKey)) {
                const std::string saved =
                    std::exchange(origin_, here(fmt::format("{}/{}/{}", below, i, kAtKey)));
                error(fmt::format("unknown field \"{}\"", kAtKey));
                origin_ = saved;
            }
    }

    void unknownKey(const std::string& key) {
        error(fmt::format(
            "unknown key \"{}\" (expected one of name, tag, active, position, rotation, scale, "
            "components, children, prefab, override, defaults)",
            key));
    }

    json expandInstance(const json& node, int depth) {
        for (auto it = node.begin(); it != node.end(); ++it)
            if (!isObjectKey(it.key()))
                error(fmt::format("unknown key \"{}\" on a prefab instance", it.key()));
        const json& ref = node["prefab"];
        if (!ref.is_string()) {
            error("\"prefab\" must be a content file path, found " + describeJson(ref));
            return json::object();
        }
        const std::string file = ref.get<std::string>();
        const json* doc = nullptr;
        try {
            auto shared = world_.content().shared(file);
            doc = shared.get();
            prefabs_.emplace_back(file, std::move(shared));
        } catch (const ContentError& e) {
            error(fmt::format("\"prefab\": {}", e.what()));
            return json::object();
        }
        const json& root = doc->is_object() && doc->contains("root") ? (*doc)["root"] : *doc;
        if (!root.is_object()) {
            error(fmt::format("\"prefab\": {} must hold an object description, found {}", file,
                              describeJson(root)));
            return json::object();
        }
        // The instance is named after the prefab's root unless it names itself.
        const std::string name = node.contains("name") && node["name"].is_string()
                                     ? node["name"].get<std::string>()
                                     : nameOf(root, "Object");
        currentPath_.erase(currentPath_.rfind('/'));
        const std::string parentPath = currentPath_;
        currentPath_ += "/" + name;
        if (std::find(chain_.begin(), chain_.end(), file) != chain_.end())
            stop(fmt::format("prefab {} includes itself ({} -> {})", file, chainText(), file));
        if (static_cast<int>(chain_.size()) >= kMaxPrefabDepth)
            stop(fmt::format("prefabs nested more than {} deep ({} -> {})", kMaxPrefabDepth,
                             chainText(), file));
        // The prefab's own objects: errors in them name the prefab file.
        const std::string savedSource = currentSource_, savedPath = currentPath_;
        const std::string instanceFile = expandingFile(), instancePointer = currentPointer_;
        const std::string savedBuildSource = std::exchange(buildSource_, file);
        currentSource_ = file;
        currentPath_ = parentPath;
        currentPointer_ = doc->is_object() && doc->contains("root") ? "/root" : "";
        chain_.push_back(file);
        // References from this file's own root ("^/...") are tied to this
        // instance before its objects are expanded; most files have none.
        std::optional<std::size_t> instance;
        json out;
        if (holdsOuterRef(root)) {
            instance = nextInstance_++;
            json marked = root;
            markOuterRefs(marked, *instance);
            out = expand(marked, depth, &name);
        } else {
            out = expand(root, depth, &name);
        }
        chain_.pop_back();
        currentSource_ = savedSource;
        currentPath_ = savedPath;
        currentPointer_ = instancePointer;
        const auto written = [&](const std::string& below) {
            return originOf(instanceFile, instancePointer + below);
        };
        out[kSourceKey] = file;
        if (instance) {
            json& ids = out[kInstanceKey];
            if (!ids.is_array()) ids = json::array();
            ids.push_back(*instance);
        }

        // The instance's own keys replace the prefab's root values.
        for (auto key : {"name", "tag", "active", "position", "rotation", "scale", "defaults"})
            if (node.contains(key)) {
                out[key] = node[key];
                out[kAtKey][key] = written(std::string("/") + key);
            }
        if (node.contains("components")) {
            const json& extra = node["components"];
            refuseMarks(extra, "/components");
            if (!extra.is_array())
                error("\"components\" must be an array, found " + describeJson(extra));
            else if (json* list = arrayIn(out, "components", "the prefab's \"components\""))
                for (std::size_t i = 0; i < extra.size(); ++i) {
                    list->push_back(extra[i]);
                    if (extra[i].is_object())
                        list->back()[kAtKey][""] = written(fmt::format("/components/{}", i));
                }
        }
        if (node.contains("children")) {
            const json& extra = node["children"];
            if (!extra.is_array())
                error("\"children\" must be an array, found " + describeJson(extra));
            else if (json* list = arrayIn(out, "children", "the prefab's \"children\""))
                for (std::size_t i = 0; i < extra.size(); ++i)
                    list->push_back(expandAt(extra[i], depth + 1,
                                             fmt::format("{}/children/{}", instancePointer, i)));
        }
        if (node.contains("override"))
            applyOverrides(out, node["override"], depth, instancePointer + "/override");
        buildSource_ = savedBuildSource;
        return out;
    }

    // The array under `key` of an expanded object, created when missing;
    // null (with an error) when something else stands there.
    json* arrayIn(json& object, const char* key, const std::string& what) {
        json& slot = object[key];
        if (slot.is_null()) slot = json::array();
        if (slot.is_array()) return &slot;
        error(fmt::format("{} must be an array, found {}", what, describeJson(slot)));
        return nullptr;
    }

    // `pointer` is where the override stands in the file being expanded.
    void applyOverrides(json& root, const json& overrides, int depth, const std::string& pointer) {
        const std::string savedOrigin = std::exchange(origin_, originOf(expandingFile(), pointer));
        if (!overrides.is_object()) {
            error("\"override\" must map child paths to changes, found " + describeJson(overrides));
            origin_ = savedOrigin;
            return;
        }
        for (auto it = overrides.begin(); it != overrides.end(); ++it) {
            const std::string at = pointer + "/" + jsonPointerToken(it.key());
            origin_ = originOf(expandingFile(), at);
            int steps = 0;
            json* target = findNode(root, it.key(), steps);
            if (!target) {
                error(fmt::format("override \"{}\": no such child in the prefab", it.key()));
                continue;
            }
            const json& patch = it.value();
            if (!patch.is_object()) {
                error(fmt::format("override \"{}\": expected an object of changes, found {}",
                                  it.key(), describeJson(patch)));
                continue;
            }
            for (auto p = patch.begin(); p != patch.end(); ++p) {
                if (p.key() == "components") {
                    mergeComponents(*target, p.value(), it.key(), at + "/components");
                } else if (p.key() == "children") {
                    if (!p.value().is_array()) {
                        error(
                            fmt::format("override \"{}\": \"children\" must be an array, found {}",
                                        it.key(), describeJson(p.value())));
                    } else if (json* list =
                                   arrayIn(*target, "children",
                                           fmt::format("override \"{}\": the child's \"children\"",
                                                       it.key()))) {
                        for (std::size_t i = 0; i < p.value().size(); ++i)
                            list->push_back(expandAt(p.value()[i], depth + steps + 1,
                                                     fmt::format("{}/children/{}", at, i)));
                    }
                } else if (p.key() == "prefab" || p.key() == "override") {
                    error(fmt::format("override \"{}\": \"{}\" cannot be changed by an override",
                                      it.key(), p.key()));
                } else if (isObjectKey(p.key())) {
                    (*target)[p.key()] = p.value();
                    (*target)[kAtKey][p.key()] = originOf(expandingFile(), at + "/" + p.key());
                } else {
                    error(fmt::format("override \"{}\": unknown key \"{}\"", it.key(), p.key()));
                }
            }
        }
        origin_ = savedOrigin;
    }

    // {"Type": {fields}}: changes fields of the first component of that type,
    // or adds the component when the prefab has none.
    void mergeComponents(json& target, const json& patch, const std::string& where,
                         const std::string& pointer) {
        if (!patch.is_object()) {
            error(fmt::format(
                "override \"{}\": \"components\" must map type names to fields, found {}", where,
                describeJson(patch)));
            return;
        }
        json* list = arrayIn(target, "components",
                             fmt::format("override \"{}\": the child's \"components\"", where));
        if (!list) return;
        for (auto it = patch.begin(); it != patch.end(); ++it) {
            const std::string at = pointer + "/" + jsonPointerToken(it.key());
            if (!it.value().is_object()) {
                error(fmt::format(
                    "override \"{}\": components.{}: expected an object of field values, found {}",
                    where, it.key(), describeJson(it.value())));
                continue;
            }
            json* found = nullptr;
            for (auto& c : *list)
                if (c.is_object() && c.contains("type") && c["type"] == it.key()) {
                    found = &c;
                    break;
                }
            if (it.value().contains(kAtKey)) {
                const std::string saved = std::exchange(
                    origin_, originOf(expandingFile(), at + "/" + jsonPointerToken(kAtKey)));
                error(fmt::format("unknown field \"{}\"", kAtKey));
                origin_ = saved;
                continue;
            }
            if (!found) {
                json c = it.value();
                c["type"] = it.key();
                c[kAtKey][""] = originOf(expandingFile(), at);
                list->push_back(std::move(c));
                continue;
            }
            for (auto f = it.value().begin(); f != it.value().end(); ++f) {
                (*found)[f.key()] = f.value();
                (*found)[kAtKey][f.key()] =
                    originOf(expandingFile(), at + "/" + jsonPointerToken(f.key()));
            }
        }
    }

public:
    Object* build(const json& node, Object* parent, Object* prefabRoot) {
        if (!node.is_object()) {
            error("expected an object description, found " + describeJson(node));
            return nullptr;
        }
        const auto nameAt = node.find("name");
        const bool named = nameAt != node.end() && nameAt->is_string();
        Object* o = world_.createObject(
            named ? nameAt->get_ref<const std::string&>() : std::string("Object"), parent);
        created_.push_back(o);
        const std::ptrdiff_t savedRecorded = recorded_;
        recorded_ = record(*o, parent);
        // Each level's fresh world builds every object again, so what this
        // keeps for messages is extended and cut back rather than copied:
        // the path grows by the object's name below its parent's, and the
        // source changes only at a prefab's root.
        const std::size_t parentPathSize = currentPath_.size();
        Object* const savedPathOwner = pathOwner_;
        std::string savedPath;
        const bool below = parent && parent == pathOwner_;
        if (below) {
            currentPath_ += '/';
            currentPath_ += o->name();
        } else {
            savedPath = std::exchange(currentPath_, o->path());
        }
        pathOwner_ = o;
        if (recorded_ >= 0) recording_->objects[recorded_].path = currentPath_;
        std::optional<std::string> savedSource;
        const std::string nodeOrigin = originIn(node, "", "");
        const std::string savedOrigin = std::exchange(origin_, nodeOrigin);
        const auto keyOrigin = [&](const char* key) { return originIn(node, key, nodeOrigin); };
        if (auto source = node.find(kSourceKey); source != node.end() && source->is_string()) {
            savedSource = std::exchange(currentSource_, source->get<std::string>());
            prefabRoot = o;
        }
        if (auto ids = node.find(kInstanceKey); ids != node.end() && ids->is_array())
            for (const auto& id : *ids) {
                instanceRoots_[id.get<std::size_t>()] = o;
                if (recorded_ >= 0)
                    recording_->objects[recorded_].instances.push_back(id.get<std::size_t>());
            }
        if (recorded_ >= 0) {
            BuiltObject& b = recording_->objects[recorded_];
            b.source = currentSource_;
            b.prefabRoot = prefabRoot ? recordedIndex(prefabRoot) : -1;
        }
        for (auto it = node.begin(); it != node.end(); ++it)
            if (!isObjectKey(it.key()) && it.key() != kSourceKey && it.key() != kInstanceKey &&
                it.key() != kAtKey)
                unknownKey(it.key());
        if (nameAt != node.end() && !named) {
            origin_ = keyOrigin("name");
            error("\"name\" must be a string");
        }
        if (auto tag = node.find("tag"); tag != node.end()) {
            origin_ = keyOrigin("tag");
            if (tag->is_string()) {
                o->setTag(tag->get<std::string>());
                if (recorded_ >= 0) recording_->objects[recorded_].tag = tag->get<std::string>();
            } else
                error("\"tag\" must be a string");
        }
        if (auto active = node.find("active"); active != node.end()) {
            origin_ = keyOrigin("active");
            if (active->is_boolean()) {
                ContentAccess::setActiveSelf(*o, active->get<bool>());
                if (recorded_ >= 0) recording_->objects[recorded_].active = active->get<bool>();
            } else
                error("\"active\" must be true or false");
        }
        Transform& t = o->transform();
        BuiltObject* built = recorded_ >= 0 ? &recording_->objects[recorded_] : nullptr;
        readVec(node, "position", keyOrigin, [&](glm::vec3 v) {
            t.setLocalPosition(v);
            if (built) built->position = v;
        });
        readVec(node, "rotation", keyOrigin, [&](glm::vec3 v) {
            t.setLocalEulerAngles(v);
            if (built) built->rotation = v;
        });
        readVec(node, "scale", keyOrigin, [&](glm::vec3 v) {
            t.setLocalScale(v);
            if (built) built->scale = v;
        });
        origin_ = nodeOrigin;

        Object* savedSelf = self_;
        Object* savedRoot = prefabRoot_;
        self_ = o;
        prefabRoot_ = prefabRoot;
        const std::size_t savedDefaults = defaults_.size();
        if (auto defaults = node.find("defaults"); defaults != node.end()) {
            origin_ = keyOrigin("defaults");
            if (defaults->is_object()) {
                Defaults& d = defaults_.emplace_back(
                    Defaults{&*defaults, origin_, o->path(), nullptr, nullptr});
                d.keptOrigin = keepText(d.origin);
                d.keptOwner = keepText(d.owner);
            } else {
                error("\"defaults\" must be an object of field names and values");
            }
            origin_ = nodeOrigin;
        }
        if (auto components = node.find("components"); components != node.end()) {
            if (!components->is_array())
                error("\"components\" must be an array");
            else
                for (std::size_t i = 0; i < components->size(); ++i)
                    buildComponent(*o, (*components)[i],
                                   originIn((*components)[i], "",
                                            nodeOrigin.empty()
                                                ? nodeOrigin
                                                : fmt::format("{}/components/{}", nodeOrigin, i)));
        }
        if (auto children = node.find("children"); children != node.end()) {
            if (!children->is_array())
                error("\"children\" must be an array");
            else
                for (auto& c : *children) build(c, o, prefabRoot);
        }
        defaults_.resize(savedDefaults);
        self_ = savedSelf;
        prefabRoot_ = savedRoot;
        if (below)
            currentPath_.resize(parentPathSize);
        else
            currentPath_ = std::move(savedPath);
        pathOwner_ = savedPathOwner;
        recorded_ = savedRecorded;
        if (savedSource) currentSource_ = std::move(*savedSource);
        origin_ = savedOrigin;
        return o;
    }

    // Reads one of an object's vectors, if the node has it.
    template <class OriginOf, class Set>
    void readVec(const json& node, const char* key, const OriginOf& originOf, const Set& set) {
        const auto at = node.find(key);
        if (at == node.end()) return;
        const json& v = *at;
        glm::vec3 out{};
        if (!v.is_array() || v.size() != 3 || !jsonToFloat(v[0], out.x) ||
            !jsonToFloat(v[1], out.y) || !jsonToFloat(v[2], out.z)) {
            origin_ = originOf(key);
            std::string note;
            if (v.is_array())
                for (const auto& e : v) note = note.empty() ? numberRangeNote(e, false) : note;
            error(fmt::format("\"{}\" must be an array of 3 numbers, found {}{}", key,
                              describeJson(v), note));
            return;
        }
        set(out);
    }

    // `origin` is where the component was written, when that is not the
    // file its object is built from.
    void buildComponent(Object& o, const json& c, const std::string& origin) {
        const std::string savedOrigin = std::exchange(origin_, origin);
        struct Restore {
            std::string& slot;
            const std::string& value;
            ~Restore() { slot = value; }
        } restore{origin_, savedOrigin};
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
            error("each component must be an object with a \"type\" name, found " +
                  describeJson(c));
            return;
        }
        const std::string typeName = c["type"].get<std::string>();
        const TypeInfo* type = Registry::get().find(typeName);
        if (!type) {
            error(fmt::format("unknown component type \"{}\"", typeName));
            return;
        }
        if (!type->create) {
            error(fmt::format("component type \"{}\" cannot be placed in content", typeName));
            return;
        }
        Component* comp = o.addComponent(*type);
        currentComponent_ = typeName;
        currentComp_ = comp;
        BuiltComponent* built = nullptr;
        if (recorded_ >= 0) {
            built = &recording_->objects[recorded_].components.emplace_back();
            built->type = type;
            built->typeName = typeName;
            built->origin = origin;
        }
        // Where each field was written: its own mark, else its place below
        // the component's origin, which is spelled out only when an error or
        // a reference needs it.
        const auto marks = c.find(kAtKey);
        const json* marked = marks != c.end() && marks->is_object() ? &*marks : nullptr;
        for (auto it = c.begin(); it != c.end(); ++it) {
            const std::string& k = it.key();
            if (k == "type" || k == kAtKey) continue;
            const auto mark = marked ? marked->find(k) : json::const_iterator{};
            const std::string* markText = nullptr;
            if (marked && mark != marked->end() && mark->is_string()) {
                markText = &mark->get_ref<const std::string&>();
                origin_ = *markText;
                originBelow_ = {};
            } else {
                origin_.clear();
                originBelow_ = origin.empty() ? OriginBelow{} : OriginBelow{&origin, &k};
            }
            if (k == "enabled") {
                if (it.value().is_boolean()) {
                    ContentAccess::setEnabledFlag(*comp, it.value().get<bool>());
                    if (built) built->enabled = it.value().get<bool>();
                } else
                    error("\"enabled\" must be true or false");
                continue;
            }
            const FieldInfo* field = type->findField(k);
            if (!field) {
                // Only what content may write: naming state here would
                // suggest a field the next load refuses.
                std::vector<std::string> names;
                for (auto& f : type->fields)
                    if (f.kind != FieldKind::State) names.push_back(f.name);
                error(fmt::format("unknown field \"{}\" ({} has: {})", k, typeName,
                                  names.empty() ? std::string("no fields content may set")
                                                : fmt::format("{}", fmt::join(names, ", "))));
                continue;
            }
            currentField_ = k;
            if (field->kind == FieldKind::State)
                error(
                    fmt::format("\"{}\" is state that {} keeps for itself; content may not set it",
                                k, typeName));
            else
                field->load(*comp, it.value(), *this);
            if (built)
                built->fields.push_back(
                    BuiltField{field, &k, &it.value(), markText, nullptr, nullptr});
            currentField_.clear();
        }
        // Not where the component was written: errors name the object.
        origin_.clear();
        originBelow_ = {};
        applyDefaults(*comp, c, *type, built);
        currentComponent_.clear();
        currentComp_ = nullptr;
        const bool hasRequired =
            std::any_of(type->fields.begin(), type->fields.end(),
                        [](const FieldInfo& f) { return f.kind == FieldKind::Required; });
        if (built) built->checked = hasRequired || type->check;
        if (hasRequired || type->check)
            required_.push_back(Required{comp, currentSource_, currentPath_, typeName, origin});
    }

    // The values of the enclosing objects' "defaults" (the innermost first)
    // for the fields of this component that its own description leaves out;
    // a name the type has no field (or only state) of is passed over.
    // An error in such a value names the line of the entry and the object
    // whose "defaults" hold it, after the component it was applied to.
    void applyDefaults(Component& comp, const json& c, const TypeInfo& type,
                       BuiltComponent* built) {
        if (defaults_.empty()) return;
        std::vector<const std::string*> applied;
        for (auto d = defaults_.rbegin(); d != defaults_.rend(); ++d) {
            for (const DefaultEntry& entry : defaultsFor(*d->values, type)) {
                const std::string* k = entry.key;
                const FieldInfo* field = entry.field;
                const json* value = entry.value;
                if (c.contains(*k) || std::any_of(applied.begin(), applied.end(),
                                                  [&](const std::string* a) { return *a == *k; }))
                    continue;
                applied.push_back(k);
                currentField_ = *k;
                originBelow_ = d->origin.empty() ? OriginBelow{} : OriginBelow{&d->origin, k};
                filledFrom_ = &d->owner;
                field->load(comp, *value, *this);
                if (built)
                    built->fields.push_back(
                        BuiltField{field, k, value, nullptr, d->keptOrigin, d->keptOwner});
                currentField_.clear();
            }
        }
        originBelow_ = {};
        filledFrom_ = nullptr;
    }

    // The entries of one "defaults" object that a type has settable fields
    // of, in the object's order; the same few types meet the same defaults
    // hundreds of times in a large scene, so each pair is looked up once.
    struct DefaultEntry {
        const std::string* key;
        const FieldInfo* field;
        const json* value;
    };
    const std::vector<DefaultEntry>& defaultsFor(const json& defaults, const TypeInfo& type) {
        auto [it, fresh] = defaultEntries_.try_emplace({&defaults, &type});
        if (fresh)
            for (auto d = defaults.begin(); d != defaults.end(); ++d) {
                const FieldInfo* field = type.findField(d.key());
                if (field && field->kind != FieldKind::State)
                    it->second.push_back(DefaultEntry{&d.key(), field, &d.value()});
            }
        return it->second;
    }

    // Once every reference is resolved: each required reference names an
    // object (one that dangled has been reported already), and each type's
    // own load check passes.
    void checkRequired() {
        for (const Required& r : required_) {
            currentSource_ = r.source;
            currentPath_ = r.objectPath;
            currentComponent_ = r.component;
            origin_ = r.origin;
            for (const FieldInfo& f : r.target->type().fields) {
                if (f.kind != FieldKind::Required || f.target(*r.target)) continue;
                if (dangled_.count({r.target, f.name})) continue;
                currentField_ = f.name;
                error(fmt::format("\"{}\" must name an object ({}); it is empty", f.name,
                                  f.typeName));
            }
            if (!r.target->type().check) continue;
            for (LoadProblem& problem : r.target->type().check(*r.target)) {
                currentField_ = std::move(problem.field);
                error(std::move(problem.message));
            }
        }
        currentPath_.clear();
        currentComponent_.clear();
        currentField_.clear();
        origin_.clear();
    }

    Object* resolvePath(const std::string& path, Object* from, Object* prefabRoot, Scene& scene) {
        if (path.empty()) return nullptr;
        if (path.front() == '/') {
            std::string_view p(path);
            p.remove_prefix(1);
            std::size_t slash = p.find('/');
            std::string_view first = p.substr(0, slash);
            std::string_view rest =
                slash == std::string_view::npos ? std::string_view{} : p.substr(slash + 1);
            for (Object* root : scene.roots)
                if (root->name() == first) {
                    if (rest.empty()) return root;
                    if (Object* o = root->find(rest)) return o;
                }
            return world_.findPath(path);  // objects kept alive from an earlier scene
        }
        if (path.front() == kOuterMark) {
            const std::size_t end = path.find(kOuterMark, 1);
            const auto root = instanceRoots_.find(std::stoul(path.substr(1, end - 1)));
            if (root == instanceRoots_.end()) return nullptr;
            std::string_view rest(path);
            rest.remove_prefix(end + 2);               // the mark and "^"
            if (!rest.empty()) rest.remove_prefix(1);  // "/"
            return rest.empty() ? root->second : root->second->find(rest);
        }
        if (isOuterRef(path)) return nullptr;  // "^/..." outside any prefab: reported by the caller
        if (path.front() == '~') {
            Object* base = prefabRoot ? prefabRoot : from;
            std::string_view rest(path);
            rest.remove_prefix(1);
            return base ? base->find(rest) : nullptr;
        }
        return from ? from->find(path) : nullptr;
    }

    void resolveAll(Scene* scene) {
        for (auto& d : deferred_) {
            currentSource_ = d.source;
            currentPath_ = d.objectPath;
            currentComponent_ = d.component;
            currentField_ = d.field;
            origin_ = d.origin;
            filledFrom_ = d.filledFrom.empty() ? nullptr : &d.filledFrom;
            if (d.path.empty()) {
                d.assign(nullptr);
                continue;
            }
            Object* target =
                scene ? resolvePath(d.path, d.from, d.prefabRoot, *scene)
                      : (d.path.front() == '/' ? world_.findPath(d.path)
                                               : resolvePath(d.path, d.from, d.prefabRoot, dummy_));
            if (!target && isOuterRef(d.path)) {
                error(fmt::format(
                    "reference \"{}\": \"^\" names the root of the prefab file it is written in, "
                    "and this is written in no prefab",
                    d.path));
                if (d.comp) dangled_.insert({d.comp, d.field});
                continue;
            }
            if (!target) {
                error(
                    fmt::format("dangling reference \"{}\": no such object", writtenPath(d.path)));
                if (d.comp) dangled_.insert({d.comp, d.field});
                continue;
            }
            d.assign(target);
        }
        filledFrom_ = nullptr;
        currentPath_.clear();
        currentComponent_.clear();
        currentField_.clear();
        origin_.clear();
    }

    // Notes each step of the build that follows in `into`.
    void recordInto(BuiltScene& into) { recording_ = &into; }

    // Repeats a recorded build: the same objects, given the same values, and
    // the same fields loaded in the same order with the same names and
    // places for their messages, as build() did for each root in turn.
    void replay(const BuiltScene& built) {
        std::vector<Object*> objects;
        objects.reserve(built.objects.size());
        const auto at = [&](std::ptrdiff_t i) {
            return i < 0 ? nullptr : objects[static_cast<std::size_t>(i)];
        };
        const std::string savedSource = currentSource_, savedPath = currentPath_;
        for (const BuiltObject& b : built.objects) {
            Object* o = world_.createObject(b.name, at(b.parent));
            objects.push_back(o);
            created_.push_back(o);
            if (b.tag) o->setTag(*b.tag);
            if (b.active) ContentAccess::setActiveSelf(*o, *b.active);
            Transform& t = o->transform();
            if (b.position) t.setLocalPosition(*b.position);
            if (b.rotation) t.setLocalEulerAngles(*b.rotation);
            if (b.scale) t.setLocalScale(*b.scale);
            for (std::size_t id : b.instances) instanceRoots_[id] = o;
            currentPath_ = b.path;
            currentSource_ = b.source;
            self_ = o;
            prefabRoot_ = at(b.prefabRoot);
            for (const BuiltComponent& c : b.components) {
                Component* comp = o->addComponent(*c.type);
                currentComponent_ = c.typeName;
                currentComp_ = comp;
                if (c.enabled) ContentAccess::setEnabledFlag(*comp, *c.enabled);
                for (const BuiltField& f : c.fields) {
                    const std::string* below = f.filledFrom ? f.defaultsOrigin : &c.origin;
                    if (f.mark) {
                        origin_ = *f.mark;
                        originBelow_ = {};
                    } else {
                        origin_.clear();
                        originBelow_ = below->empty() ? OriginBelow{} : OriginBelow{below, f.name};
                    }
                    filledFrom_ = f.filledFrom;
                    currentField_ = *f.name;
                    f.field->load(*comp, *f.value, *this);
                    currentField_.clear();
                }
                filledFrom_ = nullptr;
                origin_.clear();
                originBelow_ = {};
                currentComponent_.clear();
                currentComp_ = nullptr;
                if (c.checked)
                    required_.push_back(
                        Required{comp, currentSource_, currentPath_, c.typeName, c.origin});
            }
        }
        self_ = nullptr;
        prefabRoot_ = nullptr;
        currentSource_ = savedSource;
        currentPath_ = savedPath;
    }

    std::vector<std::string> takeErrors() { return std::move(errors_); }
    bool hasErrors() const { return !errors_.empty(); }
    // The prefab documents the expansion read, in the order it read them.
    const std::vector<std::pair<std::string, std::shared_ptr<const json>>>& prefabs() const {
        return prefabs_;
    }
    const std::vector<Object*>& created() const { return created_; }
    void setSource(std::string s) { currentSource_ = std::move(s); }

private:
    struct Deferred {
        Object* from;
        Object* prefabRoot;
        std::string path;
        std::function<void(Object*)> assign;
        std::string source, objectPath, component, field;
        Component* comp;
        std::string origin;
        std::string filledFrom;  // the holder of the "defaults" it came from
    };
    struct Required {
        Component* target;
        std::string source, objectPath, component, origin;
    };
    std::vector<Required> required_;
    struct Defaults {
        const json* values;
        std::string origin;  // where "defaults" was written
        std::string owner;   // the path of the object that holds them
        // The same two, kept with the build being noted (null when none is).
        const std::string* keptOrigin;
        const std::string* keptOwner;
    };
    std::vector<Defaults> defaults_;  // of the objects being built, outermost first
    // The holder of the "defaults" that gave the value being loaded, for
    // errors; null while a component's own value is.
    const std::string* filledFrom_ = nullptr;
    std::map<std::pair<const json*, const TypeInfo*>, std::vector<DefaultEntry>> defaultEntries_;
    std::set<std::pair<Component*, std::string>> dangled_;
    std::map<std::size_t, Object*> instanceRoots_;  // "^/" roots by instance id
    std::size_t nextInstance_ = 0;
    Component* currentComp_ = nullptr;
    World& world_;
    std::string label_;
    std::vector<std::string> errors_;
    std::vector<Deferred> deferred_;
    std::vector<Object*> created_;
    std::vector<std::string> chain_;  // the prefab files being expanded, outermost first
    std::vector<std::pair<std::string, std::shared_ptr<const json>>> prefabs_;
    std::size_t objects_ = 0;
    Object* self_ = nullptr;
    Object* prefabRoot_ = nullptr;
    Object* pathOwner_ = nullptr;      // the object whose path currentPath_ is
    BuiltScene* recording_ = nullptr;  // where build() notes its steps, if anywhere
    std::ptrdiff_t recorded_ = -1;     // the object being noted, its index there
    std::map<const Object*, std::ptrdiff_t> recordedAt_;
    // Starts the note of an object build() has just made.
    std::ptrdiff_t record(const Object& o, const Object* parent) {
        if (!recording_) return -1;
        const auto index = static_cast<std::ptrdiff_t>(recording_->objects.size());
        BuiltObject& b = recording_->objects.emplace_back();
        b.name = o.name();
        b.parent = parent ? recordedIndex(parent) : -1;
        recordedAt_[&o] = index;
        return index;
    }
    const std::string* keepText(const std::string& text) {
        return recording_ ? &recording_->texts.emplace_back(text) : nullptr;
    }
    std::ptrdiff_t recordedIndex(const Object* o) const {
        auto it = recordedAt_.find(o);
        return it == recordedAt_.end() ? -1 : it->second;
    }
    std::string currentSource_, currentPath_, currentComponent_, currentField_;
    // Where what is being read was written, when that is known and matters
    // (see kAtKey); errors then name that file, line and column.
    std::string origin_;
    // A field's place below its component's origin, when origin_ is empty
    // and the field has no mark of its own (see buildComponent).
    struct OriginBelow {
        const std::string* whole = nullptr;
        const std::string* key = nullptr;
    };
    OriginBelow originBelow_;
    // origin_, or the field's place below its component's origin.
    std::string currentOrigin() const {
        if (!originBelow_.whole) return origin_;
        return *originBelow_.whole + "/" + jsonPointerToken(*originBelow_.key);
    }
    std::string currentPointer_;  // the expanded node's JSON pointer in its file
    std::string buildSource_;     // the file the expanded node's object is built from
    Scene dummy_;
};

// A scene's expansion depends only on its own document and the prefab
// documents it read: while the parse cache hands out the same documents
// (their files' text unchanged), the expansion is the same, and each level's
// fresh world builds from it without expanding again. Only expansions that
// found nothing wrong are kept, so errors are reported afresh each time.
struct Expansion {
    std::filesystem::path root;  // the content folder prefab paths are under
    std::shared_ptr<const json> scene;
    std::vector<std::pair<std::string, std::shared_ptr<const json>>> prefabs;
    std::shared_ptr<const std::vector<json>> objects;
    // How the objects were built from it once that went without an error.
    std::shared_ptr<const BuiltScene> built;
};

std::mutex expansionsMutex;
std::map<std::string, Expansion> expansions;  // by scene file

std::optional<Expansion> knownExpansion(World& world, const std::string& file,
                                        const std::shared_ptr<const json>& scene) {
    Expansion known;
    {
        std::lock_guard<std::mutex> lock(expansionsMutex);
        auto it = expansions.find(file);
        if (it == expansions.end()) return std::nullopt;
        known = it->second;
    }
    if (known.scene != scene || known.root != world.content().root()) return std::nullopt;
    for (const auto& [path, doc] : known.prefabs) {
        try {
            if (world.content().shared(path) != doc) return std::nullopt;
        } catch (const ContentError&) {
            return std::nullopt;
        }
    }
    return known;
}

}  // namespace

std::vector<std::string> instantiateScene(World& world, Scene& scene,
                                          const std::filesystem::path& file) {
    Loader loader(world, file.string());
    std::shared_ptr<const json> parsed;
    try {
        parsed = loadJsonFile(file);
    } catch (const ContentError& e) {
        return {e.what()};
    }
    const json& doc = *parsed;
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
        return {file.string() + ": expected an object with an \"objects\" array"};
    }
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "objects" && it.key() != "scene")
            loader.error(fmt::format("unknown key \"{}\" (expected objects)", it.key()));
    // Everything is expanded before anything is built, so that content
    // beyond a limit builds nothing at all.
    std::shared_ptr<const std::vector<json>> expanded;
    std::shared_ptr<const BuiltScene> built;
    if (!loader.hasErrors())
        if (auto known = knownExpansion(world, file.string(), parsed)) {
            expanded = known->objects;
            if (keepBuilt) built = known->built;
        }
    if (!expanded) {
        auto fresh = std::make_shared<std::vector<json>>();
        const json& objects = doc["objects"];
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if (!loader.expandRoot(objects[i], fresh->emplace_back(),
                                   fmt::format("/objects/{}", i)))
                return loader.takeErrors();
        }
        expanded = fresh;
        if (!loader.hasErrors()) {
            // A prefab placed many times is checked once when the expansion
            // is looked up again.
            std::vector<std::pair<std::string, std::shared_ptr<const json>>> read;
            for (const auto& entry : loader.prefabs())
                if (std::find(read.begin(), read.end(), entry) == read.end()) read.push_back(entry);
            std::lock_guard<std::mutex> lock(expansionsMutex);
            expansions[file.string()] =
                Expansion{world.content().root(), parsed, std::move(read), expanded, nullptr};
        }
    }
    std::shared_ptr<BuiltScene> recording;
    if (built) {
        loader.replay(*built);
    } else {
        if (keepBuilt && !loader.hasErrors()) {
            recording = std::make_shared<BuiltScene>();
            recording->expansion = expanded;
            loader.recordInto(*recording);
        }
        for (const auto& node : *expanded) loader.build(node, nullptr, nullptr);
    }
    loader.resolveAll(&scene);
    loader.checkRequired();
    auto errors = loader.takeErrors();
    if (recording && errors.empty()) {
        std::lock_guard<std::mutex> lock(expansionsMutex);
        auto it = expansions.find(file.string());
        if (it != expansions.end() && it->second.objects == expanded) it->second.built = recording;
    }
    return errors;
}

void keepBuiltScenes(bool keep) {
    keepBuilt = keep;
}

bool keepsBuiltScene(const std::filesystem::path& file) {
    std::lock_guard<std::mutex> lock(expansionsMutex);
    auto it = expansions.find(file.string());
    return it != expansions.end() && it->second.built != nullptr;
}

std::vector<std::string> instantiateObject(World& world, const nlohmann::json& description,
                                           Object* parent, const std::string& sourceLabel,
                                           Object** created) {
    // Built under a switched-off holder so that no hook runs before every
    // field and reference is in place.
    Object* holder = world.createObject("$staging", parent);
    holder->setActive(false);
    Loader loader(world, sourceLabel);
    json expanded;
    Object* o = loader.expandRoot(description, expanded, "")
                    ? loader.build(expanded, holder, nullptr)
                    : nullptr;
    loader.resolveAll(nullptr);
    loader.checkRequired();
    auto errors = loader.takeErrors();
    if (errors.empty() && o) {
        o->transform().setParent(parent, false);
        if (created) *created = o;
    } else if (created) {
        *created = nullptr;
    }
    world.destroy(holder);
    return errors;
}

}  // namespace engine
