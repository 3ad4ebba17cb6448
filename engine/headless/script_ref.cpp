/*
 * Turns object references into live objects and back. resolveRef picks a starting object by name,
 * by root path or through a component's field, then walk applies the remaining steps one at a
 * time. A lookup that finds nothing comes back as a null object with a message, often with near
 * names from didYouMean. pathTo goes the other way, building a path from an object and accepting
 * it only if resolveRef leads back to that object. Children being destroyed count as absent in
 * both directions, yet they still occupy their index.
 */
#include "engine/headless/script_ref.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/headless/hints.h"
#include "engine/headless/script.h"

namespace engine::headless {

namespace {

// A name is written bare when the parser would read it back as the same name.
bool needsQuotes(const std::string& s) {
    // These would otherwise read as something else: `..` is the parent step and a leading `#`
    // marks an index or a comment.
    if (s.empty() || s == ".." || s.front() == '#') return true;
    for (char c : s)
        if (c == ' ' || c == '\t' || c == '/' || c == '"' || c == '\\') return true;
    return false;
}

std::string stepText(const RefStep& s) {
    switch (s.kind) {
        case RefStep::Kind::Parent:
            return "..";
        case RefStep::Kind::Index:
            return "#" + std::to_string(s.index);
        case RefStep::Kind::Child:
            // Quotes the script itself used are kept even where the name could stand bare.
            return s.quoted || needsQuotes(s.name) ? quoteText(s.name) : s.name;
    }
    return "?";
}

// Candidates for the did-you-mean hint, limited to children that walk would accept.
std::vector<std::string> childNames(const Object& o) {
    std::vector<std::string> names;
    for (int i = 0; i < o.childCount(); ++i)
        if (!o.child(i)->isBeingDestroyed()) names.push_back(o.child(i)->name());
    return names;
}

// Applies steps from `from`; on failure says which step found nothing.
RefResolution walk(Object* from, const std::vector<RefStep>& steps) {
    // cur is non-null throughout, since each step that finds nothing returns at once. With no
    // steps the starting object itself is the result.
    Object* cur = from;
    for (const RefStep& s : steps) {
        Object* next = nullptr;
        switch (s.kind) {
            case RefStep::Kind::Parent:
                next = cur->parent();
                if (!next) return {nullptr, fmt::format("{} has no parent", cur->path())};
                break;
            case RefStep::Kind::Index:
                // The index is a raw position that also counts children being destroyed. With
                // children A (being destroyed) and B, `#1` is B and `#0` fails, though the message
                // says there are 2.
                if (s.index < cur->childCount()) next = cur->child(s.index);
                if (!next || next->isBeingDestroyed())
                    return {nullptr, fmt::format("{} has no child #{} (it has {})", cur->path(),
                                                 s.index, cur->childCount())};
                break;
            case RefStep::Kind::Child:
                for (int i = 0; i < cur->childCount(); ++i) {
                    Object* ch = cur->child(i);
                    // The first live child of that name wins; later namesakes can be reached only
                    // by index.
                    if (!ch->isBeingDestroyed() && ch->name() == s.name) {
                        next = ch;
                        break;
                    }
                }
                if (!next)
                    return {nullptr,
                            fmt::format("{} has no child {}{}", cur->path(), quoteText(s.name),
                                        didYouMean(s.name, childNames(*cur)))};
                break;
        }
        cur = next;
    }
    return {cur, {}};
}

}  // namespace

std::string ScriptRef::describe() const {
    std::string out;
    switch (kind) {
        case Kind::Name:
            // Always quoted, so a step below it reads like `"Canvas"/Panel/#2`, while the path
            // form starts with a slash.
            out = quoteText(name);
            break;
        case Kind::Path: {
            RefStep root;
            root.name = name;
            out = "/" + stepText(root);
            break;
        }
        case Kind::Field:
            out = (type ? type->name : std::string("?")) + "." +
                  (field ? field->name : std::string("?"));
            break;
    }
    for (const RefStep& s : steps) out += "/" + stepText(s);
    return out;
}

RefResolution resolveRef(const World& world, const ScriptRef& ref) {
    switch (ref.kind) {
        case ScriptRef::Kind::Name: {
            Object* o = world.findObject(ref.name);
            if (!o) {
                std::vector<std::string> names;
                world.visit([&names](Object& each) {
                    names.push_back(each.name());
                    return true;
                });
                std::sort(names.begin(), names.end());
                names.erase(std::unique(names.begin(), names.end()), names.end());
                return {nullptr, fmt::format("no object is named {}{}", quoteText(ref.name),
                                             didYouMean(ref.name, names))};
            }
            // Counts every visited object of this name, including the one found, so 1 means the
            // name is unique.
            int sharing = 0;
            world.visit([&](Object& each) {
                sharing += each.name() == ref.name ? 1 : 0;
                return true;
            });
            RefResolution r = walk(o, ref.steps);
            // Set even when the walk failed, as the wrong namesake may be the reason. Three
            // namesakes give "2 others share the name", two give "1 other shares the name".
            if (sharing > 1)
                r.ambiguity =
                    fmt::format("{} names {} objects; using {} ({} other{} share{} the name)",
                                quoteText(ref.name), sharing, o->path(), sharing - 1,
                                sharing == 2 ? "" : "s", sharing == 2 ? "s" : "");
            return r;
        }
        case ScriptRef::Kind::Path: {
            // Like World::findPath: roots of that name are tried in scene
            // order and the first one under which the rest of the path exists wins.
            RefResolution firstFailure;
            bool anyRoot = false;
            for (auto& scene : world.scenes()) {
                for (Object* root : scene->roots) {
                    if (root->isBeingDestroyed() || root->name() != ref.name) continue;
                    RefResolution r = walk(root, ref.steps);
                    if (r.object) return r;
                    // Only the first matching root's failure is kept, and it is reported if no
                    // later root succeeds.
                    if (!anyRoot) firstFailure = r;
                    anyRoot = true;
                }
            }
            if (!anyRoot) {
                std::vector<std::string> roots;
                for (auto& scene : world.scenes())
                    for (Object* root : scene->roots)
                        if (!root->isBeingDestroyed()) roots.push_back(root->name());
                return {nullptr, fmt::format("no scene root is named {}{}", quoteText(ref.name),
                                             didYouMean(ref.name, roots))};
            }
            return firstFailure;
        }
        case ScriptRef::Kind::Field: {
            // Needs both type and field set; describe() tolerates nulls here, this branch does
            // not.
            Component* c = world.findFirstOfType(*ref.type);
            if (!c) return {nullptr, fmt::format("no live {} component", ref.type->name)};
            Object* target = ref.field->target(*c);
            if (!target)
                return {nullptr, fmt::format("{}.{} of {} refers to nothing", ref.type->name,
                                             ref.field->name, c->object().path())};
            return walk(target, ref.steps);
        }
    }
    return {nullptr, "?"};
}

ScriptRef pathTo(const World& world, const Object& object) {
    std::vector<const Object*> chain;
    // Inserting at the front leaves the root first and the object last.
    for (const Object* o = &object; o; o = o->parent()) chain.insert(chain.begin(), o);
    ScriptRef ref;
    ref.kind = ScriptRef::Kind::Path;
    ref.name = chain.front()->name();
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const Object& parent = *chain[i - 1];
        RefStep step;
        int index = 0;
        bool firstOfName = true;
        for (int c = 0; c < parent.childCount(); ++c) {
            const Object* ch = parent.child(c);
            // Stopping here means only earlier siblings can clear firstOfName, matching walk's
            // first-match rule. Among Coin, Coin, Door, the second Coin becomes `#1` and Door
            // keeps its name.
            if (ch == chain[i]) {
                index = c;
                break;
            }
            if (!ch->isBeingDestroyed() && ch->name() == chain[i]->name()) firstOfName = false;
        }
        if (firstOfName) {
            step.name = chain[i]->name();
        } else {
            step.kind = RefStep::Kind::Index;
            step.index = index;
        }
        ref.steps.push_back(std::move(step));
    }
    // The path can still miss: an earlier root of the same name may contain the same path, or the
    // object may be being destroyed. The caller then gets a default-constructed ScriptRef.
    if (resolveRef(world, ref).object != &object) return {};
    return ref;
}

}  // namespace engine::headless
