/*
 * Finds script files, runs each in a forked process and reports the outcomes as text and, if
 * asked, as a JUnit file. One Session is opened before the first fork; each child inherits it,
 * plays a single script and sends line marks and then a JSON outcome through a pipe. The parent
 * polls those pipes, keeps up to the allowed number of children going, kills those past the time
 * limit and prints in path order. A crash, a time-out or an unreadable result becomes an outcome
 * of status 2, so the other scripts still run.
 */
#include "engine/headless/test_runner.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <sstream>

#include "engine/content/build.h"
#include "engine/core/world.h"
#include "engine/headless/output_guard.h"
#include "engine/headless/runner.h"
#include "engine/headless/session.h"
#include "engine/save/pref_store.h"

namespace engine::headless {

namespace fs = std::filesystem;

// A file given by name is taken whatever its extension, while a folder is searched at every depth
// for *.script. The first bad path sets `error` and gives an empty list, so the caller has to look
// at `error` before using the result.
std::vector<fs::path> findScripts(const std::vector<fs::path>& paths, std::string& error) {
    std::vector<fs::path> out;
    // A script reached twice (named again, inside a folder also given, or
    // through a link) runs once, where it came first, so the sum counts scripts.
    std::set<fs::path> seen;
    const auto add = [&out, &seen](const fs::path& script) {
        std::error_code ec;
        const fs::path real = fs::weakly_canonical(script, ec);
        // The resolved path serves only to spot duplicates; the list keeps the path as it was
        // given. If resolving fails, the given path is compared instead.
        if (seen.insert(ec ? script : real).second) out.push_back(script);
    };
    for (const fs::path& p : paths) {
        std::error_code ec;
        const fs::file_status st = fs::status(p, ec);
        if (fs::is_regular_file(st)) {
            add(p);
            continue;
        }
        if (!fs::is_directory(st)) {
            error = fmt::format("{}: {}", p.string(),
                                st.type() == fs::file_type::not_found
                                    ? "no such file or folder"
                                    : "not a script file or a folder");
            return {};
        }
        std::vector<fs::path> found;
        // An error on opening the folder or on moving to the next entry ends the walk and is
        // reported just below, so a folder read in part is not taken for a whole one.
        for (auto it = fs::recursive_directory_iterator(p, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec) && it->path().extension() == ".script")
                found.push_back(it->path());
        if (ec) {
            error = fmt::format("{}: cannot read the folder: {}", p.string(), ec.message());
            return {};
        }
        if (found.empty()) {
            error = fmt::format("{}: no scripts (*.script) in this folder", p.string());
            return {};
        }
        // Directory iteration has no set order; sorting makes the run and its report the same each
        // time.
        std::sort(found.begin(), found.end());
        for (const fs::path& script : found) add(script);
    }
    return out;
}

namespace {

// One code point of UTF-8 at s[i], moving i past it; -1 for a byte that
// starts no well-formed sequence (then i moves one byte on).
long nextCodePoint(std::string_view s, std::size_t& i) {
    // Read as unsigned, since plain char may be signed and bytes from 0x80 up would then compare
    // as negative.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return s[i++] == 0 ? 0 : c;
    // The first byte tells the length. 0xC0 and 0xC1 could only begin overlong forms and 0xF5 and
    // up would pass U+10FFFF, so they get 0 like a stray continuation byte.
    int len = c >= 0xC2 && c <= 0xDF   ? 2
              : c >= 0xE0 && c <= 0xEF ? 3
              : c >= 0xF0 && c <= 0xF4 ? 4
                                       : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return -1;
    }
    // The shift drops the length marker from the first byte, and each later byte adds six bits.
    // For E2 82 AC, len is 3 and the mask 0x0F: 0x2, then 0x82, then 0x20AC, the euro sign.
    long cp = c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) {
            // Moves on by one byte, not by len, because the byte that broke the sequence may
            // itself start a good character.
            ++i;
            return -1;
        }
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return -1;
    }
    i += len;
    return cp;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The text with every byte that is not UTF-8 replaced by U+FFFD: a file name
