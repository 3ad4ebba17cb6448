/*
 * Runs a parsed script against a World: each command becomes a step on the RunContext, which
 * advances the world frame by frame and throws when a check, the content or a stop signal ends
 * things. ScriptRunner turns those exceptions into a RunResult and traces the commands and the
 * run's end. SaveAndTrace keeps the trace file from telling of saves that are not yet on disk, by
 * holding each frame's lines until its writes are durable. The functions at the end prepare a run:
 * they load and check the build, gather the names a script may use, open script and trace, and
 * estimate the run's length.
 */
#include "engine/headless/runner.h"

#include <fmt/format.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <iterator>
#include <ostream>

#include "engine/ads/ad_sdk.h"
#include "engine/analytics/analytics.h"
#include "engine/content/build.h"
#include "engine/content/content_library.h"
#include "engine/core/prefs.h"
#include "engine/core/world.h"
#include "engine/headless/account.h"
#include "engine/headless/hints.h"

namespace engine::headless {

// ---- stop signals ----------------------------------------------------------------------

namespace {

// The handler does nothing but store into this; a volatile sig_atomic_t is what the language lets
// a handler write. The frame loop reads it between steps.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int signal) {
    stopSignal = signal;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM};
// Same index as kStopSignals. There is one shared set, so only one StopSignals may live at a time.
struct sigaction previousActions[std::size(kStopSignals)];

}  // namespace

Interrupted::Interrupted(int s)
    : std::runtime_error(fmt::format(
          "stopped by signal {} ({}); the save and the trace were written out", s, ::strsignal(s))),
      signal(s) {}

StopSignals::StopSignals() {
    // Cleared before the handlers go in, so a signal that arrives while they are being installed
    // is kept.
    stopSignal = 0;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // One signal asks; the handler then goes, so a second one ends the process.
    action.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &action, &previousActions[i]);
}

StopSignals::~StopSignals() {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &previousActions[i], nullptr);
}

// Gives the last signal, or 0. Reading does not clear it, so both the frame that throws
// Interrupted and traceEnd see the same one.
int StopSignals::received() {
    return stopSignal;
}

// ---- SaveAndTrace ---------------------------------------------------------------------

void SaveAndTrace::lose() {
    // Only at the first failure: what is traced after it (the failure, the
    // run's end) tells of no write the save lacks.
    if (failed_) return;
    failed_ = true;
    // The writer commits nothing after a failed commit, so what it made
    // durable is final: those frames' lines are written (the game may not
    // have seen them durable yet), and only the lines held for the failed
    // commit, and the frame being made, are dropped.
    if (trace_) {
        // Must come before discard(), which would drop the durable frames' lines along with the
        // rest.
        writeDurableLines();
        trace_->discard();
    }
    held_.clear();
}

// Called at the end of each frame. Pairs the trace bytes up to here with the number of save
// batches that must be durable before they may be shown.
void SaveAndTrace::frameDone() {
    // Measured before the writes are handed over, so it marks where this frame's lines end.
    const std::size_t frameEnd = trace_ ? trace_->pendingBytes() : 0;
    // Hands this frame's writes over; the disk catches up behind the game.
    try {
        prefs_.endFrame();
    } catch (...) {
        lose();
        throw;
    }
    if (!trace_) return;
    // This frame's lines may be shown once every batch handed so far is durable.
    const uint64_t needed = prefs_.framesHanded();
    // A frame that handed over no new batch waits for the same one as the frame before, so it only
    // extends that entry.
    if (!held_.empty() && held_.back().batches == needed) {
        held_.back().end = frameEnd;
    } else {
        held_.push_back({needed, frameEnd});
    }
    writeDurableLines();
    // When the disk falls too far behind, waits for it here instead of letting the held lines grow
    // without limit.
    if (trace_->pendingBytes() > kMaxHeldBytes) settle();
}

