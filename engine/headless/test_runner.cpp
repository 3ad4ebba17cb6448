#include "engine/headless/test_runner.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <sstream>

#include "engine/content/build.h"
#include "engine/core/world.h"
#include "engine/headless/runner.h"
#include "engine/save/pref_store.h"

namespace engine::headless {

namespace fs = std::filesystem;

std::vector<fs::path> findScripts(const std::vector<fs::path>& paths, std::string& error) {
    std::vector<fs::path> out;
    // A script reached twice (named again, inside a folder also given, or
    // through a link) runs once, where it came first, so the sum counts scripts.
    std::set<fs::path> seen;
    const auto add = [&out, &seen](const fs::path& script) {
        std::error_code ec;
        const fs::path real = fs::weakly_canonical(script, ec);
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
        std::sort(found.begin(), found.end());
        for (const fs::path& script : found) add(script);
    }
    return out;
}

namespace {

// XML text and attribute values: the five entities escaped, characters XML
// cannot hold at all left out.
std::string xmlEscape(std::string_view s) {
    std::string out;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                if (c < 0x20 && ch != '\n' && ch != '\t' && ch != '\r') break;
                out += ch;
        }
    }
    return out;
}

std::string firstLine(const std::string& s) {
    return s.substr(0, s.find('\n'));
}

// One script, run in this process (a child of the runner).
TestOutcome runOne(const std::shared_ptr<Build>& build, const fs::path& file,
                   const TestOptions& options) {
    TestOutcome o;
    o.script = file.generic_string();
    Script script;
    try {
        script = parseScriptFile(file, vocabularyOf(*build));
    } catch (const ScriptParseError& e) {
        o.status = 2;
        o.message = e.what();
        o.line = e.line;
        return o;
    }
    o.warnings = script.warnings;
    World world;
    RunResult result;
    {
        ScriptRunner runner(world, options.fps);
        world.setBuild(build);
        world.setPrefs(PrefStore::open(":memory:"));
        world.seed(options.seed);
        result = runner.run(script);
        for (const std::string& a : runner.context().ambiguities())
            o.warnings.push_back(o.script + ": " + a);
    }
    o.status = result.exitCode();
    o.message = result.message;
    o.line = result.line;
    o.gameTime = world.time().gameTime;
    return o;
}

nlohmann::json toJson(const TestOutcome& o) {
    return {{"script", o.script}, {"status", o.status},     {"message", o.message},
            {"line", o.line},     {"gameTime", o.gameTime}, {"warnings", o.warnings}};
}

TestOutcome fromJson(const std::string& text, const std::string& script) {
    TestOutcome o;
    o.script = script;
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
    return o;
}

struct Child {
    pid_t pid = -1;
    int fd = -1;
    std::size_t index = 0;
    std::string data;
    std::chrono::steady_clock::time_point started;
};

// Starts a process running script `index`; its result comes back as one JSON text on a pipe.
std::optional<Child> start(const std::shared_ptr<Build>& build,
                           const std::vector<fs::path>& scripts, std::size_t index,
                           const TestOptions& options, std::string& error) {
    int fds[2];
    if (::pipe(fds) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return std::nullopt;
    }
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
        std::string text;
        try {
            text = toJson(runOne(build, scripts[index], options)).dump();
        } catch (const std::exception& e) {
            TestOutcome o;
            o.script = scripts[index].generic_string();
            o.message = o.script + ": the run stopped: " + e.what();
            text = toJson(o).dump();
        }
        const char* p = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    return Child{pid, fds[0], index, {}, started};
}

