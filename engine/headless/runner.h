#pragma once
// Runs a parsed script against a world, frame by frame, and reports the first
// expectation that did not hold. The command-line program (`familyday run`)
// and any later subcommand (autoplay) drive a world through this.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/headless/script.h"

namespace engine {
class World;
class Object;
class Prefs;
class PrefStore;
struct Build;
}  // namespace engine

namespace engine::headless {

class TraceFileSink;
class OutputGuard;

// Thrown by RunContext::fail: an expectation did not hold (exit status 1).
struct CheckFailure : std::runtime_error {
    CheckFailure(std::string expected, std::string found);
    std::string expected, found;
};
// Thrown by RunContext::scriptError: the script asks for something the
// content cannot give (an unknown scene) (exit status 2).
struct ScriptRunError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Thrown by RunContext::frame and loads: content loaded during the run was bad.
struct ContentFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Thrown by RunContext::frame after a stop signal (see StopSignals).
struct Interrupted : std::runtime_error {
    explicit Interrupted(int signal);
    int signal;
};

// While one lives, SIGINT and SIGTERM do not end the process at once: the
// run stops at the end of the current frame (RunContext::frame throws
// Interrupted), so that the save and the trace are written out before the
// program leaves with status 128 + the signal. A second signal ends it at once.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // The signal that asked the run to stop, or 0.
    static int received();
};

// What a run that draws shows (`run --render`, a window): it sees the world
// after every frame and writes pictures for `screenshot`. It only reads the
// world: a run with a view gives the same trace as one without.
class RunView {
public:
    virtual ~RunView() = default;
    virtual void frameDone(World& world) = 0;
    // Writes a PNG of what the screen shows now; throws std::runtime_error
    // saying why when it cannot.
    virtual void screenshot(World& world, const std::filesystem::path& file) = 0;
};

// Frames covering that much real time at fps: ceil(seconds * fps), tolerant
// of the rounding of decimal inputs (0.1 s at 30 fps is 3 frames, not 4).
int64_t framesFor(double seconds, int fps);

// What a running step may use.
class RunContext {
public:
    RunContext(World& world, int fps) : world_(world), fps_(fps) {}
    World& world() { return world_; }
    const World& world() const { return world_; }
    int fps() const { return fps_; }
    float frameSeconds() const { return 1.0f / static_cast<float>(fps_); }
    // framesFor(seconds, fps()).
    int64_t framesFor(double seconds) const;

    // One frame of 1/fps real seconds, then the frame-end callback. Throws
    // ContentFailure when content loaded by the frame had errors.
    void frame();
    // Runs after every frame: where the run makes the frame's output durable
    // (the trace file's lines).
    void setFrameEnd(std::function<void()> fn) { frameEnd_ = std::move(fn); }
    // Runs once the last command is done, before "run-ended" is traced: where
    // the run's last save writes become durable. What it throws ends the run
    // as an error.
    void setRunEnd(std::function<void()> fn) { runEnd_ = std::move(fn); }
    void frames(int64_t n);
    // Runs after every frame, once the view has seen it: where a watch picks
    // up content saved meanwhile (play --script, run --render).
    void setBetweenFrames(std::function<void()> fn) { betweenFrames_ = std::move(fn); }
    // The content errors reported so far count as said: a reload that
    // failed shows its own, and the last good content goes on running.
    void acceptContentErrors();
    // Loads a scene now; an unknown scene is a ScriptRunError, bad content a
    // ContentFailure.
    void loadScene(const std::string& name);
    // Throws ContentFailure when content errors were reported since the last check.
    void checkContent();
    // Runs frames until the scene loaded last has had its first frame (its
    // first-frame hooks and one update): none when it already has, at most 8.
    void finishSceneStart();

    // The object, or a failed expectation saying why there is none. A
    // "Name" several objects share is logged as a warning the first time.
    Object& resolve(const ScriptRef& ref);
    RefResolution tryResolve(const ScriptRef& ref) const;
    // Those warnings, in order (`test` prints them beside the script's line).
    const std::vector<std::string>& ambiguities() const { return ambiguities_; }

    [[noreturn]] void fail(std::string expected, std::string found);
    [[noreturn]] void scriptError(std::string message);

    // A saved value as it stood when the script's set-up commands had run
    // (0 when missing then): the base of `pref KEY gained N`.
    int32_t prefBaseline(const std::string& key) const;
    void takePrefBaseline();

    // Every log message written since the run began, in order.
    const std::vector<std::string>& logMessages() const { return logMessages_; }

