#include "engine/content/build.h"

#include <fmt/format.h>

#include "engine/content/content_library.h"

namespace engine {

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
        if (it.key() != "scenes" && it.key() != "settings" && it.key() != "name")
            throw ContentError(fmt::format(
                "{}: unknown key \"{}\" (expected name, scenes, settings)", f, it.key()));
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
    return b;
}

}  // namespace engine
