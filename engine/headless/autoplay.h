#pragma once
// Plays a sequence of scripts on one save, each in a fresh world, as a
// person would play the day level after level; prints one line of progress
// per script and a summary table.
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    // Every level's trace events as JSON lines, one file for the day (frame
    // numbers start again with each level's world).
    std::optional<std::filesystem::path> traceFile;
    bool strictPrefs = false;  // as for a single run: a damaged save stops the day
    // Saved values shown after each script: {column title, pref key}. The
    // game decides which of its keys tell the story of the day.
    std::vector<std::pair<std::string, std::string>> columns;
};

// Exit status: 0 every script passed, 1 one failed (the rest are not
// played), 2 bad arguments or content, or a save that is not fresh or could
// not be written, 128 + N stopped by signal N (the save written out first).
int runAutoplay(const AutoplayOptions& options, std::ostream& out, std::ostream& err);

}  // namespace engine::headless
