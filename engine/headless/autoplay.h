#pragma once
// Plays a sequence of scripts on one save, each in a fresh world, as a
// person would play the day level after level; prints one line of progress
// per script and a summary table.
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class World;
}

namespace engine::headless {

struct AutoplayOptions {
    std::filesystem::path contentDir;
    std::string build;
    // The scripts: <content>/playthroughs/<build>/level-*.script, in name order.
    std::string prefsPath = ":memory:";
    int fps = 60;
    uint64_t seed = 0;
    bool verbose = false;  // also print each run's readable account
    bool quiet = false;    // print only the summary table and errors
    // Saved values shown after each script: {column title, pref key}. The
    // game decides which of its keys tell the story of the day.
    std::vector<std::pair<std::string, std::string>> columns;
    // What the game says of the level when its script ended: "won",
    // "failed" or "not finished". Unset: "-". Whether the script's checks
    // held is reported beside it.
    std::function<std::string(World&)> outcome;
};

// Exit status: 0 every script passed, 1 one failed (the rest are not
// played), 2 bad arguments or content, or a save that is not fresh.
int runAutoplay(const AutoplayOptions& options, std::ostream& out, std::ostream& err);

}  // namespace engine::headless
