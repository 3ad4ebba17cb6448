/*
 * Plays every script of a build's playthrough folder in turn on one save and reports how each
 * went. The scripts, the build and its summary columns are checked before the session opens, and a
 * save that already holds entries is refused. The loop then gives each script a fresh world and
 * runner, attaches both to the shared session, runs the script and stores a row read from the
 * world and the save. The first script that does not pass, or a signal, ends the loop.
 * Session::finish() then gets the last result and supplies the exit status, and the table is built
 * from the rows.
 */
#include "engine/headless/autoplay.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <vector>

#include "engine/content/build.h"
#include "engine/content/content_library.h"
#include "engine/core/prefs.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/headless/account.h"
#include "engine/headless/runner.h"
#include "engine/headless/session.h"

namespace engine::headless {

namespace {

// One played level. Rows are stored in script order, so rows[i] belongs to scripts[i], and
// values[c] belongs to columns[c]; the table relies on both pairings.
struct Row {
    std::string name;
    std::string outcome;  // what the game said
    std::string check;    // what the script's checks said
    double gameTime = 0;
    std::vector<int32_t> values;
};

// The build's summary columns, settings "autoplay" / "columns". Throws
// ContentError naming the build file and the entry that does not fit.
std::vector<SummaryColumn> buildColumns(const Build& build) {
    std::vector<SummaryColumn> columns;
    const auto autoplay = build.settings.find("autoplay");
    // A build without the setting is valid and simply has no columns. Once "autoplay" is there,
    // its "columns" list is required, though the list may be empty.
    if (autoplay == build.settings.end()) return columns;
    const std::string where = build.file.string() + ": settings \"autoplay\"";
    if (!autoplay->is_object() || !autoplay->contains("columns") ||
        !(*autoplay)["columns"].is_array())
        throw ContentError(where +
                           ": expected {\"columns\": [{\"title\": ..., \"keys\": [...]}, ...]}");
    const auto& list = (*autoplay)["columns"];
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& c = list[i];
        const std::string at = fmt::format("{}: columns[{}]", where, i);
        // The tests run left to right, so a key is looked up once the value is known to be an
        // object that has it. The index in the message counts from 0: columns[1] is the second
        // entry.
        if (!c.is_object() || !c.contains("title") || !c["title"].is_string() ||
            !c.contains("keys") || !c["keys"].is_array() || c["keys"].empty())
            throw ContentError(
                at +
                ": expected {\"title\": \"...\", \"keys\": [\"...\", ...]} with at least one key");
        SummaryColumn column{c["title"].get<std::string>(), {}};
        for (const auto& key : c["keys"]) {
            // The type is tested first, because reading a number as a string would throw a
            // different error, without the file and entry in its message.
            if (!key.is_string() || key.get<std::string>().empty())
                throw ContentError(at + ": keys must be non-empty strings, found " +
                                   describeJson(key));
            column.keys.push_back(key.get<std::string>());
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

// Adds in 64 bits and clamps at the end, so large values cannot wrap round: two keys of
// 2,000,000,000 sum to 4,000,000,000 and show as 2147483647. A key listed twice counts twice.
int32_t columnValue(const Prefs& prefs, const SummaryColumn& column) {
    int64_t sum = 0;
    for (const auto& key : column.keys) sum += prefs.getInt(key);
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

}  // namespace

// The order of the outcomes does not matter: a failure followed by a win gives "won". Any
// non-empty list without a win gives "failed".
std::string summariseOutcome(const std::vector<LevelOutcome>& outcomes) {
    if (std::any_of(outcomes.begin(), outcomes.end(), [](const LevelOutcome& o) { return o.won; }))
        return "won";
    return outcomes.empty() ? "not finished" : "failed";
}

int runAutoplay(const AutoplayOptions& options, const Session::SaveOpener& openSave,
                std::ostream& out, std::ostream& err) {
    // The scripts are found before the session opens, so that it guards them.
    const std::filesystem::path dir = options.contentDir / "playthroughs" / options.build;
    std::vector<std::filesystem::path> scripts;
    std::error_code ec;
    // With an error code, a folder that cannot be opened yields no entries instead of throwing; ec
    // is reported further down, after the build has been checked.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        // rfind() from position 0 can match at the very start alone, which makes it a prefix test.
        if (entry.is_regular_file() && name.rfind("level-", 0) == 0 &&
            entry.path().extension() == ".script")
            scripts.push_back(entry.path());
    }
    // Folder order is unspecified, and the day must play the same way each time. Paths compare as
    // text, so level-10 sorts before level-2 unless the numbers are padded, as in level-02.
    std::sort(scripts.begin(), scripts.end());
    SessionOptions so;
    so.contentDir = options.contentDir;
    so.build = options.build;
    so.scripts = scripts;
    so.prefsPath = options.prefsPath;
    so.strictPrefs = options.strictPrefs;
    so.analytics = !options.noAnalytics;
    so.traceFile = options.traceFile;
    so.fps = options.fps;
    so.folders = options.folders;
    // Checked first, as before: a bad build or summary says so before the scripts.
    std::unique_ptr<Session> session;
    {
        // This build serves the early checks and is let go at the end of the block; play uses the
        // one the session holds.
        std::shared_ptr<Build> build = openBuild(options.contentDir, options.build, err);
        if (!build) return 2;
        // Called for its exception alone, and the result is dropped. Columns given in the options
        // replace the build's, so the build's setting is not examined then.
        if (options.columns.empty()) {
            try {
                buildColumns(*build);
            } catch (const ContentError& e) {
                err << "error: " << e.what() << '\n';
                return 2;
            }
        }
        if (ec || scripts.empty()) {
            err << "error: " << dir.string() << ": no playthrough scripts (level-*.script) found\n";
            return 2;
        }
        session = Session::open(so, openSave, out, err);
        if (!session) return 2;
    }
    const std::shared_ptr<Build>& build = session->build();
    std::vector<SummaryColumn> columns =
        options.columns.empty() ? buildColumns(*build) : options.columns;
    const std::vector<Script>& parsed = session->scripts();
    const std::shared_ptr<Prefs>& prefs = session->prefs();
    // The day starts from a fresh save; a store that already holds progress
    // is someone's game, and autoplay must not play over it.
    if (!prefs->entries().empty()) {
        err << "error: " << options.prefsPath
            << " already holds saved progress; autoplay starts from a fresh save (give a new file "
               "or none)\n";
        return 2;
    }
    // As for `run`: "-" puts the JSON lines on standard output, in place of
    // the progress lines and the table.
    const bool traceToOut = session->traceToOut();

    std::vector<Row> rows;
    RunResult last;
    double totalGame = 0;
    const auto wallStart = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        Row row;
        row.name = scripts[i].stem().string();
        // Declared outside the runner's block, because its time and outcomes are read after the
        // runner is gone. A new world also needs the verbose sink added again.
        World world;
        if (options.verbose && !traceToOut)
            world.trace().addSink([&out](const TraceEvent& e) { out << accountLine(e) << '\n'; });
        RunResult result;
        {
            // The view is set and the session attached before run(), so both are in place from the
            // first frame. Each level's seed is the day's seed plus its index: with seed 10, the
            // third level runs on 12.
            ScriptRunner runner(world, options.fps);
            if (options.watcher)
                runner.context().setView(
                    options.watcher->levelStarted(row.name, session->outputs()));
            // The day ends with every write durable and every line written; a
            // level before the last hands its writes over and goes on, as a
            // frame does, so that the day never waits for the disk.
            session->attach(
                world, &runner, options.seed + i, Session::TraceSinks::Session,
                i + 1 < parsed.size() ? Session::RunEnd::HandOver : Session::RunEnd::Settle);
            result = runner.run(parsed[i]);
        }
        last = result;
        row.gameTime = world.time().gameTime;
        totalGame += row.gameTime;
        // Read from the shared save after the level, so a value includes what earlier levels left
        // there.
        for (const auto& column : columns) row.values.push_back(columnValue(*prefs, column));
        // The closing count of wins compares with the word "won" from here, so a level the game
        // calls won counts even when its script failed.
        row.outcome = summariseOutcome(world.outcomes());
        // A status that is neither passed nor failed is an error, and a line of 0 means that no
        // script line can be named.
        row.check = result.status == RunStatus::Passed ? "passed"
                    : result.status == RunStatus::Failed
                        ? fmt::format("failed at line {}", result.line)
                        : (result.line > 0 ? fmt::format("error at line {}", result.line)
                                           : std::string("error"));
        if (options.watcher) options.watcher->levelEnded(world, row.name, row.outcome);
        std::string line = fmt::format("{:<10} {:<12} script {:<17} game time {:7.1f} s", row.name,
                                       row.outcome, row.check, row.gameTime);
        for (std::size_t c = 0; c < columns.size(); ++c)
            line += fmt::format("  {} {}", columns[c].title, row.values[c]);
        if (!options.quiet && !traceToOut) out << line << '\n';
        // Flushed after each level, so that progress shows while the day is still running.
        out.flush();
        // Stored before the test below, so that the level that stopped the day still has its row.
        rows.push_back(row);
        // A signal ends the day even after a passed script, but then there is no failure message
        // to print.
        if (result.status != RunStatus::Passed || result.signal) {
            if (result.status != RunStatus::Passed) err << result.message << '\n';
            break;
        }
    }
    // Taken before finish(), so the closing work of the session is not counted as playing time.
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const int status = session->finish(last, err);

    // Output carries JSON lines in this mode, and a table would break up that stream.
    if (traceToOut) return status;
    std::string header = fmt::format("{:<10} | {:<12} | {:<17} | {:>13}", "level", "outcome",
                                     "script", "game time (s)");
    // Padding an empty string with '-' draws the rule, and "-+-" lines up with " | " in the
    // header.
    std::string rule = fmt::format("{:-<10}-+-{:-<12}-+-{:-<17}-+-{:->13}", "", "", "", "");
    for (const auto& column : columns) {
        // At least 8 wide, so a title such as "cash" still leaves room for its numbers. The rows
        // below use the same formula and must change with it.
        const std::size_t w = std::max<std::size_t>(column.title.size(), 8);
        header += fmt::format(" | {:>{}}", column.title, w);
        rule += fmt::format("-+-{:->{}}", "", w);
    }
    out << '\n' << header << '\n' << rule << '\n';
    // Goes over the scripts, not the rows, so that levels after an early stop are listed as "not
    // played".
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const bool played = i < rows.size();
        std::string line =
            fmt::format("{:<10} | {:<12} | {:<17} | {:>13}", scripts[i].stem().string(),
                        played ? rows[i].outcome : "not played", played ? rows[i].check : "-",
                        played ? fmt::format("{:.1f}", rows[i].gameTime) : "-");
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::size_t w = std::max<std::size_t>(columns[c].title.size(), 8);
            line += fmt::format(" | {:>{}}", played ? std::to_string(rows[i].values[c]) : "-", w);
        }
        out << line << '\n';
    }
    // Wall time varies from machine to machine; it is printed, never traced.
    out << fmt::format(
        "\n{} of {} levels won; {:.1f} s of game time in {:.2f} s of wall time\n",
        std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.outcome == "won"; }),
        scripts.size(), totalGame, wall);
    return status;
}

}  // namespace engine::headless