// Ends are offsets into the pending bytes, so the last durable entry covers those before it. With
// entries {1, 150} and {2, 230} and one batch durable, 150 bytes are flushed and the second entry
// becomes {2, 80}, counted from the new start.
void SaveAndTrace::writeDurableLines() {
    const uint64_t durable = prefs_.framesDurable();
    std::size_t shown = 0;
    bool any = false;
    while (!held_.empty() && held_.front().batches <= durable) {
        shown = held_.front().end;
        held_.pop_front();
        any = true;
    }
    if (!any) return;
    trace_->flush(shown);
    for (Held& h : held_) h.end -= shown;
}

// Once the save's flush returns without throwing, no line has a write left to wait for, so the
// whole trace goes out and the entries are dropped.
void SaveAndTrace::settle() {
    try {
        prefs_.flush();
    } catch (...) {
        lose();
        throw;
    }
    held_.clear();
    if (trace_) trace_->flush();
}

void SaveAndTrace::finish() {
    // Flushes the trace on both ways out. On a failure lose() has run by then and dropped the
    // lines the save does not back; what was traced after an earlier failure, such as the run's
    // end, still reaches the file.
    struct WriteLines {
        TraceFileSink* trace;
        ~WriteLines() {
            if (trace) trace->flush();
        }
    } lines{trace_};
    try {
        prefs_.flush();
    } catch (...) {
        lose();
        throw;
    }
    held_.clear();
}

CheckFailure::CheckFailure(std::string e, std::string f)
    : std::runtime_error("expected " + e + "; found " + f),
      expected(std::move(e)),
      found(std::move(f)) {}

// ---- RunContext ----------------------------------------------------------------------

int64_t framesFor(double seconds, int fps) {
    // Rounds up, so a part of a frame counts as a whole one: 0.01 s at 60 fps is 0.6, hence 1
    // frame. The 1e-9 absorbs floating-point noise: 0.07 * 100 comes out as 7.000000000000001 and
    // must stay 7, not 8.
    if (seconds <= 0) return 0;
    return static_cast<int64_t>(std::ceil(seconds * fps - 1e-9));
}

int64_t RunContext::framesFor(double seconds) const {
    return headless::framesFor(seconds, fps_);
}

// The order matters: the frame-end hook runs before anything here can throw, so a frame that is
// interrupted or has a content error is still closed. The view and the between-frames hook come
// last and run only after a frame that passed both checks.
void RunContext::frame() {
    world_.step(frameSeconds());
    if (frameEnd_) frameEnd_();
    if (const int signal = StopSignals::received()) throw Interrupted(signal);
    checkContent();
    if (view_) view_->frameDone(world_);
    if (betweenFrames_) betweenFrames_();
}

// Marks the errors so far as seen, so that checkContent() throws only for later ones.
void RunContext::acceptContentErrors() {
    contentErrorsSeen_ = world_.contentErrors().size();
}

// The text itself is the key. It is remembered even with no listener set, so a listener added
// later does not hear of it.
void RunContext::noteOnce(const std::string& text) {
    for (const std::string& n : notes_)
        if (n == text) return;
    notes_.push_back(text);
    if (onNote_) onNote_(text);
}

// A count of zero or less runs nothing; an exception from a frame ends the loop early.
void RunContext::frames(int64_t n) {
    for (int64_t i = 0; i < n; ++i) frame();
}

void RunContext::finishSceneStart() {
    // A first frame that loads yet another scene is waited for too, but only
    // a few times over: scenes that hand on to each other every frame would
    // otherwise hold the script for ever.
    constexpr int kMostFrames = 8;
    // sceneLiveFrame_ is set by the trace sink on each "scene" event. With a scene live at frame
    // 40, frames run until frameCount passes 40; another scene event on the way moves the mark. If
    // the count is already past it, nothing runs.
    for (int i = 0; i < kMostFrames && world_.time().frameCount <= *sceneLiveFrame_; ++i) frame();
}

void RunContext::checkContent() {
    const auto& errors = world_.contentErrors();
    if (errors.size() <= contentErrorsSeen_) return;
    std::string all;
    for (std::size_t i = contentErrorsSeen_; i < errors.size(); ++i)
        all += (all.empty() ? "" : "\n") + errors[i];
    // Moved on before the throw, so each error is reported once. With 2 seen and 4 in the list,
    // the third and fourth are thrown together, one per line.
    contentErrorsSeen_ = errors.size();
    throw ContentFailure(all);
}

