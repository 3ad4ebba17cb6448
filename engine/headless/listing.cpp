/*
 * Prints what a script can name, for a person or as JSON. runList picks the list by options.what;
 * with no word given, listWhat prints help and the builds found. The named lists filter by
 * opt.match through contains, then write bare names for quiet, fuller lines otherwise, or with
 * json one document at the end. Listings go to out and complaints to err; the result is 0, or 2
 * when the request is wrong or the content it needs cannot be loaded.
 */
#include "engine/headless/listing.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <vector>

#include "engine/content/build.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/headless/hints.h"
#include "engine/headless/runner.h"
#include "engine/headless/script.h"
#include "engine/save/pref_store.h"

namespace engine::headless {

namespace {

using Json = nlohmann::ordered_json;

// True when part occurs in text, case ignored, so "anim" finds "Animator". An empty part must be
// answered first: std::search on an empty text returns its end, and an object with an empty tag
// would look like a mismatch.
bool contains(std::string_view text, std::string_view part) {
    if (part.empty()) return true;
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

// ---- objects ---------------------------------------------------------------------------

// "X Y Z" as a script writes them after `position REF`.
std::string numbers(glm::vec3 v) {
    // fmt's plain {} writes the shortest text that reads back as the same float, so a pasted
    // position loses no precision.
    return fmt::format("{} {} {}", v.x, v.y, v.z);
}

// Loads the scene into a world of its own and walks the objects, so the list shows what the loader
// built rather than what the JSON files say. No frame is stepped here.
int listObjects(const ListOptions& opt, std::ostream& out, std::ostream& err) {
    if (opt.build.empty() || opt.scene.empty()) {
        err << "error: list objects needs --build NAME and --scene \"SCENE\"\n";
        return 2;
    }
    std::shared_ptr<Build> build = openBuild(opt.contentDir, opt.build, err);
    if (!build) return 2;
    if (!build->find(opt.scene)) {
        // names holds the plain scene names that didYouMean compares; list holds the same names
        // quoted for the message.
        std::vector<std::string> names;
        std::string list;
        for (const auto& s : build->scenes) {
            names.push_back(s.name);
            list += (list.empty() ? "" : ", ") + quoteText(s.name);
        }
        err << fmt::format("error: the build {} has no scene {}{} (its scenes: {})\n",
                           quoteText(build->name), quoteText(opt.scene),
                           didYouMean(opt.scene, names), list);
        return 2;
    }
    World world;
    world.setBuild(build);
    // An in-memory store keeps the listing apart from a player's save. Build and store are both
    // set before the load, since a scene can depend on what the save holds.
    world.setPrefs(PrefStore::open(":memory:"));
    const bool loaded = world.loadSceneNow(opt.scene);
    // One recorded content error refuses the whole listing, even if the load reported success, so
    // a partly built scene is not shown as complete. The general message is used only when the
    // load failed without recording a reason.
    if (!world.contentErrors().empty() || !loaded) {
        for (const auto& e : world.contentErrors()) err << "error: " << e << '\n';
        if (world.contentErrors().empty())
            err << "error: scene " << quoteText(opt.scene) << " could not be loaded\n";
        return 2;
    }
    // Plain pointers into world, good only while it lives; the loop below reads the objects and
    // destroys none.
    std::vector<const Object*> objects;
    world.visit([&objects](Object& o) {
        objects.push_back(&o);
        return true;
    });

    Json all = Json::array();
    for (const Object* o : objects) {
        const std::string path = o->path();
        // Its path, its tag or one of its component types: "--match animator"
        // finds every object an `animator` check can look at.
        const bool typeMatches =
            std::any_of(o->components().begin(), o->components().end(),
                        [&opt](const auto& c) { return contains(c->type().name, opt.match); });
        if (!contains(path, opt.match) && !contains(o->tag(), opt.match) && !typeMatches) continue;
        // Here and in the other lists json wins when quiet is set too.
        if (opt.quiet && !opt.json) {
            out << path << '\n';
            continue;
        }
        // Filled in text mode as well, because the verbose lines at the end of the loop print the
        // fields from it.
        Json entry;
        entry["path"] = path;
        entry["name"] = o->name();
        entry["tag"] = o->tag();
        entry["active"] = o->activeSelf();
        entry["activeInHierarchy"] = o->activeInHierarchy();
        Json components = Json::array();
        for (const auto& c : o->components()) {
            // The shape depends on verbose: without it components is an array of type names, with
            // it an array of objects holding type and fields. Code that reads the JSON has to
            // expect either.
            if (!opt.verbose) {
                components.push_back(c->type().name);
                continue;
            }
            Json fields = Json::object();
            // A field without a value function cannot be read and is left out; calling an empty
            // one would fail.
            for (const FieldInfo& f : c->type().fields)
                if (f.value) fields[f.name] = f.value(*c);
            components.push_back(Json{{"type", c->type().name}, {"fields", fields}});
        }
        entry["components"] = components;
        // Where it stands, as `position REF X Y Z` checks it (the world's
        // frame), beside what the content wrote (its parent's).
        const glm::vec3 at = o->transform().position();
        const glm::vec3 local = o->transform().localPosition();
        entry["position"] = Json::array({at.x, at.y, at.z});
        entry["localPosition"] = Json::array({local.x, local.y, local.z});
        if (opt.json) {
            all.push_back(entry);
            continue;
        }
        std::string line = path;
        // The text leaves out an empty tag and "Untagged", while the JSON entry keeps the tag as
        // it is.
        if (!o->tag().empty() && o->tag() != "Untagged") line += "  tag " + quoteText(o->tag());
        // An object switched off itself says "(off)", whatever its parents do. The longer note is
        // for one that is on itself but inactive through the hierarchy.
        if (!o->activeSelf())
            line += "  (off)";
        else if (!o->activeInHierarchy())
            line += "  (off with its parent)";
        std::string names;
        for (const auto& c : o->components()) names += (names.empty() ? "" : ", ") + c->type().name;
        if (!names.empty()) line += "  [" + names + "]";
        out << line << '\n';
        if (opt.verbose) {
            out << "    position " << numbers(at);
            // The local position is added only where it tells something new: the object has a
            // parent and the two vectors differ.
            if (o->transform().parent() && at != local) out << "  (local " << numbers(local) << ")";
            out << '\n';
        }
        // Must stay under verbose: only then are the components objects with "fields"; otherwise
        // they are plain strings and c["fields"] would throw. dump() writes values as JSON, so
        // text appears in quotes.
        if (opt.verbose)
            for (const auto& c : entry["components"])
                for (const auto& [field, value] : c["fields"].items())
                    out << "    " << c["type"].get<std::string>() << '.' << field << " = "
                        << value.dump() << '\n';
    }
    // When nothing matched this prints an empty array, so the output is still valid JSON.
    if (opt.json) out << all.dump(2) << '\n';
    return 0;
}

// ---- types -------------------------------------------------------------------------------

int listTypes(const ListOptions& opt, std::ostream& out) {
    std::vector<const TypeInfo*> types;
    for (const auto& t : Registry::get().types())
        if (contains(t->name, opt.match)) types.push_back(t.get());
    // Sorted by name, so the output does not depend on the order the registry holds its types in.
    std::sort(types.begin(), types.end(),
              [](const TypeInfo* a, const TypeInfo* b) { return a->name < b->name; });
    Json all = Json::array();
    for (const TypeInfo* t : types) {
        if (opt.quiet && !opt.json) {
            out << t->name << '\n';
            continue;
        }
        Json fields = Json::array(), ops = Json::array();
        for (const FieldInfo& f : t->fields)
            fields.push_back(
                Json{{"name", f.name}, {"kind", f.typeName}, {"access", fieldKindName(f.kind)}});
        // An operation that takes no argument gets the word "none" here, whatever valueKindName
        // would call that kind.
        for (const OpInfo& o : t->ops)
            ops.push_back(
                Json{{"name", o.name},
                     {"argument", o.arg == ValueKind::None ? "none" : valueKindName(o.arg)},
                     {"signature", o.signature()}});
        if (opt.json) {
            all.push_back(Json{{"name", t->name}, {"fields", fields}, {"operations", ops}});
            continue;
        }
        out << t->name << '\n';
        // Settable counts as the usual case and is not marked; other kinds follow the type in
        // brackets. The JSON form gives the access for each field.
        for (const FieldInfo& f : t->fields)
            out << "  field " << f.name << ": " << f.typeName
                << (f.kind == FieldKind::Settable ? ""
                                                  : fmt::format(" ({})", fieldKindName(f.kind)))
                << '\n';
        for (const OpInfo& o : t->ops) out << "  op    " << o.signature() << '\n';
    }
    if (opt.json) out << all.dump(2) << '\n';
    return 0;
}

// ---- commands ------------------------------------------------------------------------------

int listCommands(const ListOptions& opt, std::ostream& out) {
    const ScriptCommands& table = ScriptCommands::get();
    // Both output forms are made from these two arrays, so the match is applied once. The lookups
    // by name are dereferenced unchecked, which relies on the table finding each name it has just
    // listed.
    Json commands = Json::array(), conditions = Json::array();
    for (const std::string& n : table.commandNames())
        if (contains(n, opt.match))
            commands.push_back(Json{{"name", n}, {"usage", table.command(n)->usage}});
    for (const std::string& n : table.conditionNames())
        if (contains(n, opt.match))
            conditions.push_back(Json{{"name", n}, {"usage", table.condition(n)->usage}});
    if (opt.json) {
        out << Json{{"commands", commands}, {"conditions", conditions}}.dump(2) << '\n';
        return 0;
    }
    // Quiet prints names without headings or indent, commands first and conditions after, so a
    // name found in both tables appears twice.
    const char* key = opt.quiet ? "name" : "usage";
    if (!opt.quiet) out << "Commands:\n";
    for (const auto& c : commands)
        out << (opt.quiet ? "" : "  ") << c[key].get<std::string>() << '\n';
    if (!opt.quiet) out << "\nConditions (after expect, until and not):\n";
    for (const auto& c : conditions)
        out << (opt.quiet ? "" : "  ") << c[key].get<std::string>() << '\n';
    return 0;
}

// ---- scripts ---------------------------------------------------------------------------------

// The comment lines at the top of a script, without their "# ".
std::vector<std::string> headComments(const std::filesystem::path& file) {
    // A file that cannot be opened yields no lines, and its script is then listed without a
    // description.
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // Only a # in the first column counts, so a blank line or an indented comment ends the
        // head.
        if (line.rfind('#', 0) != 0) break;
        // "# Plays" loses two characters, "#Plays" one, and a lone "#" becomes an empty line.
        line.erase(0, line.size() > 1 && line[1] == ' ' ? 2 : 1);
        lines.push_back(line);
    }
    return lines;
}

// A path to give `run --script` or `test` from where the listing ran: from
// the current folder when the file is under it, else from the root.
std::string pastePath(const std::filesystem::path& file) {
    std::error_code ec;
    // Made absolute and cleared of "." and ".." parts, because the comparison with the current
    // folder below works on the text of the paths alone.
    const std::filesystem::path whole = std::filesystem::absolute(file, ec).lexically_normal();
    if (ec) return file.generic_string();
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (!ec) {
        const std::filesystem::path rel = whole.lexically_relative(here);
        // From /game, /game/content/a.script becomes content/a.script, while /other/a.script would
        // start with ".." and is given whole. An empty result means no relative path exists; it is
        // tested first, as begin() then has nothing to point to.
        if (!rel.empty() && *rel.begin() != "..") return rel.generic_string();
    }
    return whole.generic_string();
}

int listScripts(const ListOptions& opt, std::ostream& out, std::ostream& err) {
    if (opt.build.empty()) {
        err << "error: list scripts needs --build NAME\n";
        return 2;
    }
    // The build is opened only to refuse a name that does not load; the scripts themselves are
    // found on disk by shippedScripts.
    std::shared_ptr<Build> build = openBuild(opt.contentDir, opt.build, err);
    if (!build) return 2;
    Json all = Json::array();
    for (const auto& rel : shippedScripts(opt.contentDir, opt.build)) {
        const std::string path = pastePath(opt.contentDir / rel);
        const std::vector<std::string> comments = headComments(opt.contentDir / rel);
        std::string about;
        for (const std::string& c : comments) {
            about += (about.empty() ? "" : " ") + c;
            // Without verbose the description stops after the first line that ends in a full stop:
            // "Plays level one", "to its end.", "Needs a new save." gives "Plays level one to its
            // end." A full stop inside a line does not count.
            if (!opt.verbose && !c.empty() && c.back() == '.') break;
        }
        // Only the text kept above is searched, so with verbose a match can also be found in the
        // later comment lines.
        if (!contains(path, opt.match) && !contains(about, opt.match)) continue;
        if (opt.json) {
            all.push_back(
                Json{{"path", path}, {"inContent", rel.generic_string()}, {"about", about}});
        } else if (opt.quiet) {
            out << path << '\n';
        } else {
            out << path << '\n';
            if (!about.empty()) out << "  " << about << '\n';
        }
    }
    // A comment is whatever its author's editor saved; JSON holds only UTF-8,
    // so a byte that is not shows as U+FFFD instead of failing the listing.
    if (opt.json) out << all.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    return 0;
}

std::string joinedWith(const std::vector<std::string>& list, const char* sep) {
    std::string out;
    for (const std::string& s : list) out += (out.empty() ? "" : sep) + s;
    return out;
}

// A build's controls: one line per binding, the stick's keys, the on-screen sticks.
int listControls(const ListOptions& opt, std::ostream& out, std::ostream& err) {
    if (opt.build.empty()) {
        err << "error: list controls needs --build NAME\n";
        return 2;
    }
    std::shared_ptr<Build> build = openBuild(opt.contentDir, opt.build, err);
    if (!build) return 2;
    // A reference into the build, which the shared pointer above keeps alive to the end of the
    // function.
    const Controls& c = build->controls;
    Json bindings = Json::array();
    for (const ControlBinding& b : c.bindings) {
        // Keys stay bare while the other inputs get a prefix, so --match pad finds pad bindings.
        // Keys "Space" with pad "A" are shown as "Space, pad A".
        std::vector<std::string> by = b.keys;
        for (const std::string& p : b.pad) by.push_back("pad " + p);
        for (const std::string& p : b.pointer) by.push_back("pointer " + p);
        // A binding with a hold is described by the hold alone in the text, even if press has
        // entries; the JSON carries both.
        const std::string does =
            b.hold.empty() ? "press " + joinedWith(b.press, " or ") : "hold " + b.hold;
        // The inputs are joined with spaces for the search but printed with commas, so a match
        // containing a comma does not find two neighbouring inputs.
        if (!contains(joinedWith(by, " "), opt.match) && !contains(does, opt.match)) continue;
        if (opt.json)
            bindings.push_back(Json{{"keys", b.keys},
                                    {"pad", b.pad},
                                    {"pointer", b.pointer},
                                    {"press", b.press},
                                    {"hold", b.hold}});
        else if (opt.quiet)
            out << joinedWith(by, ", ") << '\n';
        else
            out << joinedWith(by, ", ") << ": " << does << '\n';
    }
    // Fixes the output order as up, down, left, right, and points to the key lists instead of
    // copying them.
    const std::pair<const char*, const std::vector<std::string>*> directions[] = {
        {"up", &c.up}, {"down", &c.down}, {"left", &c.left}, {"right", &c.right}};
    Json stickKeys = Json::object();
    for (const auto& [name, keys] : directions) {
        if (keys->empty()) continue;
        const std::string line = joinedWith(*keys, ", ") + ": stick " + name;
        if (!contains(line, opt.match)) continue;
        stickKeys[name] = *keys;
        // Text goes out as it is found, whereas the JSON parts are held back until all three can
        // be written as one object.
        if (!opt.json) out << (opt.quiet ? joinedWith(*keys, ", ") : line) << '\n';
    }
    Json sticks = Json::array();
    for (const StickArea& s : c.sticks) {
        const std::string line =
            "on-screen stick " + s.area + (s.knob.empty() ? "" : " (knob " + s.knob + ")");
        if (!contains(line, opt.match)) continue;
        sticks.push_back(Json{{"area", s.area}, {"knob", s.knob}});
        if (!opt.json) out << (opt.quiet ? s.area : line) << '\n';
    }
    // The closing note asks the build's controls, not what matched: a --match that finds nothing
    // in a build with controls prints no such line.
    if (opt.json)
        out << Json{{"bindings", bindings}, {"stickKeys", stickKeys}, {"sticks", sticks}}.dump(2)
            << '\n';
    else if (c.empty() && !opt.quiet)
        out << "(the build " << build->name << " binds no keys: it is played by pointer only)\n";
    return 0;
}

}  // namespace

// Collects a build's .script files from three places: the folder scripts/BUILD with its
// subfolders, the single file scripts/BUILD.script, and the top level of playthroughs/BUILD. The
// paths are relative to contentDir, so a caller joins them to it before opening one.
std::vector<std::filesystem::path> shippedScripts(const std::filesystem::path& contentDir,
                                                  const std::string& build) {
    namespace fs = std::filesystem;
    std::vector<fs::path> out;
    std::error_code ec;
    auto add = [&](const fs::path& dir, bool recursive) {
        // A build need not have each of these folders; a missing one adds nothing.
        if (!fs::is_directory(dir, ec)) return;
        auto take = [&](const fs::directory_entry& e) {
            if (e.is_regular_file(ec) && e.path().extension() == ".script")
                out.push_back(e.path().lexically_relative(contentDir));
        };
        // With ec, a folder that cannot be opened gives an end iterator, and the loop simply does
        // not run.
        if (recursive)
            for (const auto& e : fs::recursive_directory_iterator(dir, ec)) take(e);
        else
            for (const auto& e : fs::directory_iterator(dir, ec)) take(e);
    };
    add(contentDir / "scripts" / build, true);
    if (fs::is_regular_file(contentDir / "scripts" / (build + ".script"), ec))
        out.push_back(fs::path("scripts") / (build + ".script"));
    add(contentDir / "playthroughs" / build, false);
    // Directory iteration has no fixed order, so sorting keeps the listing the same from run to
    // run.
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

// `familyday list` alone: what it lists, and the builds and scenes to name.
int listWhat(const ListOptions& opt, std::ostream& out, std::ostream& err) {
    out << "familyday list WHAT lists what a script can name:\n"
           "  objects   the objects of a scene: list objects --build NAME --scene SCENE\n"
           "  types     the component types, their fields and operations\n"
           "  commands  the script commands and conditions\n"
           "  scripts   the shipped scripts of a build: list scripts --build NAME\n"
           "  controls  the keys, pad and pointer of a build: list controls --build NAME\n";
    const std::vector<std::string> names = buildNames(opt.contentDir);
    if (names.empty()) {
        out << "\n" << (opt.contentDir / "builds").string() << " holds no build\n";
        return 0;
    }
    out << "\nBuilds in " << opt.contentDir.string() << " and their scenes:\n";
    for (const std::string& name : names) {
        // Each build gets its own stream for the reason it failed. A broken build is reported to
        // err and skipped, the others are still listed, and the result stays 0.
        std::ostringstream why;
        const std::shared_ptr<Build> build = openBuild(opt.contentDir, name, why);
        if (!build) {
            err << why.str();
            continue;
        }
        std::string scenes;
        for (const auto& s : build->scenes)
            scenes += (scenes.empty() ? "" : ", ") + quoteText(s.name);
        out << "  " << name << ": " << scenes << '\n';
    }
    return 0;
}

}  // namespace

int runList(const ListOptions& options, std::ostream& out, std::ostream& err) {
    if (options.what.empty()) return listWhat(options, out, err);
    if (options.what == "objects") return listObjects(options, out, err);
    if (options.what == "types") return listTypes(options, out);
    if (options.what == "commands") return listCommands(options, out);
    if (options.what == "scripts") return listScripts(options, out, err);
    if (options.what == "controls") return listControls(options, out, err);
    // "object" is one edit from "objects", within its limit of 6 / 3 = 2, so the message gains "
    // (did you mean objects?)". Quotes are off because these words are typed bare on the command
    // line.
    err << "error: list " << options.what
        << didYouMean(options.what, {"objects", "types", "commands", "scripts", "controls"}, false)
        << ": expected objects, types, commands, scripts or controls\n";
    return 2;
}

}  // namespace engine::headless
