/*
 * Turns a named build's JSON into a checked Build value and answers lookups on the result.
 * loadBuild finds and parses the file and checks the scene list, then hands the optional
 * "controls" and "sounds" sections to parseControls and parseSounds. Parsing stops at the first
 * problem with a ContentError that says where it was found, so a caller gets a whole Build or
 * none. Once loaded, Build::find looks up scenes by name and Sounds::soundFor picks the sound for
 * an event.
 */
#include "engine/content/build.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/content/content_library.h"

namespace engine {

namespace {

// "controls" of a build file; every problem names the file and the key.
class ControlsReader {
public:
    explicit ControlsReader(const std::string& file) : file_(file) {}

    // Each section is optional, and a missing one leaves its part of Controls as
    // default-constructed. Keys are checked before any section is read, so a misspelled section
    // name is reported instead of being silently ignored.
    Controls read(const nlohmann::json& j) {
        Controls c;
        if (!j.is_object())
            fail("controls", "an object with \"bindings\", \"stickKeys\" and \"sticks\"");
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it.key() != "bindings" && it.key() != "stickKeys" && it.key() != "sticks" &&
                it.key() != "pause")
                throw ContentError(fmt::format(
                    "{}: controls: unknown key \"{}\" (expected bindings, stickKeys, sticks, "
                    "pause)",
                    file_, it.key()));
        if (j.contains("bindings")) {
            const nlohmann::json& list = j["bindings"];
            if (!list.is_array()) fail("controls.bindings", "an array of bindings");
            // The indexed location is passed down and extended by the helpers, so a bad entry ends
            // up reported as, for example, controls.bindings[2].pad[0].
            for (std::size_t i = 0; i < list.size(); ++i)
                c.bindings.push_back(binding(list[i], fmt::format("controls.bindings[{}]", i)));
        }
        if (j.contains("stickKeys")) {
            const nlohmann::json& s = j["stickKeys"];
            const std::string at = "controls.stickKeys";
            if (!s.is_object()) fail(at, "an object with up, down, left and right key lists");
            for (auto it = s.begin(); it != s.end(); ++it) {
                // Picks the list that this direction fills. Null marks a key that is none of the
                // four, and must be ruled out before the pointer is written through.
                std::vector<std::string>* into = it.key() == "up"      ? &c.up
                                                 : it.key() == "down"  ? &c.down
                                                 : it.key() == "left"  ? &c.left
                                                 : it.key() == "right" ? &c.right
                                                                       : nullptr;
                if (!into)
                    throw ContentError(
                        fmt::format("{}: {}: unknown key \"{}\" (expected up, down, left, right)",
                                    file_, at, it.key()));
                *into = names(it.value(), at + "." + it.key(), "key names");
            }
        }
        if (j.contains("pause")) {
            const nlohmann::json& list = j["pause"];
            // Unlike "bindings" and "sticks", which may be empty arrays, "pause" must name at
            // least one object if it is given at all.
            if (!list.is_array() || list.empty())
                fail("controls.pause", "a non-empty array of object paths or names");
            for (std::size_t i = 0; i < list.size(); ++i)
                c.pause.push_back(pattern(list[i], fmt::format("controls.pause[{}]", i)));
        }
        if (j.contains("sticks")) {
            const nlohmann::json& list = j["sticks"];
            if (!list.is_array()) fail("controls.sticks", "an array of {\"area\", \"knob\"}");
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::string at = fmt::format("controls.sticks[{}]", i);
                const nlohmann::json& s = list[i];
                // "area" is required but "knob" is not. A stick without a knob keeps the default
                // value of that member.
                if (!s.is_object() || !s.contains("area"))
                    fail(at, "{\"area\": \"/object/path\", \"knob\": \"/object/path\"}");
                StickArea area;
                for (auto it = s.begin(); it != s.end(); ++it) {
                    if (it.key() != "area" && it.key() != "knob")
                        throw ContentError(
                            fmt::format("{}: {}: unknown key \"{}\" (expected area, knob)", file_,
                                        at, it.key()));
                    (it.key() == "area" ? area.area : area.knob) =
                        pattern(it.value(), at + "." + it.key());
                }
                c.sticks.push_back(std::move(area));
            }
        }
        return c;
    }

private:
    // Being noreturn, this lets callers test a shape, call fail, and go on using the value with no
    // else branch.
    [[noreturn]] void fail(const std::string& at, const std::string& expected) const {
        throw ContentError(fmt::format("{}: {}: expected {}", file_, at, expected));
    }