// Looks the name up in the build first, so that a misspelt scene gets a message listing the scenes
// there are.
void RunContext::loadScene(const std::string& name) {
    const Build* build = world_.build();
    if (!build || !build->find(name)) {
        std::string names;
        if (build)
            for (const auto& s : build->scenes)
                names += (names.empty() ? "" : ", ") + quoteText(s.name);
        scriptError(fmt::format("the build {} has no scene {} (its scenes: {})",
                                build ? quoteText(build->name) : std::string("(none)"),
                                quoteText(name), names.empty() ? "none" : names));
    }
    bool loaded = world_.loadSceneNow(name);
    // Checked before `loaded`, so the content's own error is reported rather than the general
    // message below.
    checkContent();
    if (!loaded) scriptError(fmt::format("scene {} could not be loaded", quoteText(name)));
}

// Conditions may resolve the same reference again and again, so an ambiguity is warned of once per
// name. The name is the key: a later, different ambiguity under the same name is not added.
RefResolution RunContext::tryResolve(const ScriptRef& ref) const {
    RefResolution r = resolveRef(world_, ref);
    if (!r.ambiguity.empty() &&
        std::find(ambiguousNamesReported_.begin(), ambiguousNamesReported_.end(), ref.name) ==
            ambiguousNamesReported_.end()) {
        ambiguousNamesReported_.push_back(ref.name);
        ambiguities_.push_back(r.ambiguity);
        world_.log().warning(r.ambiguity);
    }
    return r;
}

Object& RunContext::resolve(const ScriptRef& ref) {
    RefResolution r = tryResolve(ref);
    // fail() throws, so the dereference below never meets a null object. The script sees a failed
    // check, not a script error.
    if (!r.object) fail("an object for " + ref.describe(), r.whyNot);
    return *r.object;
}

// Ends the command as Failed: the script ran, but the world was not as expected.
void RunContext::fail(std::string expected, std::string found) {
    throw CheckFailure(std::move(expected), std::move(found));
}

// Ends the command as Error: the script asks for something that cannot be done.
void RunContext::scriptError(std::string message) {
    throw ScriptRunError(std::move(message));
}

// ---- ScriptRunner --------------------------------------------------------------------

int64_t RunContext::takeCalls(const std::string& call) {
    // Returns the calls counted since the last take and starts again from 0: after three calls the
    // first take gives 3 and the next gives 0. A name never called also gives 0.
    auto it = calls_->find(call);
    if (it == calls_->end()) return 0;
    const int64_t n = it->second;
    it->second = 0;
    return n;
}

ScriptRunner::ScriptRunner(World& world, int fps) : world_(world), ctx_(world, fps) {
    // Errors the world already had belong to whoever caused them; starting from the present count
    // keeps them from failing the first command.
    ctx_.contentErrorsSeen_ = world.contentErrors().size();
    // Counts the calls by name for `called`; the trace has no way to remove
    // a sink, so the sink holds the counts, not the runner.
    world.trace().addSink([calls = ctx_.calls_, live = ctx_.sceneLiveFrame_](const TraceEvent& e) {
        if (e.event == "scene") *live = e.frame;
        if (e.event != "call") return;
        auto it = e.fields.find("call");
        if (it != e.fields.end() && it->is_string()) ++(*calls)[it->get<std::string>()];
    });
    // This sink captures the runner itself, unlike the one above, so the destructor has to remove
    // it before the runner goes.
    logSink_ = world.log().addSink([this](LogLevel level, std::string_view message) {
        ctx_.logMessages_.emplace_back(message);
        world_.trace().emit("log", {{"level", logLevelName(level)}, {"message", message}});
    });
}

ScriptRunner::~ScriptRunner() {
    world_.log().removeSink(logSink_);
}

