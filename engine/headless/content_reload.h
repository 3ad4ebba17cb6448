#pragma once
// Content hot reload for a running game (`familyday play`): content files
// that change on disk are picked up between frames. Only the changed files
// are parsed (the rest come from the process's parsed-content cache); the
// scene that is showing is built again from the new content, the save
// kept, so a level whose number the save holds starts again as Restart
// starts it. Bad content changes nothing that runs: a file that does not
// parse, or a scene that cannot be built from it, leaves the running scene
// as it was, and the error (file:line:column and the loader's message) is
// kept until a later change loads cleanly.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/content_watch.h"

namespace engine {
class World;
struct Build;
}  // namespace engine

namespace engine::headless {

class ContentReload {
public:
    // Watches `contentDir`; the world runs the build `buildName` from there.
    ContentReload(World& world, std::filesystem::path contentDir, std::string buildName);
    ~ContentReload();

    struct Outcome {
        std::vector<std::filesystem::path> files;  // what changed
        std::string error;                         // empty: the new content runs
        double milliseconds = 0;                   // parsing and building
    };
    // Called every frame. Reads what the watch reported at most ten times a
    // second and reloads once the changes have been quiet for a tenth of a
    // second (an editor's save can come in several writes). Returns what a
    // reload did, or nothing when none ran.
    std::optional<Outcome> poll();
    // Reloads now for these changed files (absolute paths under the folder).
    Outcome reload(const std::vector<std::filesystem::path>& files);

    // Called just before a reload that poll() starts, with the files that
    // changed: what must end while the old content still runs (a recording).
    void setBeforeReload(std::function<void(const std::vector<std::filesystem::path>&)> fn) {
        beforeReload_ = std::move(fn);
    }

    bool watching() const { return watch_.ok(); }
    const std::string& whyNotWatching() const { return watch_.whyNot(); }
    // The last error, until content loads cleanly again.
    const std::string& error() const { return error_; }

private:
    using Clock = std::chrono::steady_clock;
    World& world_;
    std::filesystem::path contentDir_;
    std::string buildName_;
    ContentWatch watch_;
    std::vector<std::filesystem::path> pending_;
    Clock::time_point lastRead_{}, lastChange_{};
    std::string error_;
    // Builds replaced by a reload stay alive: a front end may still hold
    // references into them (its controls).
    std::vector<std::shared_ptr<const Build>> builds_;
    std::function<void(const std::vector<std::filesystem::path>&)> beforeReload_;
};

// "content: 2 changed files reloaded in 14.1 ms" (or "refused"), as a run
// tells a person at each reload.
std::string reloadNote(const ContentReload::Outcome& outcome);

class RunContext;
// Watch mode of a scripted run (play --script, run --render): content saved
// while it runs is picked up between its frames and each reload is told to
// `said`. A reload that fails leaves the last good content running and the
// script going on; its errors are not the run's.
void reloadBetweenFrames(RunContext& ctx, ContentReload& reload,
                         std::function<void(const ContentReload::Outcome&)> said);

}  // namespace engine::headless
