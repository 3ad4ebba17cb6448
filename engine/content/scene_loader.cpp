#include "engine/content/scene_loader.h"

#include <fmt/format.h>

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

constexpr int kMaxPrefabDepth = 16;

const char* const kObjectKeys[] = {"name", "tag", "active", "position", "rotation", "scale", "components", "children",
                                   "prefab", "override", "$source"};

bool isObjectKey(const std::string& k) {
    for (const char* key : kObjectKeys)
        if (k == key) return true;
    return false;
}

// Finds the node an override path names inside an expanded description.
json* findNode(json& node, std::string_view path) {
    json* cur = &node;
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
                if (ch.is_object() && ch.value("name", "") == part) {
                    next = &ch;
                    break;
                }
        }
        if (!next) return nullptr;
        cur = next;
    }
    return cur;
}

class Loader : public LoadContext {
public:
    Loader(World& world, std::string label) : world_(world), label_(std::move(label)) {}

    void error(std::string message) override {
        std::string where = label_;
        if (!currentSource_.empty() && currentSource_ != label_) where += " (from " + currentSource_ + ")";
        if (!currentPath_.empty()) where += ": object " + currentPath_;
        if (!currentComponent_.empty()) where += ": " + currentComponent_;
        if (!currentField_.empty()) where += "." + currentField_;
        errors_.push_back(where + ": " + message);
    }

    void deferObject(const std::string& path, std::function<void(Object*)> assign) override {
        deferred_.push_back(Deferred{self_, prefabRoot_, path, std::move(assign), currentSource_, currentPath_,
                                     currentComponent_, currentField_});
    }

    std::shared_ptr<const void> asset(std::type_index type, const json& value) override {
        return world_.content().asset(type, value, *this);
    }

    Object& self() override { return *self_; }

    // Expands prefab references (recursively) into plain descriptions.
    json expand(const json& node, int depth) {
        if (!node.is_object()) return node;
        json out;
        if (node.contains("prefab")) {
            if (depth > kMaxPrefabDepth) {
                error("prefabs nested too deeply (a prefab that contains itself?)");
                return json::object();
            }
            if (!node["prefab"].is_string()) {
                error("\"prefab\" must be a content file path, found " + describeJson(node["prefab"]));
                return json::object();
            }
            const std::string file = node["prefab"].get<std::string>();
            const json* doc = nullptr;
            try {
                doc = &world_.content().document(file);
            } catch (const ContentError& e) {
                errors_.push_back(label_ + ": " + e.what());
                return json::object();
            }
            const json& root = doc->contains("root") ? (*doc)["root"] : *doc;
            std::string savedSource = currentSource_;
            currentSource_ = file;
            out = expand(root, depth + 1);
            currentSource_ = savedSource;
            if (!out.is_object()) out = json::object();
            out["$source"] = file;
            // The instance's own keys replace the prefab's root values.
            for (auto key : {"name", "tag", "active", "position", "rotation", "scale"})
                if (node.contains(key)) out[key] = node[key];
            if (node.contains("components")) {
                for (auto& c : node["components"]) out["components"].push_back(c);
            }
            if (node.contains("children")) {
                for (auto& c : node["children"]) out["children"].push_back(expand(c, depth + 1));
            }
            if (node.contains("override")) applyOverrides(out, node["override"]);
            for (auto it = node.begin(); it != node.end(); ++it)
                if (!isObjectKey(it.key())) error(fmt::format("unknown key \"{}\" on a prefab instance", it.key()));
            return out;
        }
        out = node;
        if (node.contains("children") && node["children"].is_array()) {
            json children = json::array();
            for (auto& c : node["children"]) children.push_back(expand(c, depth));
            out["children"] = std::move(children);
        }
        return out;
    }

