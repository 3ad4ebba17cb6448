#pragma once
// Shared by the tests that run shipped scripts against shipped content:
// finding the scripts, naming a test after its file, and one headless run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/headless/runner.h"
#include "game/game.h"

namespace contentscripts {

namespace fs = std::filesystem;

inline const fs::path kContent(FAMILYDAY_CONTENT_DIR);

inline void registerTypes() {
    engine::registerEngineTypes();
    game::registerGameTypes();
}

// The .script files of a folder whose names start with `prefix`, in name order.
inline std::vector<fs::path> scriptsIn(const fs::path& dir, const std::string& prefix = "") {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && e.path().extension() == ".script" && name.rfind(prefix, 0) == 0)
            files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// "level-07.script" -> "level_07": a test name gtest accepts.
inline std::string testName(const ::testing::TestParamInfo<fs::path>& info) {
    std::string name = info.param.stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

struct ScriptRun {
    int status = -1;
    std::string out, err;
};

// One script of a build, headless, on a save in memory.
inline ScriptRun runScript(const std::string& build, const fs::path& script, bool quiet = true) {
    engine::headless::RunOptions options;
    options.contentDir = kContent;
    options.build = build;
    options.script = script;
    options.quiet = quiet;
    std::ostringstream out, err;
    ScriptRun r;
    r.status = engine::headless::runHeadless(options, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

}  // namespace contentscripts
