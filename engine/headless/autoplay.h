#pragma once
// Plays a sequence of scripts on one save, each in a fresh world, as a
// person would play the day level after level; prints one line of progress
// per script and a summary table.
#include <filesystem>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class World;
}

namespace engine::headless {

class RunView;

// Looks on as the day is played (pictures of each level): told when each
// level starts, with the view that sees its frames, and when it ends.
class LevelWatcher {
public:
    virtual ~LevelWatcher() = default;
    // The view for this level's run (null: none).
    virtual RunView* levelStarted(const std::string& level) = 0;
    virtual void levelEnded(World& world, const std::string& level, const std::string& outcome) = 0;
};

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
    LevelWatcher* watcher = nullptr;
};

// Exit status: 0 every script passed, 1 one failed (the rest are not
// played), 2 bad arguments or content, or a save that is not fresh.
int runAutoplay(const AutoplayOptions& options, std::ostream& out, std::ostream& err);

}  // namespace engine::headless
