// Every command that plays opens its session the same way: what one refuses,
// they all refuse, with the same words, before anything is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_runner.h"

namespace {

namespace fs = std::filesystem;

using app_test::Outcome;
using app_test::readFile;

// Fixture that gives each test its own copy of the headless data under `content`, so a test may
// rewrite builds and scripts or add links without touching the source data or another test's
// files.
class Session : public app_test::AppRunner {
protected:
    Session() : AppRunner("familyday_session_") {}
    void SetUp() override {
        AppRunner::SetUp();
        fs::copy(fs::path(FAMILYDAY_TEST_DATA_DIR) / "headless", dir_ / "content",
                 fs::copy_options::recursive);
        // A level script for the `test` build, so autoplay has something to play; `mine.script`
        // holds the same text for the commands that are handed a script by name.
        fs::create_directories(dir_ / "content/playthroughs/test");
        std::ofstream(dir_ / "content/playthroughs/test/level-01.script") << "frames 1\n";
        std::ofstream(dir_ / "mine.script") << "frames 1\n";
    }
};

// How a command names the save and an output file; empty: it has no such option.
struct Command {
    std::string name;
    std::string prefsOption, outputOption;
    // Builds the command line. For `run`, args("p.sqlite", "") gives: run --build test --content
    // content --script mine.script --prefs 'p.sqlite'. A save is dropped silently when the command
    // has no option for it, but an output is not: with an empty outputOption its path would be
    // added as a bare argument, so callers must skip that pairing first.
    std::string args(const std::string& prefs, const std::string& output) const {
        std::string a = name + " --build test --content content";
        if (name == "run" || name == "play") a += " --script mine.script";
        if (name == "test") a += " mine.script";
        if (!prefs.empty() && !prefsOption.empty()) a += " " + prefsOption + " '" + prefs + "'";
        if (!output.empty()) a += " " + outputOption + " '" + output + "'";
        return a;
    }
};

std::vector<Command> commands() {
    std::vector<Command> c = {
        {"run", "--prefs", "--trace"}, {"autoplay", "--prefs", "--trace"}, {"test", "", "--junit"}};
#ifdef FAMILYDAY_WINDOW
    // `play` exists only in builds with a window, and with no output option it takes part only in
    // the cases about the save.
    c.push_back({"play", "--prefs", ""});
#endif
    return c;
}

TEST_F(Session, EveryCommandRefusesTheSameSavesAndOutputs) {
    // Opening a FIFO for writing normally blocks until a reader comes, and none ever does here, so
    // the refusal has to come before the output is opened.
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    // The target does not exist, so only following the link shows that the output would land in
    // the content folder; a write through it would create `new.json`, which is checked for after
    // each command.
    fs::create_symlink("content/scenes/new.json", dir_ / "into-content");
    fs::create_symlink(dir_ / "content", dir_ / "content-link");
    struct Case {
        // More than a label: the loop below looks for the word "script" in it to choose which
        // commands a case applies to, so rewording it can change what is run.
        std::string what;
        std::string prefs, output;  // relative to the test's folder
        std::string message;        // the part every command says alike
    };
    const Case cases[] = {
        {"a save in the content folder", "content/p.sqlite", "",
         "'content/p.sqlite' is in the content folder 'content', where saves never go"},
        {"a save through a link into the content folder", "content-link/p.sqlite", "",
         "is in the content folder 'content', where saves never go"},
        {"a save that is the script", "mine.script", "",
         "--prefs 'mine.script' is the script 'mine.script', not a save"},
        {"an output that is the save", "p.sqlite", "p.sqlite",
         "'p.sqlite' is the save ('p.sqlite'), which writing it would wipe out"},
        {"an output that is the save's log", "p.sqlite", "p.sqlite-wal",
         "is a log file of the save 'p.sqlite'"},
        {"an output that is the script", "", "mine.script",
         "'mine.script' is a script of this run ('mine.script')"},
        {"an output where the analytics go", "p.sqlite", "analytics.jsonl",
         "'analytics.jsonl' is also the run's analytics.jsonl file"},
        {"an output in the content folder", "", "content/t.jsonl",
         "'content/t.jsonl' is in the content folder 'content', where the run writes nothing"},
        {"an output through a dangling link into the content folder", "", "into-content",
         "'into-content' is in the content folder 'content'"},
        {"an output on a FIFO", "", "pipe", "is a named pipe (FIFO), not a regular file"},
    };
    const std::string scene = readFile(dir_ / "content/scenes/menu.json");
    for (const Case& c : cases)
        for (const Command& command : commands()) {
            // A case runs only where the command can express all of it. "An output that is the
            // save" needs both options, so `test` (no save) and `play` (no output) are skipped,
            // leaving `run` and `autoplay`.
            if ((!c.prefs.empty() && command.prefsOption.empty()) ||
                (!c.output.empty() && command.outputOption.empty()))
                continue;
            // Autoplay and test read scripts of their own; the script is not theirs.
            if (c.what.find("script") != std::string::npos && command.name != "run" &&
                command.name != "play" && !(command.name == "test" && !c.output.empty()))
                continue;
            SCOPED_TRACE(c.what + ": " + command.args(c.prefs, c.output));
            const Outcome o = run(command.args(c.prefs, c.output));
            EXPECT_EQ(o.exit, 2) << o.out << o.err;
            EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
            EXPECT_EQ(readFile(dir_ / "mine.script"), "frames 1\n");
            // Holds even where the save itself is acceptable and only the output is wrong: the
            // refusal must come before the save is created.
            EXPECT_FALSE(fs::exists(dir_ / "p.sqlite"));
            EXPECT_FALSE(fs::exists(dir_ / "content/p.sqlite"));
            EXPECT_FALSE(fs::exists(dir_ / "content/scenes/new.json"));
        }
    EXPECT_EQ(readFile(dir_ / "content/scenes/menu.json"), scene);
}

TEST_F(Session, EveryCommandReadsScriptsAgainstTheBuildsVocabulary) {
    // "Jump" is no virtual button the game reads: it holds only "Fire2".
    std::ofstream(dir_ / "content/builds/test.json")
        << R"({"name": "test", "scenes": [{"name": "Menu", "file": "scenes/menu.json"}],
              "controls": {"bindings": [{"keys": ["F"], "hold": "Fire2"}]}})";
    std::ofstream(dir_ / "mine.script") << "hold Jump\nframes 1\n";
    // `level-01.script` stays valid, so autoplay must find the mistake in a later script, and the
    // check for "passed" below shows that no script was reported as played before it did.
    std::ofstream(dir_ / "content/playthroughs/test/level-02.script") << "hold Jump\nframes 1\n";
    for (const Command& command : commands()) {
        SCOPED_TRACE(command.name);
        const Outcome o = run(command.args("p.sqlite", ""));
        EXPECT_EQ(o.exit, 2) << o.out << o.err;
        // `test` tells it as that script's error.
        EXPECT_NE((o.err + o.out).find("the game reads no virtual button \"Jump\""),
                  std::string::npos)
            << o.out << o.err;
        EXPECT_EQ(o.out.find("passed\n"), std::string::npos) << o.out;
    }
}

// analytics.jsonl goes beside the save, where the player chose no file name:
// what stands there is refused with advice about the save, not about a file
// they never named.
TEST_F(Session, WhatStandsWhereTheAnalyticsGoIsRefusedWithAdviceAboutTheSave) {
    // The folder stays in place for the whole loop, so each command meets the same obstacle.
    fs::create_directory(dir_ / "analytics.jsonl");
    for (const Command& command : commands()) {
        if (command.prefsOption.empty()) continue;
        SCOPED_TRACE(command.name);
        const Outcome o = run(command.args("p.sqlite", ""));
        EXPECT_EQ(o.exit, 2) << o.out << o.err;
        EXPECT_NE(o.err.find("'analytics.jsonl' is a folder, not a regular file; nothing was "
                             "written to it. analytics.jsonl is written beside the save: move what "
                             "stands there, or give a save in another folder"),
                  std::string::npos)
            << o.err;
        EXPECT_FALSE(fs::exists(dir_ / "p.sqlite"));
    }
}

}  // namespace
