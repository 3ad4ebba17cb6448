#pragma once
// One way to open a session of the game, for every command that plays
// (`run`, `autoplay`, `test`, `play`, and any later front end): the build,
// its scripts read against its vocabulary, the output guard (the save,
// analytics.jsonl, the trace and the other output files claimed on it, see
// output_guard.h), the save (locked for the whole session), the trace file
// and the stop signals, in that order, each step refusing with status 2
// before the next is taken. So a command cannot skip a check another one
// makes, and what one refuses they all refuse alike.
//
//   std::unique_ptr<Session> s = Session::open(options, out, err);
//   if (!s) return 2;                         // said why on err
//   World world;
//   ScriptRunner runner(world, options.fps);
//   s->attach(world, &runner, seed);          // build, save, seed, trace, frame end
//   RunResult r = runner.run(s->scripts()[0]);
//   int status = s->finish(r, err);
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/headless/output_guard.h"
#include "engine/headless/runner.h"
#include "engine/headless/script.h"

namespace engine {
class World;
class Prefs;
struct Build;
}  // namespace engine

namespace engine::headless {

class TraceFileSink;

struct SessionOptions {
    std::filesystem::path contentDir;
    std::string build;
    // The scripts the session plays, or may read (see readScripts); none may
    // be written by the session.
    std::vector<std::filesystem::path> scripts;
    // Off: the scripts are only guarded, and read later (`test` reads each
    // in a process of its own, where an unreadable one is that script's error).
    bool readScripts = true;
    std::string prefsPath = ":memory:";
    bool strictPrefs = false;  // a damaged save stops the session instead of moving aside
    bool analytics = true;     // analytics.jsonl beside a save file
    // "-": standard output (JSON lines instead of the readable account).
    std::optional<std::filesystem::path> traceFile;
    // Other files the session writes, by the option that names them
    // ({"--junit", file}); claimed on the guard before anything is opened.
    std::vector<std::pair<std::string, std::filesystem::path>> outputs;
    // Folders files are written into ({"--pictures", dir}).
    std::vector<std::pair<std::string, std::filesystem::path>> folders;
    int fps = 60;
    // SIGINT and SIGTERM stop the session at a frame's end (see StopSignals).
    bool stopSignals = true;
};

class Session {
public:
    // Opens the save the session plays on, from the options' prefsPath and
    // strictPrefs; null after saying why on `err`.
    using SaveOpener =
        std::function<std::shared_ptr<Prefs>(const SessionOptions& options, std::ostream& err)>;

    // Each step in turn; a step that fails says why on `err` ("error: ...")
    // and nothing is returned (exit status 2). Warnings of the scripts and a
    // damaged save moved aside go to `err` too. JSON lines for "-" go to `out`.
    // The save is the SQLite file store's (openPrefs); this one is defined
    // in session_files.cpp, beside it.
    static std::unique_ptr<Session> open(const SessionOptions& options, std::ostream& out,
                                         std::ostream& err);
    // The same steps, the save opened by `openSave` (a front end that keeps
    // it elsewhere: the web page's browser storage).
    static std::unique_ptr<Session> open(const SessionOptions& options, const SaveOpener& openSave,
                                         std::ostream& out, std::ostream& err);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const SessionOptions& options() const { return options_; }
    const std::shared_ptr<Build>& build() const { return build_; }
    const ScriptVocabulary& vocabulary() const { return vocabulary_; }
    // Read, in the order given (empty without readScripts).
    const std::vector<Script>& scripts() const { return scripts_; }
    // The save (a store in memory for ":memory:").
    const std::shared_ptr<Prefs>& prefs() const { return prefs_; }
    // Claim every other file the session writes here (screenshots, recordings).
    OutputGuard& outputs() { return guard_; }
    bool traceToOut() const;

    // Gives a fresh world the session: the build, the save, the seed, the
    // analytics file, the trace (file or standard output) and the guard. With
    // a runner, every frame's end hands its save writes to the disk, the
    // trace shows them once they are durable, a failed save write is traced
    // ("save-failed": which keys, why) and stops the run, and the run ends
    // with every write durable (RunEnd::Settle), or, when another run on the
    // same save follows (autoplay's next level), with its writes handed over
    // like a frame's (RunEnd::HandOver): a commit that fails then stops the
    // next run, and the session's finish() waits for the rest.
    // TraceSinks::None leaves the trace's sinks to the caller, who then
    // writes to traceFile() itself (a recording keeps its lines apart).
    enum class TraceSinks { Session, None };
    enum class RunEnd { Settle, HandOver };
    void attach(World& world, ScriptRunner* runner, uint64_t seed,
                TraceSinks sinks = TraceSinks::Session, RunEnd runEnd = RunEnd::Settle);
    // The trace file (null without one, or for "-").
    TraceFileSink* traceFile() const { return trace_.get(); }
    // The end of a frame, for a loop that steps the world itself (`play`);
    // throws PrefStoreError once a save write failed (traced as with a runner).
    void frameDone(World& world);
    // Writes out the save and the trace. Returns the exit status: the run's
    // (128 + N when a stop signal came before it ended), or 2 when the save
    // or the trace could not be written (said on `err`).
    int finish(const RunResult& result, std::ostream& err);

private:
    explicit Session(const SessionOptions& options);
    void traceSaveFailure(World& world, const std::exception& e);

    SessionOptions options_;
    std::unique_ptr<StopSignals> stopSignals_;
    std::shared_ptr<Build> build_;
    ScriptVocabulary vocabulary_;
    std::vector<Script> scripts_;
    OutputGuard guard_;
    std::shared_ptr<Prefs> prefs_;
    std::unique_ptr<TraceFileSink> trace_;
    std::unique_ptr<SaveAndTrace> saveAndTrace_;
    std::ostream* out_ = nullptr;
    std::ostream* err_ = nullptr;
    void sayWriteBack();
    void sayAnalyticsFailure(World& world);
    bool saveFailed_ = false;
    // Each world of a run has its own analytics writer, so a file that cannot
    // be written would fail once per level: the run says it once.
    std::vector<std::filesystem::path> analyticsFailuresSaid_;
};

}  // namespace engine::headless
