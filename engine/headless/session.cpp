/*
 * Opens, drives and closes what the play commands share. The build, the scripts, the claims on
 * output files, the save and the trace are taken in a fixed order, and the first step that fails
 * gives null. An open session is then attached to a world, which receives the build, save, seed
 * and trace, and a runner passed along gets hooks for the end of each frame and of the run. Those
 * hooks and finish() work through one SaveAndTrace, so finish() comes last and turns the run's
 * result into the exit status.
 */
#include "engine/headless/session.h"

#include <fmt/format.h>

#include <algorithm>
#include <ostream>

#include "engine/analytics/analytics.h"
#include "engine/content/build.h"
#include "engine/core/prefs.h"
#include "engine/core/world.h"
#include "engine/headless/account.h"
#include "engine/save/pref_store.h"

namespace engine::headless {

namespace fs = std::filesystem;

Session::Session(const SessionOptions& options) : options_(options) {}

// Defined here because the header only forward-declares TraceFileSink, and unique_ptr needs the
// complete type to delete it.
Session::~Session() = default;

bool Session::traceToOut() const {
    return options_.traceFile && *options_.traceFile == "-";
}

std::unique_ptr<Session> Session::open(const SessionOptions& options, const SaveOpener& openSave,
                                       std::ostream& out, std::ostream& err) {
    // Plain new, because the constructor is private and make_unique could not reach it.
    std::unique_ptr<Session> s(new Session(options));
    s->out_ = &out;
    s->err_ = &err;
    // From here on a stop signal ends the session at a frame's end, never in
    // the middle of opening or writing the save.
    if (options.stopSignals) s->stopSignals_ = std::make_unique<StopSignals>();
    if (options.fps < 1 || options.fps > 1000) {
        err << fmt::format("error: --fps must be between 1 and 1000, found {}\n", options.fps);
        return nullptr;
    }
    s->build_ = openBuild(options.contentDir, options.build, err);
    if (!s->build_) return nullptr;
    // openBuild has checked that the vocabulary can be read.
    s->vocabulary_ = vocabularyOf(*s->build_);
    if (options.readScripts)
        for (const fs::path& file : options.scripts) {
            // Needs the vocabulary set above; the first script that cannot be read ends the
            // opening.
            std::optional<Script> script = openScript(file, err, s->vocabulary_);
            if (!script) return nullptr;
            s->scripts_.push_back(std::move(*script));
        }

    // Every file the session writes, before any is opened: the save first,
    // then what goes beside it, then the outputs named on the command line.
    s->guard_ = OutputGuard(options.contentDir, options.scripts);
    // True when a claim gave a reason against it, so each call below reads as the condition for
    // giving up.
    auto refused = [&err](const std::optional<std::string>& why) {
        if (why) err << "error: " << *why << '\n';
        return why.has_value();
    };
    // A save in memory has no folder, so there is no place beside it for analytics.jsonl and
    // nothing to claim.
    const bool onFile = options.prefsPath != ":memory:";
    if (refused(s->guard_.claimSave(options.prefsPath))) return nullptr;
    if (onFile && options.analytics &&
        refused(s->guard_.claim("analytics.jsonl",
                                fs::path(options.prefsPath).parent_path() / "analytics.jsonl",
                                "analytics.jsonl is written beside the save: move what stands "
                                "there, or give a save in another folder")))
        return nullptr;
    if (options.traceFile && !s->traceToOut() &&
        refused(s->guard_.claim("--trace", *options.traceFile)))
        return nullptr;
    for (const auto& [use, file] : options.outputs)
        if (refused(s->guard_.claim(use, file))) return nullptr;
    for (const auto& [use, dir] : options.folders)
        if (refused(s->guard_.claimFolder(use, dir))) return nullptr;

    // Opened only once every claim has held, so a refused output path leaves the save unopened.
    s->prefs_ = openSave(options, err);
    if (!s->prefs_) return nullptr;
    if (options.traceFile && !s->traceToOut()) {
        s->trace_ = std::make_unique<TraceFileSink>();
        if (!openTrace(*s->trace_, *options.traceFile, err)) return nullptr;
    }
    // Takes the trace as a raw pointer, null without a trace file. Both the save and the trace are
    // declared before this member, so they are destroyed after it.
    s->saveAndTrace_ = std::make_unique<SaveAndTrace>(*s->prefs_, s->trace_.get());
    return s;
}

void Session::traceSaveFailure(World& world, const std::exception& e) {
    // Only the first failure of a session is traced; finish() reads the same flag so as not to say
    // it again.
    if (saveFailed_) return;
    saveFailed_ = true;
    nlohmann::ordered_json f;
    if (const auto* c = dynamic_cast<const PrefCommitError*>(&e)) {
        f["keys"] = c->keys;
        f["why"] = c->reason;
    } else {
        // No keys are known for other exceptions, but the field stays an array so that the event
        // has one shape.
        f["keys"] = nlohmann::json::array();
        f["why"] = e.what();
    }
    world.trace().emit("save-failed", std::move(f));
}

void Session::attach(World& world, ScriptRunner* runner, uint64_t seed, TraceSinks sinks,
                     RunEnd runEnd) {
    // Must stay the same path that open() claimed on the guard.
    if (options_.prefsPath != ":memory:" && options_.analytics)
        world.service<AnalyticsLog>().setOutputFile(fs::path(options_.prefsPath).parent_path() /
                                                    "analytics.jsonl");
    // Tested first and left empty, so None adds no sink even when a trace file or "-" was asked
    // for.
    if (sinks == TraceSinks::None) {
    } else if (traceToOut())
        world.trace().addSink(
            [out = out_](const TraceEvent& e) { *out << e.toJsonLine() << '\n'; });
    else if (trace_)
        world.trace().addSink([t = trace_.get()](const TraceEvent& e) { t->write(e); });
    if (runner) {
        RunContext& ctx = runner->context();
        ctx.setOutputs(&guard_);
        // The hooks capture this session and the world by address, so both must outlive the
        // runner's use of them.
        ctx.setFrameEnd([this, &world] { frameDone(world); });
        ctx.setRunEnd([this, &world, runEnd] {
            try {
                if (runEnd == RunEnd::Settle)
                    saveAndTrace_->settle();
                else
                    saveAndTrace_->frameDone();
            } catch (const std::exception& e) {
                // Traced before the rethrow, while the world can still record it; the exception
                // then goes on to the runner.
                traceSaveFailure(world, e);
                throw;
            }
        });
    }
    world.setBuild(build_);
    world.setPrefs(prefs_);
    world.seed(seed);
    // Logged where the run's log sinks see it; the opener said it on standard error.
    if (const auto& recovery = prefs_->recoveryMessage()) world.log().error(*recovery);
}

void Session::sayWriteBack() {
    // Said whatever else the run prints: the player's save was taken away.
    if (std::optional<std::string> notice = prefs_->takeWriteBackNotice())
        *err_ << "warning: " << *notice << std::endl;
}

void Session::sayAnalyticsFailure(World& world) {
    AnalyticsLog* analytics = world.findService<AnalyticsLog>();
    if (!analytics) return;
    std::optional<std::string> failure = analytics->takeWriteFailure();
    if (!failure) return;
    const std::filesystem::path& file = analytics->outputFile();
    // Keyed by file: a later world failing on the same path stays silent, while another path is
    // still reported.
    if (std::find(analyticsFailuresSaid_.begin(), analyticsFailuresSaid_.end(), file) !=
        analyticsFailuresSaid_.end())
        return;
    analyticsFailuresSaid_.push_back(file);
    *err_ << "warning: " << *failure << std::endl;
}

void Session::frameDone(World& world) {
    try {
        // A throw here skips the two notices below for this frame.
        saveAndTrace_->frameDone();
    } catch (const std::exception& e) {
        traceSaveFailure(world, e);
        throw;
    }
    sayWriteBack();
    sayAnalyticsFailure(world);
}

// Starts from the run's own status and raises it to 2 if the save or the trace fails. A stop
// signal keeps precedence: a passed run goes from 0 to 2, but one stopped by SIGINT stays at 130
// (128 + 2).
int Session::finish(const RunResult& result, std::ostream& err) {
    int status = result.exitCode();
    try {
        saveAndTrace_->finish();
        sayWriteBack();
    } catch (const std::exception& e) {
        // A failure the run already stopped on was said with its message.
        if (!saveFailed_ && result.status != RunStatus::Error) err << "error: " << e.what() << '\n';
        if (!result.signal) status = 2;
    }
    if (trace_) {
        trace_->close();
        // Asked after close(), when no more lines can follow.
        if (!trace_->ok()) {
            err << fmt::format("error: writing the trace file '{}' failed: {}\n",
                               options_.traceFile->string(), trace_->whyNot());
            if (!result.signal) status = 2;
        }
    }
    return status;
}

}  // namespace engine::headless