RunResult ScriptRunner::runCommand(const Script& script, const ScriptCommand& cmd, bool inSetup) {
    // Traced before the step runs, so whatever the step emits comes after its command in the
    // trace.
    world_.trace().emit("script", {{"line", cmd.line}, {"command", cmd.source}});
    const std::string where = fmt::format("{}:{}", script.file, cmd.line);
    // The handlers go from special to general: CheckFailure is a std::runtime_error, and the
    // std::exception handler would take it if it stood first. Interrupted ends up in that last one
    // as an Error, and traceEnd() then names the signal.
    try {
        cmd.step->run(ctx_);
        // A load after the set-up holds until the new scene's first frame ran.
        if (cmd.step->loadsScene() && !inSetup) ctx_.finishSceneStart();
        // A step can raise content errors without running a frame, so they are looked for here too
        // and charged to this command.
        ctx_.checkContent();
        return {};
    } catch (const CheckFailure& f) {
        world_.trace().emit("fail",
                            {{"line", cmd.line}, {"expected", f.expected}, {"found", f.found}});
        return {RunStatus::Failed,
                fmt::format("{}: {} failed\n  expected: {}\n  found:    {}", where, cmd.source,
                            f.expected, f.found),
                cmd.line};
    } catch (const ScriptRunError& e) {
        return {RunStatus::Error, fmt::format("{}: {}: {}", where, cmd.source, e.what()), cmd.line};
    } catch (const ContentFailure& e) {
        return {RunStatus::Error,
                fmt::format("{}: {}: content error:\n{}", where, cmd.source, e.what()), cmd.line};
    } catch (const std::exception& e) {
        // A broken extension command or a failed save: the run cannot go on.
        return {RunStatus::Error, fmt::format("{}: {}: {}", where, cmd.source, e.what()), cmd.line};
    }
}

// runSetup calls this after the scene is loaded but before its first frame: set-pref lines belong
// to the baseline, while what that frame writes already counts as a change.
void RunContext::takePrefBaseline() {
    prefBaseline_ = world_.prefs().entries();
}

// A key that was not in the save then reads as 0.
int32_t RunContext::prefBaseline(const std::string& key) const {
    for (const auto& [k, v] : prefBaseline_)
        if (k == key) return v;
    return 0;
}

// Plays the set-up commands, then the rest from where runSetup stopped, up to the first that does
// not pass. Every outcome goes through traceEnd(), so the trace gets its closing event after a
// failure too.
RunResult ScriptRunner::run(const Script& script) {
    std::size_t next = 0;
    RunResult result = runSetup(script, next);
    for (; result.status == RunStatus::Passed && next < script.commands.size(); ++next)
        result = runCommand(script, script.commands[next], false);
    return traceEnd(std::move(result), script.file);
}

// Must be called once the last command is over, by run() or by whoever feeds commands through
// runOne(), since it emits the trace's closing event.
RunResult ScriptRunner::traceEnd(RunResult result, const std::string& file) {
    if (ctx_.runEnd_) {
        try {
            ctx_.runEnd_();
        } catch (const std::exception& e) {
            // An error from the end hook replaces a pass or a failed check, but not an earlier
            // error, which is more likely the cause.
            if (result.status != RunStatus::Error)
                result = {RunStatus::Error,
                          file.empty() ? e.what() : fmt::format("{}: {}", file, e.what()), 0};
        }
    }
    // One rule for a stop signal: one that came before this point ends the
    // run as interrupted, whatever the commands did; one after it is too
    // late to change what the trace already says.
    result.signal = StopSignals::received();
    // The trace's last word: how the run ended, so that a reader of the
    // trace alone can tell a finished run from one that was cut short.
    nlohmann::ordered_json f;
    f["status"] = result.signal                        ? "interrupted"
                  : result.status == RunStatus::Passed ? "passed"
                  : result.status == RunStatus::Failed ? "failed"
                                                       : "error";
    if (result.line > 0) f["line"] = result.line;
    f["frames"] = world_.time().frameCount;
    f["gameTime"] = world_.time().gameTime;
    world_.trace().emit("run-ended", std::move(f));
    return result;
}

