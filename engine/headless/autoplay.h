#pragma once
// Plays a sequence of scripts on one save, each in a fresh world, as a
// person would play the day level after level; prints one line of progress
// per script and a summary table.
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/headless/session.h"

namespace engine {
class World;
struct LevelOutcome;
}  // namespace engine

namespace engine::headless {

class RunView;
class OutputGuard;

// Looks on as the day is played (pictures of each level): told when each
// level starts, with the view that sees its frames, and when it ends.
class LevelWatcher {
public:
    virtual ~LevelWatcher() = default;
    // The view for this level's run (null: none). Files it writes are
    // claimed on `outputs`, the day's output guard, first.
    virtual RunView* levelStarted(const std::string& level, OutputGuard& outputs) = 0;
    virtual void levelEnded(World& world, const std::string& level, const std::string& outcome) = 0;
};

// One column of the summary: a title and the saved keys it adds up (a
// missing key reads 0). One key shows its value; a row of won markers shows
// how many levels are won.
struct SummaryColumn {
    std::string title;
    std::vector<std::string> keys;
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
    // Saved values shown after each script. When empty, the build's own
    // choice is used: settings "autoplay": {"columns": [{"title": "cash",
    // "keys": ["Cash"]}, ...]}, since each build keeps its progress under
    // keys of its own.
    std::vector<SummaryColumn> columns;
    // Every level's trace events as JSON lines, one file for the day (frame
    // numbers start again with each level's world).
    std::optional<std::filesystem::path> traceFile;
    bool strictPrefs = false;  // as for a single run: a damaged save stops the day
    bool noAnalytics = false;  // as for a single run: no analytics.jsonl beside a prefs file
    LevelWatcher* watcher = nullptr;
    // Folders the day writes files into, guarded like its other outputs
    // ({"--pictures", dir}).
    std::vector<std::pair<std::string, std::filesystem::path>> folders;
};

// What the game reported of a level by the time its script ended (its
// world's outcome events): "won" once any win was reported (a win shown over
// a time-out is a win, as the player sees it), else "failed" once a failure
// was, else "not finished". Whether the script's checks held is reported
// beside it.
std::string summariseOutcome(const std::vector<LevelOutcome>& outcomes);

// Exit status: 0 every script passed, 1 one failed (the rest are not
// played), 2 bad arguments or content, or a save that is not fresh or could
// not be written, 128 + N stopped by signal N (the save written out first).
// The save is the SQLite file store at options.prefsPath (defined in
// session_files.cpp, beside it).
int runAutoplay(const AutoplayOptions& options, std::ostream& out, std::ostream& err);
// The same day on the save `openSave` gives (the web page's, in memory).
int runAutoplay(const AutoplayOptions& options, const Session::SaveOpener& openSave,
                std::ostream& out, std::ostream& err);

}  // namespace engine::headless