    // Reads an array of non-empty strings, keeping file order and duplicates. An empty array
    // passes here, so a caller that needs at least one entry has to check for that itself, as
    // binding does.
    std::vector<std::string> names(const nlohmann::json& j, const std::string& at,
                                   const char* what) const {
        if (!j.is_array()) fail(at, fmt::format("an array of {}", what));
        std::vector<std::string> out;
        for (std::size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_string() || j[i].get<std::string>().empty())
                fail(fmt::format("{}[{}]", at, i), fmt::format("one of the {}, a text", what));
            out.push_back(j[i].get<std::string>());
        }
        return out;
    }

    std::vector<std::string> oneOf(const nlohmann::json& j, const std::string& at,
                                   const std::vector<std::string>& allowed,
                                   const char* what) const {
        // The whole list is checked for type before any name is looked up. With ["nosuch", 5] the
        // error is about element 1 not being a text, not about the unknown name in element 0.
        std::vector<std::string> out = names(j, at, what);
        for (std::size_t i = 0; i < out.size(); ++i)
            if (std::find(allowed.begin(), allowed.end(), out[i]) == allowed.end()) {
                std::string list;
                // The separator goes in front of every name but the first, giving "a, b, c" with
                // no trailing comma.
                for (const std::string& a : allowed) list += (list.empty() ? "" : ", ") + a;
                throw ContentError(fmt::format("{}: {}[{}]: unknown {} \"{}\" (expected {})", file_,
                                               at, i, what, out[i], list));
            }
        return out;
    }

    // An object path from a scene root, or an object's name; "*" for a whole part.
    std::string pattern(const nlohmann::json& j, const std::string& at) const {
        const std::string expected =
            "an object path (\"/Canvas/PauseBtn\", * for any one name) "
            "or an object name";
        if (!j.is_string() || j.get<std::string>().empty()) fail(at, expected);
        const std::string p = j.get<std::string>();
        if (p.front() == '/' &&
            (p.size() == 1 || p.back() == '/' || p.find("//") != std::string::npos))
            fail(at, expected + ", found \"" + p + "\"");
        return p;
    }

    // Keys are read one by one first. The rules that tie several keys together come after the
    // loop, when it is known which of them were given.
    ControlBinding binding(const nlohmann::json& j, const std::string& at) const {
        const std::string shape =
            "{\"keys\": [...], \"pad\": [...], \"pointer\": [...], and \"press\": [...] or "
            "\"hold\": \"NAME\"}";
        if (!j.is_object()) fail(at, shape);
        ControlBinding b;
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& k = it.key();
            if (k == "keys")
                b.keys = names(it.value(), at + ".keys", "key names");
            else if (k == "pad")
                b.pad = oneOf(it.value(), at + ".pad", padButtonNames(), "controller button");
            else if (k == "pointer")
                b.pointer =
                    oneOf(it.value(), at + ".pointer", pointerButtonNames(), "pointer button");
            else if (k == "press") {
                // Refusing an empty "press" here, and an empty "hold" below, means that after the
                // loop an empty member can only mean an absent key. The exactly-one check depends
                // on that.
                if (!it.value().is_array() || it.value().empty())
                    fail(at + ".press", "a non-empty array of object paths or names");
                for (std::size_t i = 0; i < it.value().size(); ++i)
                    b.press.push_back(pattern(it.value()[i], fmt::format("{}.press[{}]", at, i)));
            } else if (k == "hold") {
                if (!it.value().is_string() || it.value().get<std::string>().empty())
                    fail(at + ".hold", "the name of a virtual button, a text");
                b.hold = it.value().get<std::string>();
            } else
                throw ContentError(fmt::format(
                    "{}: {}: unknown key \"{}\" (expected keys, pad, pointer, press, hold)", file_,
                    at, k));
        }
        // The two sides are equal when both are missing or both are given, and either case is an
        // error. With "press" alone it is false == true, so the binding passes.
        if (b.press.empty() == b.hold.empty())
            fail(at, "exactly one of \"press\" (buttons) and \"hold\" (a virtual button)");
        // Emptiness is what counts, not the presence of the key: {"keys": [], "hold": "X"} has no
        // input that could set it off and is refused.
        if (b.keys.empty() && b.pad.empty() && b.pointer.empty())
            fail(at, "at least one of \"keys\", \"pad\" and \"pointer\"");
        return b;
    }

    std::string file_;
};