// may be any bytes, what the runner prints and writes is UTF-8.
std::string shownUtf8(std::string_view s) {
    std::string out;
    // Good sequences are copied byte for byte and each bad byte gets its own mark: "a", 0xFF, "b"
    // becomes "a", U+FFFD, "b".
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t from = i;
        if (nextCodePoint(s, i) < 0)
            out += kReplacement;
        else
            out.append(s.substr(from, i - from));
    }
    return out;
}

// XML text and attribute values: the five entities escaped; bytes that are
// not UTF-8 and characters XML 1.0 cannot hold at all (control characters,
// U+FFFE, U+FFFF) replaced by U+FFFD.
std::string xmlEscape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t from = i;
        const long cp = nextCodePoint(s, i);
        switch (cp) {
            case '&':
                out += "&amp;";
                // Continues the for loop, not the switch; nextCodePoint has already moved i on.
                continue;
            case '<':
                out += "&lt;";
                continue;
            case '>':
                out += "&gt;";
                continue;
            case '"':
                out += "&quot;";
                continue;
            case '\'':
                out += "&apos;";
                continue;
            default:
                break;
        }
        // The -1 of a malformed byte fails all of these ranges, so it is replaced along with the
        // characters XML forbids.
        const bool xmlChar = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                             (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
        if (xmlChar)
            out.append(s.substr(from, i - from));
        else
            out += kReplacement;
    }
    return out;
}

// Without a newline find() gives npos, and substr then returns the whole text.
std::string firstLine(const std::string& s) {
    return s.substr(0, s.find('\n'));
}

// One script, run in this process (a child of the runner).
TestOutcome runOne(Session& session, const fs::path& file, const TestOptions& options,
                   const std::function<void(int)>& progress) {
    TestOutcome o;
    o.script = shownUtf8(file.generic_string());
    Script script;
    try {
        // A parse error ends here as an outcome of status 2 with its line, before any world is
        // made.
        script = parseScriptFile(file, session.vocabulary());
    } catch (const ScriptParseError& e) {
        o.status = 2;
        o.message = shownUtf8(e.what());
        o.line = e.line;
        return o;
    }
    for (const std::string& w : script.warnings) o.warnings.push_back(shownUtf8(w));
    // Declared outside the runner's block below, because the game time and the failure picture are
    // taken from it after the runner is gone.
    World world;
    RunResult result;
    // Each command's line goes to the runner as it starts, for a timeout to name.
    if (progress)
        world.trace().addSink([progress](const TraceEvent& e) {
            if (e.event == "script") progress(e.fields.value("line", 0));
        });
    {
        ScriptRunner runner(world, options.fps);
        // The session's store is in memory, and fresh in each forked process.
        session.attach(world, &runner, options.seed);
        result = runner.run(script);
        // Read inside the block, as the context belongs to the runner.
        for (const std::string& a : runner.context().ambiguities())
            o.warnings.push_back(o.script + ": " + a);
    }
    o.status = result.exitCode();
    o.message = shownUtf8(result.message);
    o.line = result.line;
    o.gameTime = world.time().gameTime;
    // Applies to errors as well as failed expectations. Trouble with the picture only adds a
    // warning; the status and message of the run stay as they were.
    if (o.status != 0 && options.picturesOnFailure && options.makeView) {
        std::string whyNot;
        std::unique_ptr<RunView> view = options.makeView(whyNot);
        const fs::path png = *options.picturesOnFailure / (file.stem().string() + ".png");
        try {
            // A missing view is thrown so that it ends in the same warning as a failed screenshot.
            if (!view) throw std::runtime_error(whyNot);
            view->screenshot(world, png);
            std::error_code ec;
            const fs::path absolute = fs::absolute(png, ec);
            o.picture = (ec ? png : absolute).generic_string();
        } catch (const std::exception& e) {
            o.warnings.push_back(
                fmt::format("{}: no picture of the failure: {}", o.script, e.what()));
        }
    }
    return o;
}

// The keys must match those fromJson() reads. The wall time is left out because the parent
// measures it in finish().
nlohmann::json toJson(const TestOutcome& o) {
    return {{"script", o.script},  {"status", o.status},     {"message", o.message},
            {"line", o.line},      {"gameTime", o.gameTime}, {"warnings", o.warnings},
            {"picture", o.picture}};
}