    // An expectation held: what it found goes to the listener (`run
    // --verbose` prints it); never traced, so the trace is the same at every
    // verbosity.
    void held(const std::string& condition, const std::string& found) const {
        if (onHeld_) onHeld_(condition, found);
    }
    void setHeldListener(std::function<void(const std::string&, const std::string&)> f) {
        onHeld_ = std::move(f);
    }

    // Runs by name of "Type.operation" since the last call for it (then 0).
    int64_t takeCalls(const std::string& call);
    // The run's drawing, if it has one (null headless).
    RunView* view() const { return view_; }
    void setView(RunView* v) { view_ = v; }
    // The run's output guard: every file a command writes is claimed on it
    // first (null: a run that writes no files of its own).
    OutputGuard* outputs() const { return outputs_; }
    void setOutputs(OutputGuard* g) { outputs_ = g; }
    // A remark for the person running the script (standard error), never
    // traced; each distinct text once per run.
    void noteOnce(const std::string& text);
    void setNoteListener(std::function<void(const std::string&)> f) { onNote_ = std::move(f); }

private:
    friend class ScriptRunner;
    World& world_;
    int fps_;
    std::function<void()> frameEnd_;
    std::function<void()> runEnd_;
    std::function<void()> betweenFrames_;
    OutputGuard* outputs_ = nullptr;
    std::size_t contentErrorsSeen_ = 0;
    std::vector<std::string> logMessages_;
    std::vector<std::pair<std::string, int32_t>> prefBaseline_;
    std::function<void(const std::string&, const std::string&)> onHeld_;
    // The frame count at which the last scene went live (shared with the
    // trace sink that notes it).
    std::shared_ptr<int64_t> sceneLiveFrame_ = std::make_shared<int64_t>(-1);
    // Shared with the trace sink that counts, which may outlive the runner.
    std::shared_ptr<std::map<std::string, int64_t, std::less<>>> calls_ =
        std::make_shared<std::map<std::string, int64_t, std::less<>>>();
    // Names whose ambiguity has been reported: each is reported once a run.
    mutable std::vector<std::string> ambiguousNamesReported_;
    RunView* view_ = nullptr;
    std::vector<std::string> notes_;
    std::function<void(const std::string&)> onNote_;
    mutable std::vector<std::string> ambiguities_;
};

enum class RunStatus { Passed = 0, Failed = 1, Error = 2 };

struct RunResult {
    RunStatus status = RunStatus::Passed;
    // Empty when passed. Failed: "script.txt:7: expect active \"Win\"\n  expected: ...\n  found:
    // ...".
    std::string message;
    int line = 0;  // the script line that failed (0: none)
    // A stop signal that came before the run ended (0: none): the run is
    // "interrupted", whatever its commands did, and exits 128 + the signal.
    int signal = 0;
    int exitCode() const { return signal ? 128 + signal : static_cast<int>(status); }
};

// Owns the world's script-facing sinks: log messages are recorded for
// `expect log` and traced as "log" events; each command is traced as a
// "script" event and a failure as a "fail" event. Create it before loading
// anything so that nothing logged is missed.
class ScriptRunner {
public:
    ScriptRunner(World& world, int fps);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Runs the leading set-up commands, loads the build's first scene unless
    // one of them loaded a scene, then the rest. Stops at the first failure.
    // The last trace event is "run-ended" (status, line, frames, gameTime).
    RunResult run(const Script& script);
    RunContext& context() { return ctx_; }

    // The same run fed a piece at a time, for a script that is written as it
    // is played (a recording): runSetup runs the leading set-up commands and
    // the first scene's start and says where the rest begins; runOne one
    // command after them; traceEnd the run's end (the run end callback, see
    // RunContext::setRunEnd) and the "run-ended" event, returning the result
    // as it ended (an error of the callback, a stop signal). run() is these three.
    RunResult runSetup(const Script& script, std::size_t& next);
    RunResult runOne(const Script& script, const ScriptCommand& command);
    RunResult traceEnd(RunResult result, const std::string& file = {});

private:
    RunResult runCommand(const Script& script, const ScriptCommand& cmd, bool inSetup);
    World& world_;
    RunContext ctx_;
    int logSink_ = 0;
};

// ---- the whole run, as the command line asks for it -----------------------------

// The end of every frame of a run on a save: hands the frame's save writes to
// the store's writer and writes the trace file's lines, holding back those of
// the frames whose writes (or an earlier frame's) are not yet durable; the
// game does not wait for the disk. So, after a kill at any moment, every save
// write in the trace file is in the save; the save may hold the writes of
// the last few frames that the file does not show yet. When a commit fails,
// the lines held back are dropped, never written: the trace shows a write
// only once it is in the save. Lines traced after that (what the failure
// was, how the run ended) are written.
class SaveAndTrace {
public:
    SaveAndTrace(Prefs& prefs, TraceFileSink* trace) : prefs_(prefs), trace_(trace) {}
    // Throws PrefStoreError once a save write has failed.
    void frameDone();
    // Every write made so far durable, its lines written. Throws as frameDone.
    void settle();
    // Every write durable and every line written: the end of a run or a
    // level. Throws as frameDone; the lines are written all the same.
    void finish();
    bool failed() const { return failed_; }