Controls parseControls(const nlohmann::json& j, const std::string& file) {
    return ControlsReader(file).read(j);
}

Sounds parseSounds(const nlohmann::json& j, const std::string& f) {
    // Throws on every call, so the code after a failed check never runs, just as with
    // ControlsReader::fail.
    auto fail = [&f](const std::string& at, const std::string& expected) {
        throw ContentError(fmt::format("{}: {}: expected {}", f, at, expected));
    };
    if (!j.is_object()) fail("sounds", "an object with \"cues\" and \"music\"");
    Sounds out;
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "cues" && it.key() != "music")
            throw ContentError(
                fmt::format("{}: sounds: unknown key \"{}\" (expected cues, music)", f, it.key()));
    if (j.contains("cues")) {
        const nlohmann::json& cues = j["cues"];
        if (!cues.is_array()) fail("sounds.cues", "an array of {\"event\", \"sound\", fields...}");
        for (std::size_t i = 0; i < cues.size(); ++i) {
            const std::string at = fmt::format("sounds.cues[{}]", i);
            const nlohmann::json& c = cues[i];
            // The order of these tests matters: on a const JSON object, operator[] with a missing
            // key is undefined behaviour, so contains must come first.
            if (!c.is_object() || !c.contains("event") || !c["event"].is_string() ||
                !c.contains("sound") || !c["sound"].is_string())
                fail(at,
                     "{\"event\": \"NAME\", \"sound\": \"NAME\"} and the event's fields to match");
            SoundCue cue{c["event"].get<std::string>(), {}, c["sound"].get<std::string>()};
            const auto& names = soundNames();
            // Checked at load time, so a misspelled sound stops the build from loading instead of
            // coming out of soundFor later.
            if (std::find(names.begin(), names.end(), cue.sound) == names.end()) {
                std::string list;
                for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
                throw ContentError(fmt::format("{}: {}.sound: unknown sound \"{}\" (expected {})",
                                               f, at, cue.sound, list));
            }
            // Every key besides "event" and "sound" becomes a condition on the event's field of
            // that name, so no key of a cue is rejected as unknown.
            for (auto it = c.begin(); it != c.end(); ++it) {
                if (it.key() == "event" || it.key() == "sound") continue;
                std::vector<nlohmann::json> values;
                // A single value is stored as a list of one, so soundFor handles one form: 3
                // becomes [3], and [3, 4] matches either number. To match a field that is itself
                // an array, nest it, as in [[1, 2]]. An empty list is refused because nothing
                // could match it.
                if (it.value().is_array()) {
                    if (it.value().empty())
                        fail(at + "." + it.key(), "one value or a non-empty list of values");
                    for (const nlohmann::json& v : it.value()) values.push_back(v);
                } else {
                    values.push_back(it.value());
                }
                cue.fields.emplace_back(it.key(), std::move(values));
            }
            out.cues.push_back(std::move(cue));
        }
    }
    if (j.contains("music")) {
        const nlohmann::json& m = j["music"];
        if (!m.is_object() || !m.contains("scenes") || !m["scenes"].is_array())
            fail("sounds.music", "{\"scenes\": [scene names]}");
        for (std::size_t i = 0; i < m["scenes"].size(); ++i) {
            if (!m["scenes"][i].is_string())
                fail(fmt::format("sounds.music.scenes[{}]", i), "a scene name, a text");
            out.musicScenes.push_back(m["scenes"][i].get<std::string>());
        }
    }
    return out;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. A cue may name only sounds listed here.
const std::vector<std::string>& soundNames() {
    static const std::vector<std::string> names{"click", "step", "door", "car_door",
                                                "tick",  "win",  "fail", "machine"};
    return names;
}

// The first matching cue in file order wins. A cue without fields matches every event of its name,
// so one with conditions must stand before it to be reached. The result is empty when nothing
// matches.
std::string Sounds::soundFor(const std::string& event, const nlohmann::ordered_json& fields) const {
    for (const SoundCue& c : cues) {
        if (c.event != event) continue;
        bool all = true;
        for (const auto& [key, values] : c.fields) {
            const auto it = fields.find(key);
            bool any = false;
            // A field the event lacks leaves any false, and the cue is passed over. The event's
            // value is converted to plain json so both sides have the same type; numbers then
            // compare by value, so 1 equals 1.0, but "1" does not equal 1.
            if (it != fields.end())
                for (const nlohmann::json& v : values) any = any || nlohmann::json(*it) == v;
            all = all && any;
        }
        if (all) return c.sound;
    }
    return {};
}

