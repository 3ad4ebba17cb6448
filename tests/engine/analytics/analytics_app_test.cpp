// End-to-end: the built program writes analytics.jsonl beside a prefs file,
// unless told not to.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(FAMILYDAY_TEST_DATA_DIR) / "ads";

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class AnalyticsApp : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("familyday_analytics_app_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // `familyday ARGS` (the content folder added); exit status, stderr kept in err_.
    // `env` goes before the command, as a shell reads it.
    int familyday(const std::string& args, const fs::path& content = kData,
                  const std::string& env = "") {
        const fs::path err = dir_ / "stderr";
        const std::string cmd = env + " SDL_VIDEODRIVER=offscreen '" + FAMILYDAY_APP_PATH + "' " +
                                args + " --content '" + content.string() + "' >/dev/null 2>'" +
                                err.string() + "'";
        const int status = std::system(cmd.c_str());
        err_ = readFile(err);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // `run` of the script that reports on its first frame.
    int run(const std::string& build, const std::string& extra) {
        return familyday("run --quiet --build " + build + " --script '" +
                         (kData / "scripts" / "reports.txt").string() + "' " + extra);
    }
    std::string prefsIn(const fs::path& folder) {
        return "--prefs '" + (folder / "prefs.sqlite").string() + "'";
    }

    fs::path dir_;
    std::string err_;
};

TEST_F(AnalyticsApp, EachReportIsAppendedBesideThePrefs) {
    const fs::path saves = dir_ / "saves";
    ASSERT_EQ(run("reports", prefsIn(saves)), 0) << err_;
    ASSERT_EQ(run("reports", prefsIn(saves)), 0) << err_;  // a second run appends
    std::istringstream in(readFile(saves / "analytics.jsonl"));
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
        const auto j = nlohmann::json::parse(line);
        EXPECT_EQ(j.at("frame").get<int>(), 1) << line;
        EXPECT_TRUE(j.at("realTime").is_number()) << line;
        names.push_back(j.at("sdk").get<std::string>() + " " + j.at("name").get<std::string>());
    }
    const std::vector<std::string> once = {"events Menu_Opened", "events Title", "web Title"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(names, twice);
}

TEST_F(AnalyticsApp, NoFileWithNoAnalyticsOrAStoreInMemory) {
    const fs::path saves = dir_ / "saves";
    ASSERT_EQ(run("reports", prefsIn(saves) + " --no-analytics"), 0) << err_;
    EXPECT_TRUE(fs::exists(saves / "prefs.sqlite"));
    EXPECT_FALSE(fs::exists(saves / "analytics.jsonl"));
    // The program's working folder is this test's: nothing may appear there.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir_);
    const int exit = run("reports", "");
    fs::current_path(cwd);
    ASSERT_EQ(exit, 0) << err_;
    EXPECT_FALSE(fs::exists(dir_ / "analytics.jsonl"));
}

// Every command that plays takes --no-analytics and means the same by it as
// `run` (above): the save is written, analytics.jsonl beside it is not.
TEST_F(AnalyticsApp, EveryCommandThatPlaysWritesNoFileWithNoAnalytics) {
    // The same script as the build's whole day, for autoplay.
    const fs::path content = dir_ / "content";
    fs::copy(kData, content, fs::copy_options::recursive);
    fs::create_directories(content / "playthroughs/reports");
    fs::copy_file(kData / "scripts/reports.txt", content / "playthroughs/reports/level-01.script");
    const std::string script = "--script '" + (kData / "scripts/reports.txt").string() + "'";
    struct Case {
        const char* command;
        std::string args;  // after the command, before --prefs
        bool withASave;    // takes --prefs (test gives each script a save in memory)
        std::string env{};
    };
    std::vector<Case> cases = {
        {.command = "autoplay", .args = "--quiet --build reports", .withASave = true},
        {.command = "test",
         .args = "--quiet --build reports '" + (kData / "scripts/reports.txt").string() + "'",
         .withASave = false},
    };
#ifdef FAMILYDAY_WINDOW
    cases.push_back({.command = "play",
                     .args = "--quiet --mute --build reports --speed 100 " + script,
                     .withASave = true,
                     // The GL driver keeps allocations of its own until exit, which the
                     // sanitizer's leak check would count as ours (as in the window tests).
                     .env = "ASAN_OPTIONS=detect_leaks=0"});
#endif
    const fs::path cwd = fs::current_path();
    for (const Case& c : cases)
        for (const bool analytics : {false, true}) {
            SCOPED_TRACE(std::string(c.command) + (analytics ? "" : " --no-analytics"));
            const fs::path saves = dir_ / c.command / (analytics ? "on" : "off");
            fs::create_directories(saves);
            // Run from the save's folder: a command without one writes nothing there either.
            fs::current_path(saves);
            const int exit = familyday(std::string(c.command) + " " + c.args +
                                           (c.withASave ? " " + prefsIn(saves) : std::string()) +
                                           (analytics ? "" : " --no-analytics"),
                                       content, c.env);
            fs::current_path(cwd);
            ASSERT_EQ(exit, 0) << err_;
            EXPECT_EQ(fs::exists(saves / "prefs.sqlite"), c.withASave);
            EXPECT_EQ(fs::exists(saves / "analytics.jsonl"), analytics && c.withASave);
        }
}

TEST_F(AnalyticsApp, BadAdSettingsStopTheRunNamingTheKey) {
    EXPECT_EQ(run("bad_ads", ""), 2);
    EXPECT_NE(err_.find("bad_ads.json: settings key ads.simulation.fillRate: expected a number "
                        "from 0 to 1, found the number 1.5"),
              std::string::npos)
        << err_;
}

}  // namespace
