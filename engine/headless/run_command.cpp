// `familyday run`: one script on a session of its own.
#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <ostream>

#include "engine/core/trace.h"
#include "engine/core/world.h"
#include "engine/headless/account.h"
#include "engine/headless/content_reload.h"
#include "engine/headless/runner.h"
#include "engine/headless/session.h"

namespace engine::headless {

int runHeadless(const RunOptions& options, std::ostream& out, std::ostream& err) {
    if (options.fps < 1 || options.fps > 1000) {
        err << fmt::format("error: --fps must be between 1 and 1000, found {}\n", options.fps);
        return 2;
    }
    SessionOptions so;
    so.contentDir = options.contentDir;
    so.build = options.build;
    so.scripts = {options.script};
    so.prefsPath = options.prefsPath;
    so.strictPrefs = options.strictPrefs;
    so.analytics = !options.noAnalytics;
    so.traceFile = options.traceFile;
    so.fps = options.fps;
    std::unique_ptr<Session> session = Session::open(so, out, err);
    if (!session) return 2;
    const Script& script = session->scripts().front();
    // Printed with --quiet too: it is what tells a person why nothing happens for a while.
    if (auto note = longRunNote(script.file, longestFrames(script, options.fps), options.fps)) {
        err << *note << '\n';
        err.flush();
    }
    const bool traceToOut = session->traceToOut();
    World world;
    // Standard output carries either the JSON lines or the readable account.
    if (!options.quiet && !traceToOut)
        world.trace().addSink([&out, &options](const TraceEvent& e) {
            std::string line = accountLine(e);
            if (accountLineKept(line, options.accountFilter)) out << line << '\n';
        });
    // Which copy of the content this is: a program reads the folder it was
    // configured with unless told otherwise.
    if (options.verbose && !traceToOut) {
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::absolute(options.contentDir, ec);
        out << "content: " << (ec ? options.contentDir : folder).string() << '\n';
    }
    RunResult result;
    {
        ScriptRunner runner(world, options.fps);
        runner.context().setView(options.view);
        runner.context().setNoteListener([&err](const std::string& text) { err << text << '\n'; });
        if (options.verbose && !traceToOut)
            runner.context().setHeldListener(
                [&out, &world, &options](const std::string& condition, const std::string& found) {
                    std::string line =
                        fmt::format("[{:7.3f}s f{}]   held: {} (found {})", world.time().realTime,
                                    world.time().frameCount, condition, found);
                    if (accountLineKept(line, options.accountFilter)) out << line << '\n';
                });
        session->attach(world, &runner, options.seed);
        std::optional<ContentReload> reload;
        if (options.watchContent) {
            reload.emplace(world, options.contentDir, options.build);
            reloadBetweenFrames(runner.context(), *reload,
                                [&err](const ContentReload::Outcome& outcome) {
                                    err << reloadNote(outcome) << '\n';
                                    if (!outcome.error.empty())
                                        err << "error: " << outcome.error << '\n';
                                });
        }
        result = runner.run(script);
        // The account shows them where they happened; without it they still
        // go out, like the warnings of reading.
        if (options.quiet || traceToOut)
            for (const std::string& w : runner.context().ambiguities())
                err << "warning: " << script.file << ": " << w << '\n';
    }
    out.flush();
    if (result.status != RunStatus::Passed) err << result.message << '\n';
    return session->finish(result, err);
}

}  // namespace engine::headless