// The lines a script's process sent: "@LINE" as each command starts, then
// its outcome as JSON.
int lastLine(const std::string& data) {
    // The last mark is the command that was running: "@3\n@12\n" gives 12. Without a mark the
    // result is 0, meaning no line is known.
    const auto at = data.rfind('@');
    if (at == std::string::npos) return 0;
    return std::atoi(data.c_str() + at + 1);
}

TestOutcome fromJson(const std::string& data, const std::string& script) {
    TestOutcome o;
    o.script = script;
    // The outcome is whatever follows the last newline. That holds because the JSON is dumped on
    // one line and newlines inside its strings are escaped, so a message of several lines cannot
    // split it.
    const auto start = data.rfind('\n');
    const std::string text = start == std::string::npos ? data : data.substr(start + 1);
    // Parsed without exceptions: text cut short comes back as discarded and is reported as a run
    // without a result.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("status")) {
        o.status = 2;
        o.message = script + ": the run ended without a result";
        return o;
    }
    o.status = j.value("status", 2);
    o.message = j.value("message", std::string());
    o.line = j.value("line", 0);
    o.gameTime = j.value("gameTime", 0.0);
    o.warnings = j.value("warnings", std::vector<std::string>());
    o.picture = j.value("picture", std::string());
    return o;
}

// A running script as the parent sees it: fd is the read end of its pipe, index its place in the
// script list, and data all it has sent so far. Nothing is released on destruction; finish()
// closes the pipe and reaps the process, and must be called once for each child.
struct Child {
    pid_t pid = -1;
    int fd = -1;
    std::size_t index = 0;
    std::string data;
    std::chrono::steady_clock::time_point started;
};

// Starts a process running script `index`; its result comes back as one JSON text on a pipe.
std::optional<Child> start(Session& session, const std::vector<fs::path>& scripts,
                           std::size_t index, const TestOptions& options, std::string& error) {
    int fds[2];
    if (::pipe(fds) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return std::nullopt;
    }
    // Taken before the fork, so the cost of starting the process counts towards the time limit and
    // the reported wall time.
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("cannot start a process: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // A write to a pipe may take only part of the text, so it repeats until all is sent, and
        // retries when a signal interrupts it. On another error it gives up, and the parent makes
        // do with what arrived.
        const auto send = [fd = fds[1]](const std::string& text) {
            const char* p = text.data();
            std::size_t left = text.size();
            while (left > 0) {
                const ssize_t n = ::write(fd, p, left);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                p += n;
                left -= static_cast<std::size_t>(n);
            }
        };
        std::string text;
        try {
            // The replace handler keeps dump() from throwing on strings that are not UTF-8, and
            // the indent of -1 keeps the JSON on one line as fromJson() needs.
            text = toJson(runOne(session, scripts[index], options, [&send](int line) {
                       send(fmt::format("@{}\n", line));
                   })).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        } catch (const std::exception& e) {
            TestOutcome o;
            o.script = shownUtf8(scripts[index].generic_string());
            o.message = o.script + ": the run stopped: " + shownUtf8(e.what());
            text = toJson(o).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
        // The newline parts the outcome from whatever was sent before it. The _exit below then
        // ends the child without running the parent's exit handlers or the destructors of the
        // stack it copied.
        send("\n" + text);
        ::close(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent's write end is closed by now. Otherwise its reads would not reach end of file
    // when the child exits, and later children would inherit the open end.
    return Child{pid, fds[0], index, {}, started};
}

// Waits for the child and turns what it sent (or how it died) into an outcome.
TestOutcome finish(Child& c, const fs::path& script, double timedOutAfter = 0) {
    ::close(c.fd);
    int status = 0;
    // Blocks until the child is gone, so call this only after its pipe has ended or it has been
    // killed. An interrupted wait is taken up again.
    while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
    }
    TestOutcome o;
    const std::string name = shownUtf8(script.generic_string());
    // Tested before the signal case, because a script stopped for time was killed by the runner
    // and would otherwise be reported as a crash.
    if (timedOutAfter > 0) {
        o.script = name;
        o.status = 2;
        o.line = lastLine(c.data);
        o.message = fmt::format("{}:{}: still running after {} s (--timeout); stopped there", name,
                                o.line, formatNumber(timedOutAfter));
    } else if (WIFSIGNALED(status)) {
        o.script = name;
        o.status = 2;
        o.message = fmt::format("{}: the run crashed ({})", name, ::strsignal(WTERMSIG(status)));
    } else {
        // The child's exit code is not consulted; what it sent decides the outcome.
        o = fromJson(c.data, name);
    }
    o.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - c.started).count();
    return o;
}

std::string outcomeLine(const TestOutcome& o) {
    switch (o.status) {
        case 0:
            return fmt::format("pass   {}  ({:.1f} s of game time)", o.script, o.gameTime);
        case 1:
            return fmt::format("FAIL   {}", firstLine(o.message));
        default:
            return fmt::format("ERROR  {}", firstLine(o.message));
    }
}

}  // namespace

