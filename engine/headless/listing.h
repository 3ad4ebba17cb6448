#pragma once
// What a script can name, listed: the objects of a build's scene, the
// registered component types, the script commands and conditions, the
// shipped scripts of a build, and the build's controls (keys and sticks). Plain text for people,
// JSON for tools.
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace engine::headless {

struct ListOptions {
    std::string what;  // objects, types, commands, scripts or controls
    std::filesystem::path contentDir;
    std::string build;  // objects, scripts, controls
    std::string scene;  // objects
    std::string match;  // keeps what contains it, case ignored ("" keeps all)
    bool json = false;
    bool quiet = false;  // names only
    bool verbose =
        false;  // objects: also every field value; scripts: every comment line at the top
};

// Exit status: 0 listed (also when nothing matched), 2 bad arguments or content.
int runList(const ListOptions& options, std::ostream& out, std::ostream& err);

// The shipped scripts of a build, relative to the content folder, sorted:
// scripts/<build>/**.script, scripts/<build>.script, playthroughs/<build>/*.script.
std::vector<std::filesystem::path> shippedScripts(const std::filesystem::path& contentDir,
                                                  const std::string& build);

}  // namespace engine::headless
