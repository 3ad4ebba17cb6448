#include "engine/headless/autoplay.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <vector>

#include <fmt/format.h>

#include "engine/content/build.h"
#include "engine/core/world.h"
#include "engine/headless/account.h"
#include "engine/headless/runner.h"
#include "engine/save/pref_store.h"

namespace engine::headless {

namespace {

struct Row {
    std::string name;
    std::string outcome;
    double gameTime = 0;
    std::vector<int32_t> values;
};

}  // namespace

int runAutoplay(const AutoplayOptions& options, std::ostream& out, std::ostream& err) {
    StopSignals stopSignals;
    std::shared_ptr<Build> build = openBuild(options.contentDir, options.build, err);
    if (!build) return 2;
    const std::filesystem::path dir = options.contentDir / "playthroughs" / options.build;
    std::vector<std::filesystem::path> scripts;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.rfind("level-", 0) == 0 && entry.path().extension() == ".script")
            scripts.push_back(entry.path());
    }
    if (ec || scripts.empty()) {
        err << "error: " << dir.string() << ": no playthrough scripts (level-*.script) found\n";
        return 2;
    }
    std::sort(scripts.begin(), scripts.end());

    std::vector<Script> parsed;
    for (const auto& path : scripts) {
        std::optional<Script> script = openScript(path, err);
        if (!script) return 2;
        parsed.push_back(std::move(*script));
    }

    std::shared_ptr<PrefStore> prefs = openPrefs(options.prefsPath, options.strictPrefs, err);
    if (!prefs) return 2;
    // The day starts from a fresh save; a store that already holds progress
    // is someone's game, and autoplay must not play over it.
    if (!prefs->entries().empty()) {
        err << "error: " << options.prefsPath
            << " already holds saved progress; autoplay starts from a fresh save (give a new file or none)\n";
        return 2;
    }
    TraceFileSink traceFile;
    if (options.traceFile && !traceFile.open(*options.traceFile)) {
        err << "error: cannot write the trace file " << options.traceFile->string() << '\n';
        return 2;
    }

    SaveAndTrace saveAndTrace(*prefs, options.traceFile ? &traceFile : nullptr);
    std::vector<Row> rows;
    int status = 0;
    double totalGame = 0;
    const auto wallStart = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        Row row;
        row.name = scripts[i].stem().string();
        World world;
        if (options.traceFile) world.trace().addSink([&traceFile](const TraceEvent& e) { traceFile.write(e); });
        if (options.verbose) world.trace().addSink([&out](const TraceEvent& e) { out << accountLine(e) << '\n'; });
        RunResult result;
        {
            ScriptRunner runner(world, options.fps);
            runner.context().setFrameEnd([&saveAndTrace] { saveAndTrace.frameDone(); });
            world.setBuild(build);
            world.setPrefs(prefs);
            world.seed(options.seed + i);
            result = runner.run(parsed[i]);
        }
        // Each level ends with its writes durable and its lines written.
        try {
            saveAndTrace.finish();
        } catch (const std::exception& e) {
            if (result.status != RunStatus::Error) result = {RunStatus::Error, std::string("error: ") + e.what(), 0};
        }
        row.gameTime = world.time().gameTime;
        totalGame += row.gameTime;
        for (const auto& column : options.columns) row.values.push_back(prefs->getInt(column.second));
        row.outcome = result.status == RunStatus::Passed ? "won" : result.status == RunStatus::Failed ? "failed" : "error";
        std::string line = fmt::format("{:<10} {:<6} game time {:7.1f} s", row.name, row.outcome, row.gameTime);
        for (std::size_t c = 0; c < options.columns.size(); ++c)
            line += fmt::format("  {} {}", options.columns[c].first, row.values[c]);
        if (!options.quiet) out << line << '\n';
        out.flush();
        rows.push_back(row);
        if (result.status != RunStatus::Passed) {
            err << result.message << '\n';
            status = result.exitCode();
            break;
        }
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (const int signal = StopSignals::received()) status = 128 + signal;
    if (options.traceFile) {
        traceFile.close();
        if (!traceFile.ok()) {
            err << "error: writing the trace file " << options.traceFile->string() << " failed\n";
            if (status == 0) status = 2;
        }
    }

    std::string header = fmt::format("{:<10} | {:<10} | {:>13}", "level", "outcome", "game time (s)");
    std::string rule = fmt::format("{:-<10}-+-{:-<10}-+-{:->13}", "", "", "");
    for (const auto& column : options.columns) {
        const std::size_t w = std::max<std::size_t>(column.first.size(), 8);
        header += fmt::format(" | {:>{}}", column.first, w);
        rule += fmt::format("-+-{:->{}}", "", w);
    }
    out << '\n' << header << '\n' << rule << '\n';
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const bool played = i < rows.size();
        std::string line = fmt::format("{:<10} | {:<10} | {:>13}", scripts[i].stem().string(),
                                       played ? rows[i].outcome : "not played",
                                       played ? fmt::format("{:.1f}", rows[i].gameTime) : "-");
        for (std::size_t c = 0; c < options.columns.size(); ++c) {
            const std::size_t w = std::max<std::size_t>(options.columns[c].first.size(), 8);
            line += fmt::format(" | {:>{}}", played ? std::to_string(rows[i].values[c]) : "-", w);
        }
        out << line << '\n';
    }
    // Wall time varies from machine to machine; it is printed, never traced.
    out << fmt::format("\n{} of {} levels won; {:.1f} s of game time in {:.2f} s of wall time\n",
                       std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.outcome == "won"; }),
                       scripts.size(), totalGame, wall);
    return status;
}

}  // namespace engine::headless