// The pointer refers into scenes and is good only until that vector changes or the Build is
// destroyed. Null means no scene has exactly this name.
const BuildScene* Build::find(std::string_view sceneName) const {
    for (auto& s : scenes)
        if (s.name == sceneName) return &s;
    return nullptr;
}

Build loadBuild(const std::filesystem::path& contentRoot, std::string_view name) {
    Build b;
    b.name = std::string(name);
    b.contentRoot = contentRoot;
    // The name "demo" leads to builds/demo.json under the content root. A path error is thrown
    // again with the build's name in front, since no file name is settled yet to report.
    try {
        b.file = resolveContentPath(contentRoot, "builds/" + std::string(name) + ".json");
    } catch (const ContentError& e) {
        throw ContentError(fmt::format("build \"{}\": {}", name, e.what()));
    }
    // With an error code, exists returns false on a file system error instead of throwing, so that
    // case also surfaces as a ContentError.
    std::error_code ec;
    if (!std::filesystem::exists(b.file, ec))
        throw ContentError(
            fmt::format("{}: no such build file (build \"{}\")", b.file.string(), name));
    nlohmann::json j = parseJsonFile(b.file);
    const std::string f = b.file.string();
    if (!j.is_object()) throw ContentError(f + ": expected an object with \"scenes\"");
    // "name" is accepted as a key but its value is not read; b.name is the name the caller asked
    // for.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "scenes" && it.key() != "settings" && it.key() != "name" &&
            it.key() != "controls" && it.key() != "sounds")
            throw ContentError(fmt::format(
                "{}: unknown key \"{}\" (expected name, scenes, settings, controls, sounds)", f,
                it.key()));
    if (!j.contains("scenes") || !j["scenes"].is_array() || j["scenes"].empty())
        throw ContentError(f + ": \"scenes\" must be a non-empty array of {\"name\", \"file\"}");
    for (std::size_t i = 0; i < j["scenes"].size(); ++i) {
        const auto& s = j["scenes"][i];
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string() ||
            !s.contains("file") || !s["file"].is_string())
            throw ContentError(fmt::format(
                "{}: scenes[{}] must be {{\"name\": \"...\", \"file\": \"...\"}}", f, i));
        BuildScene entry{s["name"].get<std::string>(), s["file"].get<std::string>()};
        // Looked up before the entry is added, so a hit is an earlier scene of the same name. This
        // keeps names unique, and find's first match is the only one.
        if (b.find(entry.name))
            throw ContentError(fmt::format("{}: scene \"{}\" is listed twice", f, entry.name));
        // The resolved path serves the checks below; the entry keeps the file text as the build
        // wrote it.
        std::filesystem::path sceneFile;
        try {
            sceneFile = resolveContentPath(contentRoot, entry.file);
        } catch (const ContentError& e) {
            throw ContentError(fmt::format("{}: scenes[{}].file: {}", f, i, e.what()));
        }
        // The status is fetched once and both tests use it. If it can't be read, exists(st) is
        // false and the scene is reported as missing.
        const std::filesystem::file_status st = std::filesystem::status(sceneFile, ec);
        if (!std::filesystem::exists(st))
            throw ContentError(
                fmt::format("{}: scene \"{}\": file {} does not exist", f, entry.name, entry.file));
        // Said here, where the build names it, not when the scene first loads.
        if (!std::filesystem::is_regular_file(st))
            throw ContentError(fmt::format(
                "{}: scenes[{}].file: {} is {}, not a file; expected a scene file", f, i,
                entry.file, std::filesystem::is_directory(st) ? "a folder" : "not a regular file"));
        b.scenes.push_back(std::move(entry));
    }
    // Settings are kept as raw JSON; beyond being an object, nothing in them is checked here.
    if (j.contains("settings")) {
        if (!j["settings"].is_object()) throw ContentError(f + ": \"settings\" must be an object");
        b.settings = j["settings"];
    }
    if (j.contains("controls")) b.controls = parseControls(j["controls"], f);
    if (j.contains("sounds")) b.sounds = parseSounds(j["sounds"], f);
    return b;
}

}  // namespace engine