// Waits for the child and turns what it sent (or how it died) into an outcome.
TestOutcome finish(Child& c, const fs::path& script) {
    ::close(c.fd);
    int status = 0;
    while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
    }
    TestOutcome o;
    if (WIFSIGNALED(status)) {
        o.script = script.generic_string();
        o.status = 2;
        o.message = fmt::format("{}: the run crashed ({})", script.generic_string(),
                                ::strsignal(WTERMSIG(status)));
    } else {
        o = fromJson(c.data, script.generic_string());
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

std::string junitXml(const std::string& build, const std::vector<TestOutcome>& outcomes) {
    int failures = 0, errors = 0;
    double wall = 0;
    for (const TestOutcome& o : outcomes) {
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
        if (o.line > 0) x += fmt::format(" line=\"{}\"", o.line);
        x += fmt::format(" time=\"{:.3f}\"", o.wallSeconds);
        if (o.status == 0) {
            x += "/>\n";
            continue;
        }
        const char* tag = o.status == 1 ? "failure" : "error";
        x += fmt::format(">\n      <{} message=\"{}\" type=\"{}\">{}</{}>\n    </testcase>\n", tag,
                         xmlEscape(firstLine(o.message)), o.status == 1 ? "expectation" : "error",
                         xmlEscape(o.message), tag);
    }
    x += "  </testsuite>\n</testsuites>\n";
    return x;
}

int runTests(const TestOptions& options, std::ostream& out, std::ostream& err) {
    if (options.jobs < 1 || options.jobs > 256) {
        err << fmt::format("error: -j must be from 1 to 256, found {}\n", options.jobs);
        return 2;
    }
    if (options.paths.empty()) {
        err << "error: give the scripts or folders of scripts to run\n";
        return 2;
    }
    std::shared_ptr<Build> build = openBuild(options.contentDir, options.build, err);
    if (!build) return 2;
    std::string error;
    const std::vector<fs::path> scripts = findScripts(options.paths, error);
    if (!error.empty()) {
        err << "error: " << error << '\n';
        return 2;
    }
    if (options.junit &&
        !outputMayReplace("--junit", *options.junit, ":memory:", options.contentDir, scripts, err))
        return 2;

    std::vector<std::optional<TestOutcome>> outcomes(scripts.size());
    std::size_t next = 0, printed = 0;
    std::vector<Child> running;
    // Lines go out in path order as soon as every earlier script is done.
    auto printReady = [&] {
        for (; printed < outcomes.size() && outcomes[printed]; ++printed) {
            const TestOutcome& o = *outcomes[printed];
            if (o.status != 0 || !options.quiet) out << outcomeLine(o) << '\n';
            for (const std::string& w : o.warnings) out << "       warning: " << w << '\n';
            if (o.status != 0 && options.verbose) {
                std::istringstream lines(o.message);
                std::string line;
                std::getline(lines, line);
                while (std::getline(lines, line)) out << "       " << line << '\n';
            }
        }
        out.flush();
    };
    out.flush();
    err.flush();
    while (next < scripts.size() || !running.empty()) {
        while (next < scripts.size() && running.size() < static_cast<std::size_t>(options.jobs)) {
            std::optional<Child> c = start(build, scripts, next, options, error);
            if (!c) {
                for (Child& r : running) ::kill(r.pid, SIGKILL), finish(r, scripts[r.index]);
                err << "error: " << error << '\n';
                return 2;
            }
            running.push_back(std::move(*c));
            ++next;
        }
        std::vector<pollfd> fds;
        for (const Child& c : running) fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            err << "error: waiting for the scripts failed: " << std::strerror(errno) << '\n';
            return 2;
        }
        for (std::size_t i = fds.size(); i-- > 0;) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = ::read(running[i].fd, buf, sizeof buf);
            if (n > 0) {
                running[i].data.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            outcomes[running[i].index] = finish(running[i], scripts[running[i].index]);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
        printReady();
    }

    std::vector<TestOutcome> all;
    int passed = 0, failed = 0, errors = 0;
    for (auto& o : outcomes) {
        passed += o->status == 0;
        failed += o->status == 1;
        errors += o->status == 2;
        all.push_back(*o);
    }
    out << fmt::format("{} passed, {} failed, {} error{}\n", passed, failed, errors,
                       errors == 1 ? "" : "s");
    if (options.junit) {
        std::ofstream f(*options.junit, std::ios::binary | std::ios::trunc);
        f << junitXml(options.build, all);
        f.close();
        if (!f) {
            err << "error: cannot write the JUnit file " << options.junit->string() << '\n';
            return 2;
        }
    }
    return errors > 0 ? 2 : failed > 0 ? 1 : 0;
}

}  // namespace engine::headless