// For callers that make up commands as they go. Of `script` only the file name is used, for
// messages. The command counts as played after the set-up, so one that loads a scene also waits
// for its first frame.
RunResult ScriptRunner::runOne(const Script& script, const ScriptCommand& command) {
    return runCommand(script, command, false);
}

// Runs the leading set-up commands and sets `next` to the first command after them. On a failed
// command it returns early and leaves `next` as it was.
RunResult ScriptRunner::runSetup(const Script& script, std::size_t& next) {
    std::size_t i = 0;
    bool loaded = false;
    for (; i < script.commands.size() && script.commands[i].step->isSetup(); ++i) {
        RunResult r = runCommand(script, script.commands[i], true);
        if (r.status != RunStatus::Passed) return r;
        loaded = loaded || script.commands[i].step->loadsScene();
    }
    next = i;
    // A script need not name a scene: without a load among its set-up commands, the build's first
    // scene is used.
    if (!loaded) {
        const Build* build = world_.build();
        if (!build || build->scenes.empty())
            return {RunStatus::Error,
                    fmt::format("{}: the build has no scene to start from", script.file), 0};
        const std::string& first = build->scenes.front().name;
        try {
            ctx_.loadScene(first);
        } catch (const std::exception& e) {
            return {RunStatus::Error,
                    fmt::format("first scene {} of the build: {}", quoteText(first), e.what()), 0};
        }
    }
    ctx_.takePrefBaseline();
    // The script's first check sees the first scene after its first frame.
    try {
        ctx_.finishSceneStart();
    } catch (const std::exception& e) {
        return {RunStatus::Error,
                fmt::format("{}: the first frame of the scene: {}", script.file, e.what()), 0};
    }
    return {};
}

// ---- the whole run -------------------------------------------------------------------

std::vector<std::string> buildNames(const std::filesystem::path& contentDir) {
    std::vector<std::string> names;
    // With an error code, a folder that cannot be opened yields no entries instead of throwing, so
    // the list is just empty.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(contentDir / "builds", ec))
        if (e.path().extension() == ".json" && e.is_regular_file(ec))
            names.push_back(e.path().stem().string());
    // Directory order is unspecified; sorting makes the messages the same on every machine.
    std::sort(names.begin(), names.end());
    return names;
}

// Returns null after writing the reason to `err`, so callers need no message of their own.
std::shared_ptr<Build> openBuild(const std::filesystem::path& contentDir, const std::string& name,
                                 std::ostream& err) {
    std::shared_ptr<Build> build;
    try {
        build = std::make_shared<Build>(loadBuild(contentDir, name));
    } catch (const std::exception& e) {
        err << "error: " << e.what();
        // A build that is not there at all: the names that are ("Classic"
        // for "classic" is the usual slip: names are read as written).
        std::error_code ec;
        const std::vector<std::string> names = buildNames(contentDir);
        // Both tests must hold: when the build's file exists but cannot be read, suggesting other
        // names would mislead, and only the loading error is shown.
        if (std::find(names.begin(), names.end(), name) == names.end() &&
            !std::filesystem::exists(contentDir / "builds" / (name + ".json"), ec)) {
            std::string all;
            for (const std::string& n : names) all += (all.empty() ? "" : ", ") + n;
            err << didYouMean(name, names)
                << (names.empty()
                        ? fmt::format("; {} holds no build", (contentDir / "builds").string())
                        : "; the builds: " + all);
        }
        err << '\n';
        return nullptr;
    }
    try {
        // Read again by the services when first used; checked here so that a
        // wrong value stops the run before it starts.
        SimulatedAdSettings::fromBuildSettings(build->settings);
        AnalyticsSettings::fromBuildSettings(build->settings);
        vocabularyOf(*build);
    } catch (const std::invalid_argument& e) {
        err << "error: " << build->file.string() << ": " << e.what() << '\n';
        return nullptr;
    }
    return build;
}