    void applyOverrides(json& root, const json& overrides) {
        if (!overrides.is_object()) {
            error("\"override\" must map child paths to changes, found " + describeJson(overrides));
            return;
        }
        for (auto it = overrides.begin(); it != overrides.end(); ++it) {
            json* target = findNode(root, it.key());
            if (!target) {
                error(fmt::format("override \"{}\": no such child in the prefab", it.key()));
                continue;
            }
            const json& patch = it.value();
            if (!patch.is_object()) {
                error(fmt::format("override \"{}\": expected an object of changes", it.key()));
                continue;
            }
            for (auto p = patch.begin(); p != patch.end(); ++p) {
                if (p.key() == "components") {
                    mergeComponents(*target, p.value(), it.key());
                } else if (p.key() == "children") {
                    for (auto& c : p.value()) (*target)["children"].push_back(expand(c, 1));
                } else if (isObjectKey(p.key())) {
                    (*target)[p.key()] = p.value();
                } else {
                    error(fmt::format("override \"{}\": unknown key \"{}\"", it.key(), p.key()));
                }
            }
        }
    }

    // {"Type": {fields}}: changes fields of the first component of that type,
    // or adds the component when the prefab has none.
    void mergeComponents(json& target, const json& patch, const std::string& where) {
        if (!patch.is_object()) {
            error(fmt::format("override \"{}\": \"components\" must map type names to fields", where));
            return;
        }
        for (auto it = patch.begin(); it != patch.end(); ++it) {
            json* found = nullptr;
            if (target.contains("components"))
                for (auto& c : target["components"])
                    if (c.is_object() && c.value("type", "") == it.key()) {
                        found = &c;
                        break;
                    }
            if (!found) {
                json c = it.value();
                c["type"] = it.key();
                target["components"].push_back(c);
                continue;
            }
            for (auto f = it.value().begin(); f != it.value().end(); ++f) (*found)[f.key()] = f.value();
        }
    }

    Object* build(const json& node, Object* parent, Object* prefabRoot) {
        if (!node.is_object()) {
            error("expected an object description, found " + describeJson(node));
            return nullptr;
        }
        std::string name = node.contains("name") && node["name"].is_string() ? node["name"].get<std::string>()
                                                                              : std::string("Object");
        Object* o = world_.createObject(name, parent);
        created_.push_back(o);
        const std::string savedPath = currentPath_, savedSource = currentSource_;
        currentPath_ = o->path();
        if (node.contains("$source")) {
            currentSource_ = node["$source"].get<std::string>();
            prefabRoot = o;
        }
        for (auto it = node.begin(); it != node.end(); ++it) {
            const std::string& k = it.key();
            if (!isObjectKey(k)) error(fmt::format("unknown key \"{}\" (expected one of name, tag, active, position, "
                                                   "rotation, scale, components, children, prefab, override)", k));
        }
        if (node.contains("name") && !node["name"].is_string()) error("\"name\" must be a string");
        if (node.contains("tag")) {
            if (node["tag"].is_string()) o->setTag(node["tag"].get<std::string>());
            else error("\"tag\" must be a string");
        }
        if (node.contains("active")) {
            if (node["active"].is_boolean()) ContentAccess::setActiveSelf(*o, node["active"].get<bool>());
            else error("\"active\" must be true or false");
        }
        Transform& t = o->transform();
        readVec(node, "position", [&](glm::vec3 v) { t.setLocalPosition(v); });
        readVec(node, "rotation", [&](glm::vec3 v) { t.setLocalEulerAngles(v); });
        readVec(node, "scale", [&](glm::vec3 v) { t.setLocalScale(v); });

        Object* savedSelf = self_;
        Object* savedRoot = prefabRoot_;
        self_ = o;
        prefabRoot_ = prefabRoot;
        if (node.contains("components")) {
            if (!node["components"].is_array()) error("\"components\" must be an array");
            else
                for (auto& c : node["components"]) buildComponent(*o, c);
        }
        if (node.contains("children")) {
            if (!node["children"].is_array()) error("\"children\" must be an array");
            else
                for (auto& c : node["children"]) build(c, o, prefabRoot);
        }
        self_ = savedSelf;
        prefabRoot_ = savedRoot;
        currentPath_ = savedPath;
        currentSource_ = savedSource;
        return o;
    }