// Writes one suite holding one test case per script, so both header elements carry the same
// totals. Times are wall time, not game time; their sum can exceed the time the whole run took
// when scripts ran side by side.
std::string junitXml(const std::string& build, const std::vector<TestOutcome>& outcomes) {
    int failures = 0, errors = 0;
    double wall = 0;
    for (const TestOutcome& o : outcomes) {
        // The comparison adds 1 when true and 0 otherwise.
        failures += o.status == 1;
        errors += o.status == 2;
        wall += o.wallSeconds;
    }
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += fmt::format(
        "<testsuites name=\"familyday\" tests=\"{}\" failures=\"{}\" errors=\"{}\" "
        "time=\"{:.3f}\">\n",
        outcomes.size(), failures, errors, wall);
    x += fmt::format(
        "  <testsuite name=\"{}\" tests=\"{}\" failures=\"{}\" errors=\"{}\" time=\"{:.3f}\">\n",
        xmlEscape(build), outcomes.size(), failures, errors, wall);
    for (const TestOutcome& o : outcomes) {
        x += fmt::format("    <testcase classname=\"{}\" name=\"{}\" file=\"{}\"", xmlEscape(build),
                         xmlEscape(o.script), xmlEscape(o.script));
        // A line of 0 means none is known, and the attribute is left out.
        if (o.line > 0) x += fmt::format(" line=\"{}\"", o.line);
        x += fmt::format(" time=\"{:.3f}\"", o.wallSeconds);
        if (o.status == 0) {
            x += "/>\n";
            continue;
        }
        // Status 1 is an expectation that did not hold; other statuses that are not a pass are
        // written as errors.
        const char* tag = o.status == 1 ? "failure" : "error";
        x += fmt::format(">\n      <{} message=\"{}\" type=\"{}\">{}</{}>\n", tag,
                         xmlEscape(firstLine(o.message)), o.status == 1 ? "expectation" : "error",
                         xmlEscape(o.message), tag);
        // The attachment convention CI servers read from a test case's output.
        if (!o.picture.empty())
            x += fmt::format("      <system-out>[[ATTACHMENT|{}]]</system-out>\n",
                             xmlEscape(o.picture));
        x += "    </testcase>\n";
    }
    x += "  </testsuite>\n</testsuites>\n";
    return x;
}

