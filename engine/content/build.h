#pragma once
// A build: the list of scene names a game can load, mapped to content files,
// plus the build's settings (ad ids, store addresses, ...). Several names may
// map to one file.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/controls.h"

namespace engine {

struct BuildScene {
    std::string name;
    std::string file;  // relative to the content root
};

struct Build {
    std::string name;
    std::filesystem::path contentRoot;
    std::filesystem::path file;
    std::vector<BuildScene> scenes;  // the first is where a run starts
    nlohmann::json settings = nlohmann::json::object();
    // How a person plays it: keys, controller buttons and on-screen sticks.
    Controls controls;
    const BuildScene* find(std::string_view sceneName) const;
};

// Reads <contentRoot>/builds/<name>.json. Throws ContentError naming the file
// and what is wrong.
Build loadBuild(const std::filesystem::path& contentRoot, std::string_view name);

}  // namespace engine
