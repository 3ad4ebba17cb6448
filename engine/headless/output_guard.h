#pragma once
// The one rule every file a run writes passes before it is opened: the save,
// the trace, the JUnit file, screenshots, pictures, analytics.jsonl and
// recordings. A run may write a file only where that destroys nothing of the
// run's own and nothing outside what it was asked to write:
//
//   - never the save or its log files (-wal, -shm, -journal);
//   - never a script of the run;
//   - never in the content folder, judged on the path with every link
//     resolved (a link whose target does not exist yet included);
//   - never a file another output of the same run already uses (two outputs
//     on one file mix or lose what they write); one output may write its own
//     file again (a script taking the same screenshot twice);
//   - never a folder, FIFO, device or socket (a FIFO with no reader would
//     hang the run), also at the end of a link.
//
// The session (session.h) makes one guard per run and claims the save,
// analytics.jsonl and the trace on it; whatever else writes a file during the
// run (a screenshot, a recording) claims it on the same guard first, so that
// the rules are the same for every file. A guard is made on the main thread
// and used there.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine::headless {

// A claim refused: the message says which file, what it is to the run and
// what to do ("error: " not included).
struct OutputRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class OutputGuard {
public:
    OutputGuard() = default;
    // contentDir: the run's content (empty: none); scripts: the files the run reads.
    OutputGuard(std::filesystem::path contentDir, std::vector<std::filesystem::path> scripts);

    // The save at `prefsPath` (":memory:": none): not a script, not in the
    // content folder, not a file an output already claimed. Claims it and its
    // log files, so that no output may be written there afterwards.
    // Returns why not, or nothing.
    std::optional<std::string> claimSave(const std::string& prefsPath);
    // A file the run will write as `use` (the option or the output's name:
    // "--trace", "screenshot", "analytics.jsonl"). Returns why not, or nothing;
    // once allowed, the file is the use's own for the rest of the run.
    // `advice` ends a refusal in place of "Give another ... file", for a file
    // whose path the person did not choose (analytics.jsonl beside the save).
    std::optional<std::string> claim(std::string_view use, const std::filesystem::path& file,
                                     std::string_view advice = {});
    // As claim, throwing OutputRefused.
    void require(std::string_view use, const std::filesystem::path& file);
    // A folder the run writes files into (`--pictures DIR`): not in the
    // content folder and not something other than a folder. Each file
    // written there is claimed in its turn.
    std::optional<std::string> claimFolder(std::string_view use, const std::filesystem::path& dir);

    // `path` with every link resolved, also one whose target does not exist
    // yet and links through missing folders; absolute and without . or ..
    static std::filesystem::path resolved(const std::filesystem::path& path);

private:
    struct Claimed {
        std::filesystem::path file;  // as given
        std::filesystem::path real;  // resolved()
        std::string what;            // "the save", "the run's --trace file"
        std::string use;             // the output that claimed it; empty for inputs
        bool input = false;          // a script or the save: writing it destroys it
    };
    std::optional<std::string> inContent(std::string_view use, const std::filesystem::path& file,
                                         const std::string& advice) const;
    const Claimed* holder(const std::filesystem::path& file,
                          const std::filesystem::path& real) const;

    std::filesystem::path contentDir_;
    std::vector<Claimed> claimed_;
};

// Writes `bytes` as the whole of `file`, or leaves what stood there: they go
// into a file beside it that is renamed over it, so a failed write (a full
// disk) never leaves a cut file. A link is followed, as the trace and
// analytics.jsonl, which are written as they grow, follow it and as the
// guard judges the file at its end: the file the link leads to is replaced
// (made when missing) and the link stays. Returns why not, or nothing.
std::optional<std::string> writeWholeFile(const std::filesystem::path& file,
                                          std::string_view bytes);

}  // namespace engine::headless
