// A stop signal ends `play` at the end of the frame it arrives in, in the
// window (SDL's off-screen driver) as in a script's watch: exit 128+signal,
// saying so, the trace ending with `run-ended` "interrupted" and the save
// holding every write the trace shows. Frames a software
// renderer had not finished would otherwise keep the program alive long
// after the signal, in the OpenGL context's destruction.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/save/pref_store.h"
#include "tests/app/app_runner.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using app_test::readFile;

// The save as the trace's pref events leave it.
std::vector<std::pair<std::string, int32_t>> savedAsTraced(const std::string& trace) {
    std::map<std::string, int32_t> now;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json e = nlohmann::json::parse(line, nullptr, false);
        if (!e.is_object() || e.value("event", "") != "pref") continue;
        if (e.contains("value"))
            now[e["key"].get<std::string>()] = e["value"].get<int32_t>();
        else
            now.erase(e["key"].get<std::string>());
    }
    return {now.begin(), now.end()};
}

// A bound no healthy run comes near, so a fault fails the test instead of
// hanging it; not a measure of how fast the program stops.
constexpr auto kPatience = std::chrono::seconds(60);

class PlaySignal : public app_test::AppRunner {
protected:
    PlaySignal() : AppRunner("familyday_play_signal_") {}

    pid_t start(const std::vector<std::string>& args) {
        std::vector<std::string> all = args;
        std::vector<char*> argv{const_cast<char*>(FAMILYDAY_APP_PATH)};
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const fs::path output = dir_ / "output.txt";
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
            // SDL unloads Mesa's EGL driver at exit, leaving an allocation no
            // leak suppression can name.
            ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            ::execv(FAMILYDAY_APP_PATH, argv.data());
            ::_exit(127);
        }
        return child;
    }

    // The child's wait status, or nothing once `kPatience` has passed (the
    // child is then killed).
    std::optional<int> waitBounded(pid_t child) {
        const auto until = Clock::now() + kPatience;
        int status = 0;
        while (Clock::now() < until) {
            if (::waitpid(child, &status, WNOHANG) == child) return status;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return std::nullopt;
    }
};

TEST_F(PlaySignal, AStopSignalEndsPlayAtTheEndOfAFrameAsInterrupted) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int signal;
    };
    std::ofstream(dir_ / "long.script") << "load \"GamePlay\"\nframes 1000000\n";
    const Case cases[] = {
        {"a script watched in the window", {"--script", (dir_ / "long.script").string()}, SIGTERM},
        {"the player at the window", {}, SIGTERM},
        {"the player at the window, Ctrl+C", {}, SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path trace = dir_ / "trace.jsonl";
        fs::remove(trace);
        fs::remove(dir_ / "prefs.sqlite");
        std::vector<std::string> args = {"play",
                                         "--build",
                                         "classic",
                                         "--content",
                                         FAMILYDAY_CONTENT_DIR,
                                         "--mute",
                                         "-q",
                                         "--prefs",
                                         (dir_ / "prefs.sqlite").string(),
                                         "--trace",
                                         trace.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const pid_t child = start(args);
        // Signalled once its game runs: its first scene is in the trace.
        const auto until = Clock::now() + kPatience;
        bool running = false;
        while (!running && Clock::now() < until) {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child) break;
            running = readFile(trace).find("\"event\":\"scene\"") != std::string::npos;
            if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const std::string output = readFile(dir_ / "output.txt");
        if (!running && output.find("cannot open a window") != std::string::npos) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            GTEST_SKIP() << output;
        }
        ASSERT_TRUE(running) << output;
        ::kill(child, c.signal);
        const std::optional<int> status = waitBounded(child);
        ASSERT_TRUE(status) << "still running " << kPatience.count() << " s after the signal";
        ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
        EXPECT_EQ(WEXITSTATUS(*status), 128 + c.signal) << readFile(dir_ / "output.txt");
        EXPECT_NE(
            readFile(dir_ / "output.txt").find("stopped by signal " + std::to_string(c.signal)),
            std::string::npos)
            << readFile(dir_ / "output.txt");
        std::string text = readFile(trace);
        const auto store = engine::PrefStore::open((dir_ / "prefs.sqlite").string(),
                                                   engine::PrefStore::OnDamage::Refuse);
        EXPECT_EQ(store->entries(), savedAsTraced(text));
        ASSERT_FALSE(text.empty());
        text.pop_back();
        const std::string last = text.substr(text.rfind('\n') + 1);
        EXPECT_NE(last.find("\"event\":\"run-ended\""), std::string::npos) << last;
        EXPECT_NE(last.find("\"interrupted\""), std::string::npos) << last;
    }
}

}  // namespace