    void readVec(const json& node, const char* key, const std::function<void(glm::vec3)>& set) {
        if (!node.contains(key)) return;
        const json& v = node[key];
        if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number()) {
            error(fmt::format("\"{}\" must be an array of 3 numbers, found {}", key, describeJson(v)));
            return;
        }
        set({v[0].get<float>(), v[1].get<float>(), v[2].get<float>()});
    }

    void buildComponent(Object& o, const json& c) {
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
            error("each component must be an object with a \"type\" name, found " + describeJson(c));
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
        for (auto it = c.begin(); it != c.end(); ++it) {
            const std::string& k = it.key();
            if (k == "type") continue;
            if (k == "enabled") {
                if (it.value().is_boolean()) ContentAccess::setEnabledFlag(*comp, it.value().get<bool>());
                else error("\"enabled\" must be true or false");
                continue;
            }
            const FieldInfo* field = type->findField(k);
            if (!field) {
                std::vector<std::string> names;
                for (auto& f : type->fields) names.push_back(f.name);
                error(fmt::format("unknown field \"{}\" ({} has: {})", k, typeName,
                                  names.empty() ? std::string("no fields") : fmt::format("{}", fmt::join(names, ", "))));
                continue;
            }
            currentField_ = k;
            field->load(*comp, it.value(), *this);
            currentField_.clear();
        }
        currentComponent_.clear();
    }

    Object* resolvePath(const std::string& path, Object* from, Object* prefabRoot, Scene& scene) {
        if (path.empty()) return nullptr;
        if (path.front() == '/') {
            std::string_view p(path);
            p.remove_prefix(1);
            std::size_t slash = p.find('/');
            std::string_view first = p.substr(0, slash);
            std::string_view rest = slash == std::string_view::npos ? std::string_view{} : p.substr(slash + 1);
            for (Object* root : scene.roots)
                if (root->name() == first) {
                    if (rest.empty()) return root;
                    if (Object* o = root->find(rest)) return o;
                }
            return world_.findPath(path);  // objects kept alive from an earlier scene
        }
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
            if (d.path.empty()) {
                d.assign(nullptr);
                continue;
            }
            Object* target = scene ? resolvePath(d.path, d.from, d.prefabRoot, *scene)
                                   : (d.path.front() == '/' ? world_.findPath(d.path)
                                                            : resolvePath(d.path, d.from, d.prefabRoot, dummy_));
            if (!target) {
                error(fmt::format("dangling reference \"{}\": no such object", d.path));
                continue;
            }
            d.assign(target);
        }
        currentPath_.clear();
        currentComponent_.clear();
        currentField_.clear();
    }

    std::vector<std::string> takeErrors() { return std::move(errors_); }
    const std::vector<Object*>& created() const { return created_; }
    void setSource(std::string s) { currentSource_ = std::move(s); }

private:
    struct Deferred {
        Object* from;
        Object* prefabRoot;
        std::string path;
        std::function<void(Object*)> assign;
        std::string source, objectPath, component, field;
    };
    World& world_;
    std::string label_;
    std::vector<std::string> errors_;
    std::vector<Deferred> deferred_;
    std::vector<Object*> created_;
    Object* self_ = nullptr;
    Object* prefabRoot_ = nullptr;
    std::string currentSource_, currentPath_, currentComponent_, currentField_;
    Scene dummy_;
};

}  // namespace

std::vector<std::string> instantiateScene(World& world, Scene& scene, const std::filesystem::path& file) {
    Loader loader(world, file.string());
    json doc;
    try {
        doc = parseJsonFile(file);
    } catch (const ContentError& e) {
        return {e.what()};
    }
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
        return {file.string() + ": expected an object with an \"objects\" array"};
    }
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "objects" && it.key() != "scene")
            loader.error(fmt::format("unknown key \"{}\" (expected objects)", it.key()));
    for (auto& node : doc["objects"]) loader.build(loader.expand(node, 0), nullptr, nullptr);
    loader.resolveAll(&scene);
    return loader.takeErrors();
}

std::vector<std::string> instantiateObject(World& world, const nlohmann::json& description, Object* parent,
                                           const std::string& sourceLabel, Object** created) {
    // Built under a switched-off holder so that no hook runs before every
    // field and reference is in place.
    Object* holder = world.createObject("$staging", parent);
    holder->setActive(false);
    Loader loader(world, sourceLabel);
    Object* o = loader.build(loader.expand(description, 0), holder, nullptr);
    loader.resolveAll(nullptr);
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
