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

    Controls read(const nlohmann::json& j) {
        Controls c;
        if (!j.is_object())
            fail("controls", "an object with \"bindings\", \"stickKeys\" and \"sticks\"");
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it.key() != "bindings" && it.key() != "stickKeys" && it.key() != "sticks")
                throw ContentError(fmt::format(
                    "{}: controls: unknown key \"{}\" (expected bindings, stickKeys, sticks)",
                    file_, it.key()));
        if (j.contains("bindings")) {
            const nlohmann::json& list = j["bindings"];
            if (!list.is_array()) fail("controls.bindings", "an array of bindings");
            for (std::size_t i = 0; i < list.size(); ++i)
                c.bindings.push_back(binding(list[i], fmt::format("controls.bindings[{}]", i)));
        }
        if (j.contains("stickKeys")) {
            const nlohmann::json& s = j["stickKeys"];
            const std::string at = "controls.stickKeys";
            if (!s.is_object()) fail(at, "an object with up, down, left and right key lists");
            for (auto it = s.begin(); it != s.end(); ++it) {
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
        if (j.contains("sticks")) {
            const nlohmann::json& list = j["sticks"];
            if (!list.is_array()) fail("controls.sticks", "an array of {\"area\", \"knob\"}");
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::string at = fmt::format("controls.sticks[{}]", i);
                const nlohmann::json& s = list[i];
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
    [[noreturn]] void fail(const std::string& at, const std::string& expected) const {
        throw ContentError(fmt::format("{}: {}: expected {}", file_, at, expected));
    }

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
        std::vector<std::string> out = names(j, at, what);
        for (std::size_t i = 0; i < out.size(); ++i)
            if (std::find(allowed.begin(), allowed.end(), out[i]) == allowed.end()) {
                std::string list;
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
        if (b.press.empty() == b.hold.empty())
            fail(at, "exactly one of \"press\" (buttons) and \"hold\" (a virtual button)");
        if (b.keys.empty() && b.pad.empty() && b.pointer.empty())
            fail(at, "at least one of \"keys\", \"pad\" and \"pointer\"");
        return b;
    }

    std::string file_;
};

Controls parseControls(const nlohmann::json& j, const std::string& file) {
    return ControlsReader(file).read(j);
}

}  // namespace

const BuildScene* Build::find(std::string_view sceneName) const {
    for (auto& s : scenes)
        if (s.name == sceneName) return &s;
    return nullptr;
}

Build loadBuild(const std::filesystem::path& contentRoot, std::string_view name) {
    Build b;
    b.name = std::string(name);
    b.contentRoot = contentRoot;
    try {
        b.file = resolveContentPath(contentRoot, "builds/" + std::string(name) + ".json");
    } catch (const ContentError& e) {
        throw ContentError(fmt::format("build \"{}\": {}", name, e.what()));
    }
    std::error_code ec;
    if (!std::filesystem::exists(b.file, ec))
        throw ContentError(
            fmt::format("{}: no such build file (build \"{}\")", b.file.string(), name));
    nlohmann::json j = parseJsonFile(b.file);
    const std::string f = b.file.string();
    if (!j.is_object()) throw ContentError(f + ": expected an object with \"scenes\"");
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "scenes" && it.key() != "settings" && it.key() != "name" &&
            it.key() != "controls")
            throw ContentError(fmt::format(
                "{}: unknown key \"{}\" (expected name, scenes, settings, controls)", f, it.key()));
    if (!j.contains("scenes") || !j["scenes"].is_array() || j["scenes"].empty())
        throw ContentError(f + ": \"scenes\" must be a non-empty array of {\"name\", \"file\"}");
    for (std::size_t i = 0; i < j["scenes"].size(); ++i) {
        const auto& s = j["scenes"][i];
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string() ||
            !s.contains("file") || !s["file"].is_string())
            throw ContentError(fmt::format(
                "{}: scenes[{}] must be {{\"name\": \"...\", \"file\": \"...\"}}", f, i));
        BuildScene entry{s["name"].get<std::string>(), s["file"].get<std::string>()};
        if (b.find(entry.name))
            throw ContentError(fmt::format("{}: scene \"{}\" is listed twice", f, entry.name));
        std::filesystem::path sceneFile;
        try {
            sceneFile = resolveContentPath(contentRoot, entry.file);
        } catch (const ContentError& e) {
            throw ContentError(fmt::format("{}: scenes[{}].file: {}", f, i, e.what()));
        }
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
    if (j.contains("settings")) {
        if (!j["settings"].is_object()) throw ContentError(f + ": \"settings\" must be an object");
        b.settings = j["settings"];
    }
    if (j.contains("controls")) b.controls = parseControls(j["controls"], f);
    return b;
}

}  // namespace engine
