// End-to-end: the built `familyday` program run as a player or CI would.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/save/pref_store.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(FAMILYDAY_TEST_DATA_DIR) / "headless";

struct Outcome {
    int exit = -1;
    std::string out, err;
};

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class App : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("familyday_app_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the program with these arguments (already quoted where needed).
    Outcome run(const std::string& args) {
        const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
        std::string cmd = std::string("'") + FAMILYDAY_APP_PATH + "' " + args + " >'" + out.string() + "' 2>'" +
                          err.string() + "'";
        int status = std::system(cmd.c_str());
        Outcome o;
        o.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.out = readFile(out);
        o.err = readFile(err);
        return o;
    }
    std::string script(const char* name) { return "'" + (kData / "scripts" / name).string() + "'"; }
    std::string testRun(const char* name) {
        return "run --build test --content '" + kData.string() + "' --script " + script(name);
    }

    fs::path dir_;
};

TEST_F(App, BadArgumentsExitWithTwoAndSayWhy) {
    struct Case {
        std::string args;
        const char* message;
    };
    const Case cases[] = {
        {"", "A subcommand is required"},
        {"fly", "fly"},
        {"run --script x.txt", "--build is required"},
        {testRun("pass.txt") + " --fps 0", "--fps"},
        {testRun("pass.txt") + " --fps 1001", "--fps"},
        {testRun("pass.txt") + " --fps fast", "--fps"},
        {testRun("pass.txt") + " --seed -x", "--seed"},
        {testRun("pass.txt") + " --bogus", "--bogus"},
        {"run --build nope --content '" + kData.string() + "' --script " + script("pass.txt"), "nope.json"},
        {testRun("missing.txt"), "missing.txt: cannot read the script file"},
        {testRun("bad_syntax.txt"), "bad_syntax.txt:2:21: expected a closing \""},
        {testRun("unknown_scene.txt"), "unknown_scene.txt:1: load \"Nowhere\": the build \"test\" has no scene"},
        {testRun("pass.txt") + " --trace '" + (dir_ / "no/such/dir/t.jsonl").string() + "'", "cannot write the trace file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome o = run(c.args);
        EXPECT_EQ(o.exit, 2) << o.out << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    }
}

TEST_F(App, PassingScriptExitsWithZeroAndTellsWhatHappened) {
    Outcome o = run(testRun("pass.txt"));
    EXPECT_EQ(o.exit, 0) << o.out << o.err;
    EXPECT_EQ(o.err, "");
    for (const char* line : {"[  0.000s f0] scene \"Menu\" loaded\n",
                             "[  0.000s f0] call GameObject.SetActive(false) on /Canvas/Panel (binding)\n",
                             "[  0.000s f0] text /Canvas/Title = \"Shown\"\n",
                             "[  1.000s f60] timeline \"IntroCut\" ended on /Intro\n",
                             "[  1.550s f93] scene \"Other\" loaded\n"})
        EXPECT_NE(o.out.find(line), std::string::npos) << line;
    EXPECT_EQ(run(testRun("pass.txt") + " --quiet").out, "");
}

TEST_F(App, FailingExpectationExitsWithOneNamingLineExpectedAndFound) {
    Outcome o = run(testRun("fail_until.txt") + " --quiet");
    EXPECT_EQ(o.exit, 1);
    EXPECT_NE(o.err.find("fail_until.txt:2: until active \"Hidden\" within 0.5 failed\n"
                         "  expected: active \"Hidden\" within 0.5 s\n"
                         "  found:    inactive (after 0.5 s, 30 frames)"),
              std::string::npos)
        << o.err;
}

TEST_F(App, ContentErrorInASceneExitsWithTwoNamingFileAndField) {
    Outcome o = run(testRun("broken_scene.txt"));
    EXPECT_EQ(o.exit, 2);
    EXPECT_NE(o.err.find("broken.json: object /Bad: Text.text: expected a string, found the number 42"),
              std::string::npos)
        << o.err;
}

TEST_F(App, TracesOfIdenticalRunsAreByteIdentical) {
    const fs::path a = dir_ / "a.jsonl", b = dir_ / "b.jsonl";
    ASSERT_EQ(run(testRun("pass.txt") + " --quiet --seed 7 --trace '" + a.string() + "'").exit, 0);
    ASSERT_EQ(run(testRun("pass.txt") + " --quiet --seed 7 --trace '" + b.string() + "'").exit, 0);
    const std::string ta = readFile(a), tb = readFile(b);
    EXPECT_EQ(ta, tb);
    EXPECT_NE(ta.find("{\"t\":0.0000,\"frame\":0,\"event\":\"scene\",\"name\":\"Menu\"}\n"), std::string::npos) << ta;
    EXPECT_NE(ta.find("\"event\":\"script\",\"line\":24,\"command\":\"expect text \\\"OtherRoot\\\" \\\"Other scene\\\"\"}"),
              std::string::npos);
}

TEST_F(App, PrefsFileKeepsValuesBetweenRuns) {
    const std::string prefs = " --quiet --prefs '" + (dir_ / "prefs.sqlite").string() + "'";
    EXPECT_EQ(run(testRun("check_coins.txt") + prefs).exit, 1);
    EXPECT_EQ(run(testRun("save_coins.txt") + prefs).exit, 0);
    EXPECT_EQ(run(testRun("check_coins.txt") + prefs).exit, 0);
    // The default store lives in memory only.
    EXPECT_EQ(run(testRun("check_coins.txt") + " --quiet").exit, 1);
}

// A run that stops early, on a failed expectation or on a bad command, has
// still written out every save write it made.
TEST_F(App, ARunThatStopsEarlyHasSavedItsWrites) {
    struct Case {
        const char* name;
        const char* script;
        int exit;
    };
    const Case cases[] = {
        {"failed expectation", "set-pref Coins 7\nwait 0.1\nset-pref Lives 2\nexpect pref Coins 8\n", 1},
        {"unknown scene", "set-pref Coins 7\nset-pref Lives 2\nload \"Nowhere\"\n", 2},
        {"before any frame", "set-pref Coins 7\nset-pref Lives 2\nexpect pref Coins 8\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path script = dir_ / "stops.script", prefs = dir_ / (std::string(c.name) + ".sqlite");
        std::ofstream(script) << c.script;
        Outcome o = run("run --build test --content '" + kData.string() + "' --script '" + script.string() +
                        "' --quiet --prefs '" + prefs.string() + "'");
        EXPECT_EQ(o.exit, c.exit) << o.err;
        using Entries = std::vector<std::pair<std::string, int32_t>>;
        EXPECT_EQ(engine::PrefStore::open(prefs.string())->entries(), (Entries{{"Coins", 7}, {"Lives", 2}}));
    }
}

}  // namespace
