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

// What a player hears, by what happens: a cue matches a trace event by its
// name and field values (a list: any one of them) and names a sound the
// program makes. Music plays while one of `musicScenes` is live.
struct SoundCue {
    std::string event;
    std::vector<std::pair<std::string, std::vector<nlohmann::json>>> fields;
    std::string sound;
};

struct Sounds {
    std::vector<SoundCue> cues;
    std::vector<std::string> musicScenes;
    // The sound of the first cue the event matches; "" when none does.
    std::string soundFor(const std::string& event, const nlohmann::ordered_json& fields) const;
};

// The sounds the program makes at start-up, which cues may name.
const std::vector<std::string>& soundNames();

struct Build {
    std::string name;
    std::filesystem::path contentRoot;
    std::filesystem::path file;
    std::vector<BuildScene> scenes;  // the first is where a run starts
    nlohmann::json settings = nlohmann::json::object();
    // How a person plays it: keys, controller buttons and on-screen sticks.
    Controls controls;
    Sounds sounds;
    const BuildScene* find(std::string_view sceneName) const;
};

// Reads <contentRoot>/builds/<name>.json. Throws ContentError naming the file
// and what is wrong.
Build loadBuild(const std::filesystem::path& contentRoot, std::string_view name);

}  // namespace engine
