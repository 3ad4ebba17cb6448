#pragma once
// `familyday test`: every script under the given paths, each in a fresh world
// in a process of its own (up to `jobs` at once), one line per script in path
// order whatever finished first, a summary last, and a JUnit XML file for CI.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::headless {

class RunView;

struct TestOptions {
    std::filesystem::path contentDir;
    std::string build;
    std::vector<std::filesystem::path> paths;  // script files, or folders searched for *.script
    int jobs = 1;
    std::optional<std::filesystem::path> junit;
    int fps = 60;
    uint64_t seed = 0;
    bool quiet = false;    // only failures, errors and the summary
    bool verbose = false;  // prints the same: a failure always shows its whole message
    // Keep only the scripts whose path contains this (case ignored); none
    // kept is an error.
    std::string match;
    // As for a single run; each script's save is in memory, which has no analytics.jsonl.
    bool noAnalytics = false;
    // A script still running after this many seconds of wall time is
    // stopped: an error naming the line it was at.
    double timeoutSeconds = 300;
    // A picture of the frame each failing script failed at, DIR/<script's
    // name>.png, named in the JUnit file; `makeView` gives the drawing (made
    // in the script's own process; null, saying why, where nothing can draw).
    std::optional<std::filesystem::path> picturesOnFailure;
    std::function<std::unique_ptr<RunView>(std::string& whyNot)> makeView;
};

// The outcome of one script.
struct TestOutcome {
    std::string script;   // as found under the paths given
    int status = 2;       // 0 passed, 1 failed, 2 error
    std::string message;  // empty when passed
    int line = 0;
    double gameTime = 0;
    double wallSeconds = 0;
    std::vector<std::string> warnings;  // of the script, as read
    std::string picture;                // the failure's picture, when one was written
};

// The scripts under the paths, sorted, or an error naming a path that holds none.
std::vector<std::filesystem::path> findScripts(const std::vector<std::filesystem::path>& paths,
                                               std::string& error);

// JUnit XML: one test suite for the build, one test case per script.
std::string junitXml(const std::string& build, const std::vector<TestOutcome>& outcomes);

// Exit status: 0 every script passed, 1 one failed, 2 an error (a script
// that cannot be read or run, bad content) or bad arguments.
int runTests(const TestOptions& options, std::ostream& out, std::ostream& err);

}  // namespace engine::headless