// Checks the options first, then opens the session, then runs the scripts in a loop of starting,
// waiting, collecting and stopping. Returns 0 when no script failed or broke, 1 when expectations
// failed, and 2 for an error in a script or in the runner's own work.
int runTests(const TestOptions& options, std::ostream& out, std::ostream& err) {
    if (options.jobs < 1 || options.jobs > 256) {
        err << fmt::format("error: -j must be from 1 to 256, found {}\n", options.jobs);
        return 2;
    }
    if (options.paths.empty()) {
        err << "error: give the scripts or folders of scripts to run\n";
        return 2;
    }
    {
        // A bad build is said before the paths are looked at.
        if (!openBuild(options.contentDir, options.build, err)) return 2;
    }
    std::string error;
    std::vector<fs::path> scripts = findScripts(options.paths, error);
    if (!error.empty()) {
        err << "error: " << shownUtf8(error) << '\n';
        return 2;
    }
    if (!options.match.empty()) {
        // Counted before the filter, so the message can tell how many scripts were looked through.
        const std::size_t found = scripts.size();
        std::erase_if(scripts, [&](const fs::path& p) {
            return !accountLineKept(p.generic_string(), {options.match});
        });
        if (scripts.empty()) {
            err << fmt::format(
                "error: --match '{}': none of the {} script{} found has it in its path\n",
                options.match, found, found == 1 ? "" : "s");
            return 2;
        }
    }
    // Written as a negation so that NaN, which compares false with everything, is refused too.
    if (!(options.timeoutSeconds > 0)) {
        err << "error: --timeout must be a number of seconds above 0\n";
        return 2;
    }
    if (options.junit) {
        // Said before any script runs, not after all of them.
        const fs::path folder =
            options.junit->parent_path().empty() ? fs::path(".") : options.junit->parent_path();
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) {
            err << fmt::format("error: --junit '{}': the folder '{}' is not there; make it first\n",
                               options.junit->string(), folder.string());
            return 2;
        }
    }
    // prefsPath keeps its default of ":memory:", so the session touches no save file and claims no
    // analytics.jsonl.
    SessionOptions so;
    so.contentDir = options.contentDir;
    so.build = options.build;
    so.scripts = scripts;
    // Each script is read in its own process, where one that cannot be read
    // is that script's error.
    so.readScripts = false;
    so.fps = options.fps;
    so.analytics = !options.noAnalytics;
    // The runner only waits for its scripts; each stops on a signal itself.
    so.stopSignals = false;
    if (options.junit) so.outputs.emplace_back("--junit", *options.junit);
    // A picture's path as it would be for a script of that name: the guard
    // refuses a folder in the content, or one where a script lies.
    if (options.picturesOnFailure) {
        so.folders.emplace_back("--pictures-on-failure", *options.picturesOnFailure);
        so.outputs.emplace_back("--pictures-on-failure",
                                *options.picturesOnFailure / "picture.png");
    }
    // Opened once, before any fork: the children get the build and the vocabulary ready-made, and
    // the output paths are claimed a single time.
    std::unique_ptr<Session> session = Session::open(so, out, err);
    if (!session) return 2;
    if (options.picturesOnFailure) {
        std::error_code ec, isFolder;
        fs::create_directories(*options.picturesOnFailure, ec);
        // What counts is whether a folder stands there afterwards, since one that existed already
        // is fine. The error of the creation only explains a failure.
        if (!fs::is_directory(*options.picturesOnFailure, isFolder)) {
            err << fmt::format("error: --pictures-on-failure '{}': cannot make the folder: {}\n",
                               options.picturesOnFailure->string(),
                               ec ? ec.message() : "something else stands there");
            return 2;
        }
    }

    if (options.verbose) {
        std::error_code ec;
        const fs::path folder = fs::absolute(options.contentDir, ec);
        out << "content: " << (ec ? options.contentDir : folder).string() << '\n';
    }
    // One slot per script, empty until that script is done, so outcomes can arrive in any order.
    std::vector<std::optional<TestOutcome>> outcomes(scripts.size());
    std::size_t next = 0, printed = 0;
    std::vector<Child> running;
    // Lines go out in path order as soon as every earlier script is done.
    auto printReady = [&] {
        // Stops at the first empty slot. With scripts 0 and 2 done and 1 still running, only 0 is
        // printed; once 1 is done, 1 and 2 follow together.
        for (; printed < outcomes.size() && outcomes[printed]; ++printed) {
            const TestOutcome& o = *outcomes[printed];
            // Quiet drops only the lines of passed scripts; their warnings are still printed.
            if (o.status != 0 || !options.quiet) out << outcomeLine(o) << '\n';
            for (const std::string& w : o.warnings) out << "       warning: " << w << '\n';
            if (o.status != 0) {
                std::istringstream lines(o.message);
                std::string line;
                // The first line is read and dropped, because outcomeLine() has already shown it.
                std::getline(lines, line);
                while (std::getline(lines, line)) out << "       " << line << '\n';
            }
        }
        out.flush();
    };
    // A fork copies whatever is still buffered, so text left here could come out a second time
    // from a child.
    out.flush();
    err.flush();
    while (next < scripts.size() || !running.empty()) {
        while (next < scripts.size() && running.size() < static_cast<std::size_t>(options.jobs)) {
            std::optional<Child> c = start(*session, scripts, next, options, error);
            if (!c) {
                // Killing comes first, as finish() waits for the process to end. Its outcome is
                // discarded; the call is there to close the pipe and reap the child.
                for (Child& r : running) ::kill(r.pid, SIGKILL), finish(r, scripts[r.index]);
                err << "error: " << error << '\n';
                return 2;
            }
            running.push_back(std::move(*c));
            ++next;
        }
        // Built anew each turn so that fds[i] belongs to running[i].
        std::vector<pollfd> fds;
        for (const Child& c : running) fds.push_back({c.fd, POLLIN, 0});
        // Woken at the first script's time limit at the latest.
        const auto now = std::chrono::steady_clock::now();
        const auto limit = std::chrono::duration<double>(options.timeoutSeconds);
        double waitMs = limit.count() * 1000;
        // Takes the least time any child has left. With a limit of 10 s and a child started 4 s
        // ago this is 6000 ms, and poll gets 6001.
        for (const Child& c : running)
            waitMs = std::min(
                waitMs, std::chrono::duration<double, std::milli>(c.started + limit - now).count());
        // The extra millisecond makes up for the cut to whole numbers, which could wake the loop
        // just short of the limit. A limit already passed clamps to 0, and the upper bound keeps
        // the value within an int.
        const int timeout = static_cast<int>(std::clamp(waitMs + 1, 0.0, 3'600'000.0));
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            err << "error: waiting for the scripts failed: " << std::strerror(errno) << '\n';
            return 2;
        }
        // Runs backwards, so erasing an entry of `running` leaves the lower indices still matching
        // `fds`.
        for (std::size_t i = fds.size(); i-- > 0;) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            // Cannot block, since poll reported this pipe. One read a turn is enough: anything
            // left over makes the next poll return at once.
            const ssize_t n = ::read(running[i].fd, buf, sizeof buf);
            if (n > 0) {
                running[i].data.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // Reached at end of file, when the child has closed its end, or on a read error.
            outcomes[running[i].index] = finish(running[i], scripts[running[i].index]);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // Children that finished above are already out of the list, so a result collected this
        // turn is not turned into a time-out.
        for (std::size_t i = running.size(); i-- > 0;) {
            if (std::chrono::steady_clock::now() - running[i].started < limit) continue;
            // What it sent so far names the line it was at.
            char buf[4096];
            // Polls with no wait before each read, so the pipe is drained without blocking on a
            // child that is still alive.
            for (pollfd p{running[i].fd, POLLIN, 0};
                 ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);) {
                const ssize_t n = ::read(running[i].fd, buf, sizeof buf);
                if (n <= 0) break;
                running[i].data.append(buf, static_cast<std::size_t>(n));
            }
            ::kill(running[i].pid, SIGKILL);
            // Passing the limit selects the time-out message, whose line number comes from the
            // marks just drained.
            outcomes[running[i].index] =
                finish(running[i], scripts[running[i].index], options.timeoutSeconds);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
        printReady();
    }

    std::vector<TestOutcome> all;
    int passed = 0, failed = 0, errors = 0;
    // Every slot is filled by now: the loop above ends only when no script is waiting or running,
    // and its other ways out return.
    for (auto& o : outcomes) {
        passed += o->status == 0;
        failed += o->status == 1;
        errors += o->status == 2;
        all.push_back(*o);
    }
    out << fmt::format("{} passed, {} failed, {} error{}\n", passed, failed, errors,
                       errors == 1 ? "" : "s");
    if (options.junit) {
        // Whole or not at all: a failed write leaves what stood there.
        if (std::optional<std::string> why =
                writeWholeFile(*options.junit, junitXml(options.build, all))) {
            err << fmt::format("error: cannot write the JUnit file '{}': {}\n",
                               options.junit->string(), *why);
            return 2;
        }
    }
    // Errors outrank failures: three failed scripts and one error give 2, not 1.
    return errors > 0 ? 2 : failed > 0 ? 1 : 0;
}

}  // namespace engine::headless
