#pragma once
// `familyday test`: every script under the given paths, each in a fresh world
// in a process of its own (up to `jobs` at once), one line per script in path
// order whatever finished first, a summary last, and a JUnit XML file for CI.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace engine::headless {

struct TestOptions {
    std::filesystem::path contentDir;
    std::string build;
    std::vector<std::filesystem::path> paths;  // script files, or folders searched for *.script
    int jobs = 1;
    std::optional<std::filesystem::path> junit;
    int fps = 60;
    uint64_t seed = 0;
    bool quiet = false;    // only failures, errors and the summary
    bool verbose = false;  // also each failure's whole message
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