    // Lines held back beyond this many bytes make the game wait for the disk.
    static constexpr std::size_t kMaxHeldBytes = std::size_t{4} << 20;

private:
    void lose();
    // Writes the lines of every frame whose writes are durable now.
    void writeDurableLines();
    Prefs& prefs_;
    TraceFileSink* trace_;
    // Frames whose lines are held: the trace's pending bytes up to the end of
    // the last frame that needed `batches` handed batches durable (frames
    // that handed nothing new share their predecessor's entry).
    struct Held {
        uint64_t batches;
        std::size_t end;
    };
    std::deque<Held> held_;
    bool failed_ = false;
};

struct RunOptions {
    std::filesystem::path contentDir;
    std::string build;
    std::filesystem::path script;
    std::string prefsPath = ":memory:";
    int fps = 60;
    uint64_t seed = 0;
    std::optional<std::filesystem::path> traceFile;  // "-": standard output, instead of the account
    bool quiet = false;
    bool verbose = false;  // also print what each check that held found
    // Keep only the account lines that contain one of these (case ignored);
    // none: every line.
    std::vector<std::string> accountFilter;
    // Off: no analytics.jsonl beside a prefs file (a store in memory has none).
    bool noAnalytics = false;
    // A damaged save is not moved aside: the run stops (status 2) and the file
    // stays where it is, so that QA notices.
    bool strictPrefs = false;
    // Draws every frame and answers `screenshot` (`--render`); none: those lines are skipped.
    RunView* view = nullptr;
    // Content saved while the run goes is picked up between frames
    // (`--render`: a run a person watches); each reload is said on `err`.
    bool watchContent = false;
};

// The steps a run starts with; each writes "error: ..." to `err` and returns
// nothing when it fails (the caller exits with status 2).
// A build that is not there is named with the nearest names that are.
std::shared_ptr<Build> openBuild(const std::filesystem::path& contentDir, const std::string& name,
                                 std::ostream& err);
// The builds of a content folder (builds/NAME.json), sorted.
std::vector<std::string> buildNames(const std::filesystem::path& contentDir);
// Read against the build's vocabulary (vocabularyOf), which every caller
// must give. Warnings of the script go to `err` as "warning: ...".
std::optional<Script> openScript(const std::filesystem::path& file, std::ostream& err,
                                 const ScriptVocabulary& vocabulary);
// What scripts for this build may name: its scenes, the save keys its
// settings declare ("saveKeys": [...]) and the declared virtual buttons.
// Throws std::invalid_argument naming the settings key when "saveKeys" is not
// an array of names.
ScriptVocabulary vocabularyOf(const Build& build);
// A damaged save moved aside is reported on `err` as a warning, always; with
// strict, it is left in place and the open fails. A file store commits on its
// writer thread (PrefStore::Commit::Behind): drive it with SaveAndTrace.
// (In session_files.cpp, with everything else that reaches the file store,
// so that a program that keeps its save elsewhere links no SQLite.)
std::shared_ptr<PrefStore> openPrefs(const std::string& path, bool strict, std::ostream& err);
// Opens the trace file; a failure says why on `err`.
bool openTrace(TraceFileSink& sink, const std::filesystem::path& file, std::ostream& err);

// The most frames a script can run: each command at its longest (an `until`
// at its limit). Runs beyond kLongRunFrames, about a minute of wall time in
// the busiest scenes, say so before they start.
int64_t longestFrames(const Script& script, int fps);
constexpr int64_t kLongRunFrames = 3'000'000;
// The account line passes the filter: it contains one of the texts, case
// ignored (an empty filter passes everything).
bool accountLineKept(std::string_view line, const std::vector<std::string>& filter);

// "note: FILE can run up to N frames (...)" when that is more than
// kLongRunFrames, else nothing.
std::optional<std::string> longRunNote(const std::string& label, int64_t frames, int fps);

// Loads the build, opens the prefs, makes a world, runs the script. The
// readable account goes to `out` (unless quiet); failures and errors to `err`.
// Returns the exit status: 0 passed, 1 an expectation failed, 2 bad
// arguments, script, content or save, 128 + N stopped by signal N.
// Component types must be registered first.
int runHeadless(const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace engine::headless
