#pragma once
// `familyday play`: the build in an SDL2 window, in real time. Game logic
// steps fixed 1/60 s frames exactly as a headless run does; drawing follows
// the display (vsync) and mixes the last two logic frames' poses when the
// display is faster. Input from the keyboard, mouse, touch and game
// controllers goes into the world's Input between logic frames, through the
// build's controls (its keys, controller buttons and on-screen sticks).
#include <filesystem>
#include <glm/glm.hpp>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "engine/window/screen_layout.h"

namespace engine::window {

struct PlayOptions {
    std::filesystem::path contentDir;
    std::string build;
    std::string prefsPath;  // empty: the player's own save (defaultSavePath)
    glm::ivec2 size{1280, 720};
    bool fullscreen = false;
    std::optional<std::filesystem::path> script;  // watch mode
    double speed = 1;
    uint64_t seed = 0;
    // The trace of the game (as `run --trace` writes it).
    std::optional<std::filesystem::path> traceFile;
    // Record from the first scene on, into this script (F9 stops; without it F9 starts one).
    std::optional<std::filesystem::path> record;
    // Window events to play (see `play --feed`), for tests and demos.
    std::optional<std::filesystem::path> feed;
    // Stop after the first drawn frame (start-up timing).
    bool quitAfterFirstFrame = false;
    bool quiet = false;
    bool verbose = false;      // also says which content folder it reads
    bool mute = false;         // no sound device
    bool noAnalytics = false;  // no analytics.jsonl beside the save
};

// $XDG_DATA_HOME/familyday/<build>/prefs.sqlite, else
// ~/.local/share/familyday/<build>/prefs.sqlite; empty when neither is set.
std::filesystem::path defaultSavePath(const std::string& build);

// Exit status: 0 (closed, or a watched script passed), 1 a watched script
// failed, 2 bad arguments, content, or no window could be opened.
int runPlay(const PlayOptions& options, std::ostream& out, std::ostream& err);

}  // namespace engine::window