// Collects the names a script may use with this build. Throws std::invalid_argument for a
// malformed saveKeys setting, which openBuild() reports with the build's file; an absent setting
// leaves the list empty.
ScriptVocabulary vocabularyOf(const Build& build) {
    ScriptVocabulary v;
    v.build = build.name;
    for (const auto& scene : build.scenes) v.scenes.push_back(scene.name);
    if (build.settings.is_object() && build.settings.contains("saveKeys")) {
        const nlohmann::json& keys = build.settings["saveKeys"];
        if (!keys.is_array())
            throw std::invalid_argument(
                fmt::format("settings key saveKeys: expected an array of save key names, found {}",
                            keys.dump()));
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // The type is tested first because get<std::string>() throws its own error on anything
            // but a string. The index in the message counts from 0.
            if (!keys[i].is_string() || keys[i].get<std::string>().empty())
                throw std::invalid_argument(fmt::format(
                    "settings key saveKeys[{}]: expected a save key name in quotes, found {}", i,
                    keys[i].dump()));
            v.saveKeys.push_back(keys[i].get<std::string>());
        }
    }
    v.buttons = ScriptCommands::get().buttons();
    // Adds the buttons that the build's controls hold down. Several bindings may hold the same
    // button, so names already present are skipped.
    for (const ControlBinding& b : build.controls.bindings)
        if (!b.hold.empty() &&
            std::find(v.buttons.begin(), v.buttons.end(), b.hold) == v.buttons.end())
            v.buttons.push_back(b.hold);
    v.keys = build.controls.keyNames();
    return v;
}

// Warnings are printed but do not stop the run; a parse error gives nullopt. Exceptions of other
// types pass through to the caller.
std::optional<Script> openScript(const std::filesystem::path& file, std::ostream& err,
                                 const ScriptVocabulary& vocabulary) {
    try {
        Script script = parseScriptFile(file, vocabulary);
        for (const std::string& w : script.warnings) err << "warning: " << w << '\n';
        return script;
    } catch (const ScriptParseError& e) {
        err << "error: " << e.what() << '\n';
        return std::nullopt;
    }
}

bool openTrace(TraceFileSink& sink, const std::filesystem::path& file, std::ostream& err) {
    if (!sink.open(file)) {
        err << fmt::format("error: cannot write the trace file '{}': {}\n", file.string(),
                           sink.whyNot());
        return false;
    }
    return true;
}

// Keeps a line that contains at least one of the texts, ignoring case; an empty filter keeps every
// line.
bool accountLineKept(std::string_view line, const std::vector<std::string>& filter) {
    if (filter.empty()) return true;
    auto lower = [](char c) {
        // std::tolower is undefined for negative values other than EOF, which a plain char can be
        // for bytes above 127, hence the cast.
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    for (const std::string& text : filter) {
        auto it = std::search(line.begin(), line.end(), text.begin(), text.end(),
                              [&](char a, char b) { return lower(a) == lower(b); });
        if (it != line.end()) return true;
    }
    return false;
}

int64_t longestFrames(const Script& script, int fps) {
    int64_t total = 0;
    for (const ScriptCommand& cmd : script.commands) {
        const StepLength l = cmd.step->longest();
        const int64_t n = framesFor(l.seconds, fps) + l.frames;
        // Compared before adding, since signed overflow is undefined: a sum that would pass
        // INT64_MAX stays at INT64_MAX.
        total = n > INT64_MAX - total ? INT64_MAX : total + n;
    }
    return total;
}

std::optional<std::string> longRunNote(const std::string& label, int64_t frames, int fps) {
    // A run of exactly kLongRunFrames still gets no note.
    if (frames <= kLongRunFrames) return std::nullopt;
    const double seconds = static_cast<double>(frames) / fps;
    // From two hours on the span is given in hours: 7200 seconds reads "2.0 hours", while 7199
    // reads "120 minutes".
    const std::string span = seconds >= 7200 ? fmt::format("{:.1f} hours", seconds / 3600)
                                             : fmt::format("{:.0f} minutes", seconds / 60);
    return fmt::format(
        "note: {} can run up to {} frames ({} of play at {} fps); that can take more than a minute",
        label, frames, span, fps);
}

}  // namespace engine::headless
