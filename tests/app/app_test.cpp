// End-to-end: the built `familyday` program run as a player or CI would.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app_runner.h"
#include "engine/save/pref_store.h"

namespace {

namespace fs = std::filesystem;

// run() changes into the test's own folder before it starts the program, so
// FAMILYDAY_TEST_DATA_DIR has to be an absolute path for the commands to find this folder.
const fs::path kData = fs::path(FAMILYDAY_TEST_DATA_DIR) / "headless";

using app_test::Outcome;
using app_test::readFile;

// Fixture for the end-to-end tests: a test builds its command line as text with script and testRun
// and hands it to run(), which returns the exit code and both output streams.
class App : public app_test::AppRunner {
protected:
    // The folder name is this prefix, the process id and the test's name, for example
    // familyday_app_4711_PrefsFileKeepsValuesBetweenRuns, so test processes running side by side
    // do not share one.
    App() : AppRunner("familyday_app_") {}

    std::string script(const char* name) { return "'" + (kData / "scripts" / name).string() + "'"; }
    // Ends with the script's path, so a test can append more options as long as they start with a
    // space.
    std::string testRun(const char* name) {
        return "run --build test --content '" + kData.string() + "' --script " + script(name);
    }
};

// Runs a table of wrong command lines. Each must exit with 2, give its message somewhere on
// standard error and leave the test's folder as it was.
TEST_F(App, BadArgumentsExitWithTwoAndSayWhy) {
    struct Case {
        std::string args;
        std::string message;
    };
    const std::string content = " --content '" + kData.string() + "'";
    const std::string longName(300, 'n');
    // 5 + 5000 = 5005 characters, over the 4095 a whole path may have. Its second part is also
    // over the 255 for one part, yet the message expected below is about the whole path, so that
    // check has to come first.
    const std::string longPath = "deep/" + std::string(5000, 'p');
    // Messages are searched for as parts of the output, so a row may give a short piece such as
    // "--fps". Some numbers sit just outside their range: 1001 for a top of 1000, and
    // 18446744073709551616, which is 2 to the 64th, for a top one lower. The folder deep is not
    // made, yet the long names in it must be reported for their length.
    std::vector<Case> cases = {
        {"fly", "unknown command 'fly'; expected one of: run, autoplay, test, list, help"},
        {"autplay --build x", "unknown command 'autplay' (did you mean autoplay?)"},
        {"help rnu", "unknown command 'rnu' (did you mean run?)"},
        {testRun("pass.txt") + " -q -v", "--quiet excludes --verbose"},
        {"autoplay --build test --verbose --quiet", "excludes"},
        {"run --script x.txt", "--build is required"},
        {testRun("pass.txt") + " --fps 0", "--fps"},
        {testRun("pass.txt") + " --fps 1001", "--fps"},
        {testRun("pass.txt") + " --fps fast", "--fps"},
        {testRun("pass.txt") + " --seed -x", "--seed"},
        {testRun("pass.txt") + " --seed -1",
         "--seed: expected an integer from 0 to 18446744073709551615, found '-1'"},
        {testRun("pass.txt") + " --seed 18446744073709551616",
         "--seed: expected an integer from 0 to 18446744073709551615"},
        {"autoplay --build test --seed -1",
         "--seed: expected an integer from 0 to 18446744073709551615"},
        {"run --build test --content '" + kData.string() + "' --script '" + kData.string() +
             "/scripts'",
         "scripts: not a file (it is a directory)"},
        {testRun("pass.txt") + " --bogus", "--bogus"},
        {"run --build nope --content '" + kData.string() + "' --script " + script("pass.txt"),
         "nope.json"},
        {testRun("missing.txt"), "missing.txt: cannot read the script file"},
        {testRun("bad_syntax.txt"), "bad_syntax.txt:2:21: expected a closing \""},
        {"run --build bad_keys --content '" + kData.string() + "' --script " + script("pass.txt"),
         "bad_keys.json: settings key saveKeys: expected an array of save key names, found "
         "\"Cash\""},
        {testRun("unknown_scene.txt"),
         "unknown_scene.txt:1:6: the build \"test\" has no scene \"Nowhere\""},
        // Refused before the save is made.
        {testRun("pass.txt") + " --prefs p.sqlite --trace '" +
             (dir_ / "no/such/dir/t.jsonl").string() + "'",
         "--trace '" + (dir_ / "no/such/dir/t.jsonl").string() + "': the folder '" +
             (dir_ / "no/such/dir").string() + "' is not there; make it first"},
        {"run --build test --content '" + kData.string() + "' --script mine.txt --trace ./mine.txt",
         "--trace './mine.txt' is a script of this run ('mine.txt')"},
        {"test --build test --content '" + kData.string() + "' mine.txt --junit mine.txt",
         "--junit 'mine.txt' is a script of this run ('mine.txt')"},
        {"run --build test --content '" + kData.string() + "' --script mine.txt --prefs ./mine.txt",
         "--prefs './mine.txt' is the script 'mine.txt', not a save; it was left as it is"},
        {"run --build test --content content --script mine.txt --prefs content/scenes/menu.json",
         "--prefs 'content/scenes/menu.json' is in the content folder 'content', where saves never "
         "go"},
        {"run --build test --content content --script mine.txt --trace content/scenes/menu.json",
         "--trace 'content/scenes/menu.json' is in the content folder 'content', where the run "
         "writes nothing"},
        // A careless value of each kind (a word for a number, an empty shell
        // variable, a pasted line break, a folder for a file, a path too long)
        // is named with its option and what it should be.
        {testRun("pass.txt") + " --fps fast",
         "--fps: expected an integer from 1 to 1000, found 'fast'"},
        {"test --build test" + content + " mine.txt -j x",
         "--jobs: expected an integer from 1 to 256, found 'x'"},
        {"test --build test" + content + " mine.txt --timeout nan",
         "--timeout: expected a number of seconds above 0, found 'nan'"},
        {"test --build test" + content + " mine.txt --timeout 1e999",
         "--timeout: expected a number of seconds above 0, found '1e999'"},
        {testRun("pass.txt") + " --trace ''",
         "--trace: expected a trace file path, or - for standard output, found an empty text"},
        {testRun("pass.txt") + " --account-filter ''",
         "--account-filter: expected a text to look for, found an empty text"},
        {"run --build ''" + content + " --script mine.txt",
         "--build: expected a build name, found an empty text"},
        {"run --build test" + content + " --script ''",
         "--script: expected a script file, found an empty text"},
        {"test --build test" + content + " ''",
         "paths: expected a script file or a folder of scripts, found an empty text"},
        {"test --build test" + content + " mine.txt --match ''",
         "--match: expected a text to look for, found an empty text"},
        {"test --build test" + content + " mine.txt --pictures-on-failure ''",
         "--pictures-on-failure: expected a folder, found an empty text"},
        {"list ''",
         "what: expected objects, types, commands, scripts or controls, found an empty text"},
        {"list objects --build test --scene ''" + content,
         "--scene: expected a scene name, found an empty text"},
        {"help ''", "command: expected a command name, found an empty text"},
        {testRun("pass.txt") + " --prefs 'p\n.sqlite'",
         "--prefs: expected a save file path, found a line break in 'p\\n.sqlite'"},
        {"test --build test" + content + " mine.txt --junit 'r\n.xml'",
         "--junit: expected a JUnit file path, found a line break in 'r\\n.xml'"},
        {testRun("pass.txt") + " --trace 'deep/" + longName + "'",
         "--trace: expected a trace file path, or - for standard output, a path whose parts are "
         "no longer than 255 characters, found a part of 300"},
        {testRun("pass.txt") + " --prefs '" + longPath + "'",
         "--prefs: expected a save file path, a path no longer than 4095 characters, found one of "
         "5005 ('deep/ppp"},
        {testRun("pass.txt") + " --trace .", "--trace '.' is a folder, not a regular file"},
        {"run --build test --content missing --script mine.txt",
         "--content: expected the content folder (the one holding builds/), found nothing at "
         "'missing'"},
        {"list types --content mine.txt",
         "--content: expected the content folder, found a regular file at 'mine.txt'"},
        {"test --build test" + content + " mine.txt --pictures-on-failure mine.txt",
         "--pictures-on-failure 'mine.txt' is a regular file, not a folder"},
    };
#ifdef FAMILYDAY_WINDOW
    // A feed file that exists, so that the row using it is refused for its --record path and not
    // for the feed.
    std::ofstream(dir_ / "events.txt") << "1 quit\n";
    cases.insert(cases.end(),
                 {{"autoplay --build test" + content + " --pictures ''",
                   "--pictures: expected a folder, found an empty text"},
                  {"play --build test" + content + " --prefs p.sqlite --feed .",
                   "--feed '.' is a folder, not a file of window events"},
                  {"play --build test" + content + " --prefs p.sqlite --record ''",
                   "--record: expected a script file path, found an empty text"},
                  {"play --build test" + content +
                       " --prefs p.sqlite --feed events.txt --record 'deep/" + longName + "'",
                   "--record: expected a script file path, a path whose parts are no longer than "
                   "255 characters"}});
#endif
    // The test's own copies, which a trace or a save put in their place
    // would wipe out or move aside.
    std::ofstream(dir_ / "mine.txt") << "frames 1\n";
    // With a copy in the test's folder, rows can aim --prefs and --trace inside a content folder
    // without touching the shared data. The relative name content works because run() starts the
    // program in dir_.
    fs::copy(kData, dir_ / "content", fs::copy_options::recursive);
    const std::string scene = readFile(dir_ / "content/scenes/menu.json");
    // What the test put in its folder; a refused command adds nothing to it.
    std::vector<std::string> before;
    // Taken after the test's own files are in place and before the first command, so whatever
    // appears later came from a command.
    for (const auto& f : fs::directory_iterator(dir_)) before.push_back(f.path().filename());
    // run() sends the program's output to these two files in the same folder; they do not exist
    // yet, so they are added by hand.
    before.insert(before.end(), {"stdout", "stderr"});
    // directory_iterator gives no set order, so both lists are sorted before they are compared.
    std::sort(before.begin(), before.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome o = run(c.args);
        EXPECT_EQ(o.exit, 2) << o.out << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        std::vector<std::string> after;
        for (const auto& f : fs::directory_iterator(dir_)) after.push_back(f.path().filename());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << "a refused command wrote a file";
    }
    // The listing sees just names at the top level, so changed text in mine.txt or anything
    // altered inside content needs these checks of its own.
    EXPECT_EQ(readFile(dir_ / "mine.txt"), "frames 1\n");
    EXPECT_EQ(readFile(dir_ / "content/scenes/menu.json"), scene);
    EXPECT_FALSE(fs::exists(dir_ / "content/scenes/menu.json.corrupt-1"));
}

// Checks the account of a whole run. The times follow from the frame number at 60 frames per
// second: frame 1 is 0.017 s, frame 60 is 1.000 s and frame 93 is 1.550 s.
TEST_F(App, PassingScriptExitsWithZeroAndTellsWhatHappened) {
    Outcome o = run(testRun("pass.txt"));
    EXPECT_EQ(o.exit, 0) << o.out << o.err;
    EXPECT_EQ(o.err, "");
    for (const char* line :
         {"[  0.000s f0] scene \"Menu\" loaded\n",
          "[  0.017s f1] call GameObject.SetActive(false) on /Canvas/Panel (binding)\n",
          "[  0.017s f1] text /Canvas/Title = \"Shown\"\n",
          "[  1.000s f60] timeline \"IntroCut\" ended on /Intro\n",
          "[  1.550s f93] scene \"Other\" loaded\n"})
        EXPECT_NE(o.out.find(line), std::string::npos) << line;
    EXPECT_EQ(run(testRun("pass.txt") + " --quiet").out, "");
}

// A failed expectation gives exit code 1, apart from the 2 for bad commands and content. The limit
// of 0.5 s at 60 frames per second makes the 30 frames the message counts.
TEST_F(App, FailingExpectationExitsWithOneNamingLineExpectedAndFound) {
    Outcome o = run(testRun("fail_until.txt") + " --quiet");
    EXPECT_EQ(o.exit, 1);
    EXPECT_NE(o.err.find("fail_until.txt:2: until active \"Hidden\" within 0.5 failed\n"
                         "  expected: active \"Hidden\" within 0.5 s\n"
                         "  found:    /Hidden is inactive (after 0.5 s, 30 frames)"),
              std::string::npos)
        << o.err;
}

// The command line is right and the fault lies in the scene's data, yet the code is 2 as for bad
// arguments. The message has to lead to the spot: file, object path, field, the kind of value
// wanted and the one found.
TEST_F(App, ContentErrorInASceneExitsWithTwoNamingFileAndField) {
    Outcome o = run(testRun("broken_scene.txt"));
    EXPECT_EQ(o.exit, 2);
    EXPECT_NE(
        o.err.find("broken.json: object /Bad: Text.text: expected a string, found the number 42"),
        std::string::npos)
        << o.err;
}

// Runs one script twice with the same seed, in two processes. Anything that varies between runs,
// such as the wall clock, a memory address or the trace's own path, would show up as a difference.
TEST_F(App, TracesOfIdenticalRunsAreByteIdentical) {
    const fs::path a = dir_ / "a.jsonl", b = dir_ / "b.jsonl";
    // ASSERT rather than EXPECT: after a failed run there is no trace worth comparing.
    ASSERT_EQ(run(testRun("pass.txt") + " --quiet --seed 7 --trace '" + a.string() + "'").exit, 0);
    ASSERT_EQ(run(testRun("pass.txt") + " --quiet --seed 7 --trace '" + b.string() + "'").exit, 0);
    const std::string ta = readFile(a), tb = readFile(b);
    EXPECT_EQ(ta, tb);
    // Two equal files could both be empty, so known events are looked for as well. The order of
    // the keys and the four decimals of the time are part of the expected text.
    EXPECT_NE(ta.find("{\"t\":0.0000,\"frame\":0,\"event\":\"scene\",\"name\":\"Menu\"}\n"),
              std::string::npos)
        << ta;
    EXPECT_NE(ta.find("\"event\":\"script\",\"line\":24,\"command\":\"expect text "
                      "\\\"OtherRoot\\\" \\\"Other scene\\\"\"}"),
              std::string::npos);
}

// Uses one save file from three processes in turn. The first check must fail, which shows that the
// value is not there from the start; once save_coins.txt has stored it, the same check passes.
TEST_F(App, PrefsFileKeepsValuesBetweenRuns) {
    const std::string prefs = " --quiet --prefs '" + (dir_ / "prefs.sqlite").string() + "'";
    EXPECT_EQ(run(testRun("check_coins.txt") + prefs).exit, 1);
    EXPECT_EQ(run(testRun("save_coins.txt") + prefs).exit, 0);
    EXPECT_EQ(run(testRun("check_coins.txt") + prefs).exit, 0);
    // The default store lives in memory only.
    EXPECT_EQ(run(testRun("check_coins.txt") + " --quiet").exit, 1);
}

TEST_F(App, ARunThatCanTakeLongSaysHowManyFramesFirst) {
    // The until holds at once; the estimate still counts its whole limit.
    std::ofstream(dir_ / "long.script") << "until active \"Title\" within 1000000\nframes 1\n";
    Outcome o = run("run --quiet --build test --content '" + kData.string() + "' --script '" +
                    (dir_ / "long.script").string() + "'");
    EXPECT_EQ(o.exit, 0) << o.err;
    // 1000000 s at 60 frames per second are 60000000 frames, and "frames 1" adds one; 60000001 /
    // 60 / 3600 gives 277.8 hours. The notice appears on standard error although the run is quiet.
    EXPECT_NE(
        o.err.find("long.script can run up to 60000001 frames (277.8 hours of play at 60 fps)"),
        std::string::npos)
        << o.err;
}

// What a person new to the program types first.
TEST_F(App, AloneHelpAndVersionAnswerOnStandardOutput) {
    struct Case {
        std::string args;
        const char* out;  // a part of standard output
    };
    // Each row holds a piece of the expected output, enough to tell that the right text came. The
    // ImaGe row also shows that --match ignores case.
    const Case cases[] = {
        {.args = "", .out = "Commands:\n  run       Play a build headless from a script"},
        {.args = "help", .out = "\n  autoplay  Play the whole day"},
        {.args = "help -q", .out = "run\nautoplay\ntest\nlist\nhelp\n"},
        {.args = "help -v", .out = "--seed"},
        {.args = "help run", .out = "--script"},
        {.args = "help test", .out = "Usage: familyday test [OPTIONS] paths..."},
        {.args = "help -v", .out = "Usage: familyday list [OPTIONS] [what]"},
        {.args = "list", .out = "familyday list WHAT lists what a script can name:\n  objects "},
        {.args = "help autoplay", .out = "Print only the summary table and errors"},
        {.args = "run --help", .out = "--trace"},
        {.args = "list types --match ImaGe -q", .out = "Image\n"},
        {.args = "list commands --match walk", .out = "  walk-to REF\n"},
        // Each flow's keys, from its own build file.
        {.args = "list controls --build story --match NextBtn",
         .out = "N: press /Panels/WinPanel/NextBtn\n"},
        {.args = "list controls --build classic --match nextbtn",
         .out = "N: press /Canvas/GameWinPanel/nextbtn or /Canvas/ExtraTimePanel/ExtraNoBtn or "
                "/Canvas/SkipPanel/SkipNoBtn\n"},
        {.args = "list controls --build classic -q --match stick", .out = "W, Up\nS, Down\n"},
        {.args = "--version", .out = "familyday "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome o = run(c.args);
        EXPECT_EQ(o.exit, 0) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_NE(o.out.find(c.out), std::string::npos) << o.out;
    }
#ifdef FAMILYDAY_WINDOW
    // Compared whole here, since the table's search for the same list would also accept further
    // commands after help, such as play.
    EXPECT_EQ(run("help -q").out, "run\nautoplay\ntest\nlist\nhelp\nplay\n");
#else
    EXPECT_EQ(run("help -q").out, "run\nautoplay\ntest\nlist\nhelp\n");
#endif
    const std::string version = run("--version").out;
    // "familyday " takes up indexes 0 to 9, so index 10 is the first character of the version. The
    // size is tested first, which keeps that read inside the string.
    EXPECT_TRUE(version.size() > 11 && std::isdigit(static_cast<unsigned char>(version[10])))
        << version;
}

// With --trace - the account must stay out of standard output, or a program reading the trace line
// by line would meet text that is not JSON.
TEST_F(App, TraceToStandardOutputIsJsonLinesOnlyAndNoFileNamedDash) {
    Outcome o = run(testRun("pass.txt") + " --trace -");
    EXPECT_EQ(o.exit, 0) << o.err;
    std::istringstream lines(o.out);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_EQ(line.rfind("{\"t\":", 0), 0u) << line;
    // Without this an empty output would pass, as the loop would have had no line to check.
    EXPECT_GT(count, 10);
    EXPECT_FALSE(fs::exists(dir_ / "-"));
    // The last line says how the run ended.
    const std::string last = o.out.substr(o.out.rfind('\n', o.out.size() - 2) + 1);
    // last is what follows the second-to-last line break: its search begins at size - 2 to step
    // over the break that ends the output.
    EXPECT_NE(last.find("\"event\":\"run-ended\",\"status\":\"passed\",\"frames\":"),
              std::string::npos)
        << last;
    // The same events as a trace file.
    ASSERT_EQ(
        run(testRun("pass.txt") + " --quiet --trace '" + (dir_ / "t.jsonl").string() + "'").exit,
        0);
    // Neither run is given a --seed, so two runs with the default have to come out the same too.
    EXPECT_EQ(o.out, readFile(dir_ / "t.jsonl"));
}

TEST_F(App, VerboseSaysWhatEachCheckFoundAndLeavesTheTraceAlone) {
    const fs::path quiet = dir_ / "quiet.jsonl", verbose = dir_ / "verbose.jsonl";
    Outcome o = run(testRun("pass.txt") + " -v --trace '" + verbose.string() + "'");
    EXPECT_EQ(o.exit, 0) << o.err;
    // Frame 94 is 1.567 s, one frame after the scene Other is loaded at frame 93. The command is
    // shown first, then what the check found, with the object's path.
    EXPECT_NE(o.out.find("] > line 24: expect text \"OtherRoot\" \"Other scene\"\n"
                         "[  1.567s f94]   held: text \"OtherRoot\" \"Other scene\" (found "
                         "/OtherRoot shows \"Other scene\")\n"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(run(testRun("pass.txt") + " -q --trace '" + quiet.string() + "'").out, "");
    EXPECT_EQ(readFile(quiet), readFile(verbose));
}

// A run that stops early, on a failed expectation or on a bad command, has
// still written out every save write it made.
TEST_F(App, ARunThatStopsEarlyHasSavedItsWrites) {
    struct Case {
        const char* name;
        const char* script;
        int exit;
    };
    // Every row writes Coins 7 and Lives 2 before it stops. In the first, the wait puts time
    // between the two writes, so Lives is set just before the failing line; in the last nothing
    // waits, so the saving cannot depend on time passing.
    const Case cases[] = {
        {"failed expectation",
         "set-pref Coins 7\nwait 0.1\nset-pref Lives 2\nexpect pref Coins 8\n", 1},
        {"broken scene", "set-pref Coins 7\nset-pref Lives 2\nload \"Broken\"\n", 2},
        {"before any frame", "set-pref Coins 7\nset-pref Lives 2\nexpect pref Coins 8\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script is overwritten for each row, but each save has its own file, so values from
        // one row cannot make the next one pass.
        const fs::path script = dir_ / "stops.script",
                       prefs = dir_ / (std::string(c.name) + ".sqlite");
        // The unnamed stream is closed at the end of the statement, so the text is written out
        // before the program starts.
        std::ofstream(script) << c.script;
        Outcome o = run("run --build test --content '" + kData.string() + "' --script '" +
                        script.string() + "' --quiet --prefs '" + prefs.string() + "'");
        EXPECT_EQ(o.exit, c.exit) << o.err;
        using Entries = std::vector<std::pair<std::string, int32_t>>;
        // Read by the test itself once the program has ended. The whole list is compared, so an
        // extra entry or another order fails as well as a lost write.
        EXPECT_EQ(engine::PrefStore::open(prefs.string())->entries(),
                  (Entries{{"Coins", 7}, {"Lives", 2}}));
    }
}

// The shipped scripts of every build, through the test command as CI runs
// them: all pass, in parallel, with a JUnit file that counts them all.
TEST_F(App, EveryShippedScriptPassesThroughTheTestCommand) {
    const fs::path content(FAMILYDAY_CONTENT_DIR);
    struct Case {
        const char* build;
        std::vector<fs::path> paths;
    };
    // A path may be a folder of scripts or, as for demo, a single file.
    const Case cases[] = {
        {.build = "classic",
         .paths = {content / "scripts/classic", content / "playthroughs/classic"}},
        {.build = "story", .paths = {content / "scripts/story", content / "playthroughs/story"}},
        {.build = "demo", .paths = {content / "scripts/demo.script"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.build);
        std::string args = std::string("test -q -j 4 --build ") + c.build + " --junit '" +
                           (dir_ / "j.xml").string() + "'";
        for (const auto& p : c.paths) args += " '" + p.string() + "'";
        Outcome o = run(args);
        EXPECT_EQ(o.exit, 0) << o.out << o.err;
        // The number passed is left out, so adding a script does not break the test.
        EXPECT_NE(o.out.find(" passed, 0 failed, 0 errors\n"), std::string::npos) << o.out;
        const std::string xml = readFile(dir_ / "j.xml");
        EXPECT_NE(xml.find("failures=\"0\" errors=\"0\""), std::string::npos);
        // The search above is satisfied by one match; this one covers the whole file. The < keeps
        // the attribute failures= from matching.
        EXPECT_EQ(xml.find("<failure"), std::string::npos) << xml;
    }
}

// Without the account (quiet, or the trace on standard output), a "Name"
// several objects share is still warned of, on standard error.
TEST_F(App, AnAmbiguousNameIsWarnedOfWithoutTheAccountToo) {
    const fs::path script = dir_ / "dup.script";
    // The ambiguous name is used twice, while standard error must equal a single warning below, so
    // a repeated name is reported once.
    std::ofstream(script) << "load \"Menu\"\nexpect active \"Dup\"\nexpect active \"Dup\"\n";
    const std::string base =
        "run --build test --content '" + kData.string() + "' --script '" + script.string() + "'";
    const std::string warning = "warning: " + script.string() +
                                ": \"Dup\" names 2 objects; using /Dup (1 other shares the name)\n";
    // Two ways to lose the account: -q prints none, and --trace - gives standard output to the
    // trace.
    for (const char* flags : {" -q", " --trace -"}) {
        SCOPED_TRACE(flags);
        Outcome o = run(base + flags);
        EXPECT_EQ(o.exit, 0) << o.err;
        EXPECT_EQ(o.err, warning);
    }
    // With the account it stands there, in its place, once.
    Outcome o = run(base);
    EXPECT_EQ(o.err, "");
    EXPECT_NE(o.out.find("] warning: \"Dup\" names 2 objects"), std::string::npos) << o.out;
}

// Given twice, the option keeps a line that matches either text. SCENE in capitals must still
// match scene, so case is ignored.
TEST_F(App, TheAccountFilterKeepsOnlyMatchingLines) {
    Outcome o = run(testRun("pass.txt") + " --account-filter SCENE --account-filter timeline");
    EXPECT_EQ(o.exit, 0) << o.err;
    std::istringstream lines(o.out);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        std::string lower = line;
        // tolower is undefined for a negative char, hence the cast to unsigned char first.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(lower.find("scene") != std::string::npos ||
                    lower.find("timeline") != std::string::npos)
            << line;
    }
    EXPECT_NE(o.out.find("[  0.000s f0] scene \"Menu\" loaded\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("timeline \"IntroCut\" ended on /Intro\n"), std::string::npos) << o.out;
    EXPECT_GT(count, 3);
    // Failures still say everything, on standard error.
    o = run(testRun("fail_until.txt") + " --account-filter nothing-matches-this");
    // A filter that matches nothing empties the account, but it changes neither the exit code nor
    // the report of the failure.
    EXPECT_EQ(o.exit, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("expected: active \"Hidden\" within 0.5 s"), std::string::npos) << o.err;
}

}  // namespace
