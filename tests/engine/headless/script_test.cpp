/*
 * Reads script text into commands and checks what the reader accepts, how it words a refusal, and
 * what it works out without running anything. A line is cut into tokens, an ArgReader turns them
 * into a step or condition, and each step can describe itself in canonical form. Text that cannot
 * be read ends in a ScriptParseError with file, line, column and message. Command names come from
 * a shared table that tests may add to, and type, field and operation names from the registered
 * component types, so registration has to come first. An optional vocabulary of a build adds
 * checks of scene, button, key and save key names.
 */
#include "engine/headless/script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/engine.h"
#include "engine/headless/runner.h"
#include "tests/engine/headless/headless_probe.h"

namespace {

using namespace engine::headless;

class ScriptParse : public ::testing::Test {
protected:
    // Runs once for the suite. References such as HeadlessProbe.target and calls such as
    // HeadlessProbe.Add are looked up while reading, so the probe type must be known before the
    // first line is parsed.
    static void SetUpTestSuite() {
        engine::registerEngineTypes();
        headlesstest::registerProbe();
    }
};

// Each line parses and reads back in its canonical form.
TEST_F(ScriptParse, GoodLinesReadBackCanonically) {
    struct Case {
        const char* line;
        const char* canonical;
    };
    // Canonical form drops extra spaces and the comment but changes nothing about the meaning: a
    // doubled "not" stays doubled, an until without a limit is not given one, and quotes and
    // escapes come back as they were needed. A # inside quotes belongs to the text, as the url
    // case shows. The last case carries characters of two, three and four UTF-8 bytes through
    // unchanged.
    const Case cases[] = {
        {"wait 1.5", "wait 1.5"},
        {"  wait   2   # two seconds", "wait 2"},
        {"frames 10", "frames 10"},
        {"until active \"X\" within 2.5", "until active \"X\" within 2.5"},
        {"until not timeline \"Granny1\" within 120", "until not timeline \"Granny1\" within 120"},
        {"until scene \"Game\"", "until scene \"Game\""},
        {"until not not active \"X\"", "until not not active \"X\""},
        {"set-pref \"Level 1\" -3", "set-pref \"Level 1\" -3"},
        {"set-pref Coins 2147483647", "set-pref Coins 2147483647"},
        {"delete-pref Key", "delete-pref Key"},
        {"load \"GamePlay\"", "load \"GamePlay\""},
        {"press \"Canvas\"/Panel/#2", "press \"Canvas\"/Panel/#2"},
        {"press \"Canvas\"/\"Main Camera\"/..", "press \"Canvas\"/\"Main Camera\"/.."},
        {"press /Levels/#1/#3/#0", "press /Levels/#1/#3/#0"},
        {"press HeadlessProbe.target/#1/..", "press HeadlessProbe.target/#1/.."},
        {"call HeadlessProbe.Ping", "call HeadlessProbe.Ping"},
        {"call HeadlessProbe.Add -3", "call HeadlessProbe.Add -3"},
        {"call HeadlessProbe.Scale 0.25", "call HeadlessProbe.Scale 0.25"},
        {"call HeadlessProbe.Show false", "call HeadlessProbe.Show false"},
        {"call HeadlessProbe.Say \"hi \\\"you\\\"\"", "call HeadlessProbe.Say \"hi \\\"you\\\"\""},
        {"call HeadlessProbe.Aim /Levels/#0", "call HeadlessProbe.Aim /Levels/#0"},
        {"call HeadlessProbe.Later", "call HeadlessProbe.Later"},
        {"type \"ab\\\\c\"", "type \"ab\\\\c\""},
        {"hold Fire2", "hold Fire2"},
        {"release \"Fire 2\"", "release \"Fire 2\""},
        {"stick 0.5 -1 2", "stick 0.5 -1 2"},
        {"expect not active \"X\"", "expect not active \"X\""},
        {"expect inactive /A", "expect inactive /A"},
        {"expect text /Canvas/Timer \"1:59\"", "expect text /Canvas/Timer \"1:59\""},
        {"expect interactable \"B\"", "expect interactable \"B\""},
        {"expect not-interactable \"B\"", "expect not-interactable \"B\""},
        {"expect pref K 0", "expect pref K 0"},
        {"expect pref \"K k\" absent", "expect pref \"K k\" absent"},
        {"expect scene \"Menu\"", "expect scene \"Menu\""},
        {"expect timescale 0", "expect timescale 0"},
        {"expect volume 0.25", "expect volume 0.25"},
        {"expect log \"Opening URL x\"", "expect log \"Opening URL x\""},
        {"expect timeline \"Intro\"", "expect timeline \"Intro\""},
        {"expect url \"https://a.b/c?d#e\"  # the # inside quotes is text",
         "expect url \"https://a.b/c?d#e\""},
        {"expect text \"T\" \"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8d\xb3\"  # \xc3\xa0 la carte",
         "expect text \"T\" \"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8d\xb3\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Script s = parseScript(c.line, "t.txt");
        // Fatal, because the next lines index the first command.
        ASSERT_EQ(s.commands.size(), 1u);
        EXPECT_EQ(s.commands[0].step->describe(), c.canonical);
        EXPECT_EQ(s.commands[0].line, 1);
    }
}

// Every refusal must point at the place to correct. The column counts from 1 and stands at the
// word, or at the piece of a word, that could not be read.
TEST_F(ScriptParse, BadLinesNameTheColumnAndWhatWasExpected) {
    struct Case {
        const char* line;
        int column;
        const char* message;  // a part of the message
    };
    // A missing argument is reported one past the end of the line, so "wait" gives column 5. An
    // error inside a word points into it: in "press HeadlessProbe.count" the type is fine and the
    // field begins at column 21. A string that is not closed is reported at its opening quote, and
    // a bad escape at its backslash. For text that is not UTF-8 the column is that of the first
    // byte that breaks the sequence, so in the comment case the plain letter d at column 10 is
    // passed over and 11 is reported.
    const Case cases[] = {
        {"jump 3", 1, "unknown command 'jump'"},
        {"\"quoted\" 1", 1, "expected a command"},
        {"wait", 5, "expected a number of seconds, found the end of the line"},
        {"wait abc", 6, "expected a number of seconds, found 'abc'"},
        {"wait -1", 6, "not negative"},
        {"wait nan", 6, "expected a number of seconds"},
        {"stick 0 0 1e9", 11, "expected at most 1000000 seconds"},
        {"wait 1 2", 8, "expected the end of the line, found '2'"},
        {"frames 1.5", 8, "expected a number of frames"},
        {"expect text \"T\" \"a\\n\"", 19, "expected \\\" or \\\\ after a backslash, found \\n"},
        {"expect text \"T\" \"abc", 17, "expected a closing \""},
        {"expect flying \"X\"", 8, "unknown condition 'flying'"},
        {"expect", 7, "expected a condition"},
        {"expect not", 11, "expected a condition"},
        {"until active \"X\" within", 24, "expected a number of seconds"},
        {"until active \"X\" after 3", 18, "expected the end of the line, found 'after'"},
        {"set-pref K 99999999999", 12, "an integer from -2147483648 to 2147483647"},
        {"set-pref K", 11, "expected an integer value"},
        {"load Menu", 6, "expected a scene name in quotes, found 'Menu'"},
        {"expect pref K maybe", 15, "expected an integer value, absent, or gained INT"},
        {"call HeadlessProbe.Add", 23, "expected an integer for HeadlessProbe.Add(int)"},
        {"call HeadlessProbe.Add x", 24, "expected an integer for HeadlessProbe.Add(int)"},
        {"call HeadlessProbe.Show yes", 25, "expected true or false for HeadlessProbe.Show(bool)"},
        {"call HeadlessProbe.Say hi", 24, "expected a string for HeadlessProbe.Say(string)"},
        {"call HeadlessProbe.Aim", 23,
         "expected an object reference for HeadlessProbe.Aim(object)"},
        {"call HeadlessProbe.Ping 3", 25, "HeadlessProbe.Ping() takes no argument"},
        {"call HeadlessProbe.Nope", 20, "HeadlessProbe has no operation \"Nope\""},
        {"call Nope.X", 6, "no component type is named \"Nope\""},
        {"call Ping", 6, "expected Type.operation"},
        {"press Title", 7, "expected a reference"},
        {"press HeadlessProbe.count", 21,
         "HeadlessProbe.count is not a reference to an object (it is an integer)"},
        {"press HeadlessProbe.zzz", 21, "HeadlessProbe has no field \"zzz\""},
        {"press Nope.field", 7, "no component type is named \"Nope\""},
        {"press /#1", 8, "expected the name of a scene root after /, found '#1'"},
        {"press /", 7, "expected the name of a scene root"},
        {"press \"A\"/", 11, "expected a child name, #N or .. after /"},
        {"press \"A\"\"B\"", 10, "expected / between the steps"},
        {"press /A/#x", 10, "expected a child index such as #0, found '#x'"},
        {"press /A//B", 10, "expected a child name, #N or .. after /"},
        // Only UTF-8 can go into the trace and the JUnit file: Latin-1, a cut
        // sequence, an overlong form, a surrogate; a comment is no exception.
        {"expect text \"T\" \"caf\xe9\"", 21,
         "expected UTF-8 text, found the byte 0xE9 (save the script as UTF-8)"},
        {"expect text \"T\" \"caf\xc3\"", 21, "found the byte 0xC3"},
        {"expect text \"T\" \"\xc0\xaf\"", 18, "found the byte 0xC0"},
        {"expect text \"T\" \"\xed\xa0\x80\"", 18, "found the byte 0xED"},
        {"wait 1 # d\xe9j\xe0 vu", 11, "found the byte 0xE9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        try {
            parseScript(c.line, "bad.txt");
            ADD_FAILURE() << "parsed";
        } catch (const ScriptParseError& e) {
            // The file name is the one given to parseScript(); it only labels errors, and no file
            // of that name is opened.
            EXPECT_EQ(e.file, "bad.txt");
            EXPECT_EQ(e.line, 1);
            EXPECT_EQ(e.column, c.column) << e.what();
            EXPECT_NE(e.message.find(c.message), std::string::npos) << e.what();
        }
    }
}

// Blank lines and comments make no command but still count as lines, so the numbers match what an
// editor shows. The first text has its bad line at 6, and the good line after it does not matter
// because reading stops there.
TEST_F(ScriptParse, WholeFileStopsAtFirstBadLineWithFileLineAndColumn) {
    const char* text =
        "# set-up\nset-pref A 1\n\nwait 1\r\nexpect active \"X\"  # fine\nwait soon\nwait 1\n";
    try {
        parseScript(text, "levels/one.txt");
        FAIL() << "parsed";
    } catch (const ScriptParseError& e) {
        // rfind() with position 0 can match only at the start, so this tests for a prefix. The
        // message may go on after it.
        EXPECT_EQ(
            std::string(e.what()).rfind("levels/one.txt:6:6: expected a number of seconds", 0), 0u)
            << e.what();
    }
    Script ok =
        parseScript("# set-up\nset-pref A 1\n\nwait 1\r\nexpect active \"X\"  # fine\n", "f");
    ASSERT_EQ(ok.commands.size(), 3u);
    EXPECT_EQ(ok.commands[1].line, 4);
    EXPECT_EQ(ok.commands[2].source, "expect active \"X\"");
    EXPECT_TRUE(ok.commands[0].step->isSetup());
    EXPECT_FALSE(ok.commands[1].step->isSetup());
}

TEST_F(ScriptParse, EscapesAndPiecesOfWords) {
    // A raw string literal, so the backslashes reach the tokenizer as written. The tokenizer
    // removes them: the quoted word ends up as a, a quote, b, one backslash and c. The third word
    // mixes quoted and bare parts without spaces, stays a single token and is kept as three
    // pieces, so a space or slash inside quotes cannot be taken for a separator.
    auto tokens = tokenizeLine(R"(x "a\"b\\c" "Canvas"/Panel/"Main Camera" #comment)", 1);
    ASSERT_EQ(tokens.size(), 3u);
    ASSERT_TRUE(tokens[1].isQuoted());
    EXPECT_EQ(tokens[1].pieces[0].text, "a\"b\\c");
    EXPECT_EQ(tokens[1].column, 3);
    ASSERT_EQ(tokens[2].pieces.size(), 3u);
    EXPECT_EQ(tokens[2].pieces[0].text, "Canvas");
    EXPECT_EQ(tokens[2].pieces[1].text, "/Panel/");
    EXPECT_EQ(tokens[2].pieces[2].text, "Main Camera");
    EXPECT_TRUE(tokens[2].pieces[2].quoted);
    // "#" inside a word is not a comment.
    auto path = tokenizeLine("press /Levels/#1/#3 # a comment", 1);
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[1].raw, "/Levels/#1/#3");
}

// An added command or condition is treated like a built-in one: it is found by name, its step
// describes itself, and its condition can be placed under until and not. Only the reading is
// tested, so the bodies do nothing.
TEST_F(ScriptParse, ExtraCommandsAndConditionsJoinTheTables) {
    auto& table = ScriptCommands::get();
    table.addCommand({"test-walk", "test-walk REF SECONDS", [](ArgReader& r) {
                          ScriptRef ref = r.ref();
                          double s = r.number("a number of seconds");
                          return makeStep("test-walk " + ref.describe() + " " + formatNumber(s),
                                          [](RunContext&) {});
                      }});
    table.addCondition({"test-banner", "test-banner", [](ArgReader&) {
                            return makeCondition("test-banner", [](RunContext&) {
                                return ConditionResult::of(true, "");
                            });
                        }});
    Script s = parseScript("test-walk \"Car\"/Seat 2\nuntil not test-banner within 1\n", "x");
    EXPECT_EQ(s.commands[0].step->describe(), "test-walk \"Car\"/Seat 2");
    EXPECT_EQ(s.commands[1].step->describe(), "until not test-banner within 1");
    try {
        parseScript("test-walk \"Car\"", "x");
        FAIL();
    } catch (const ScriptParseError& e) {
        // When the arguments run out, the usage text given at registration is added to the
        // message, so a command gets helpful errors without writing them itself.
        EXPECT_NE(e.message.find("(usage: test-walk REF SECONDS)"), std::string::npos) << e.what();
    }
}

std::string repeated(const std::string& word, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += word;
    return out;
}

// Whole scripts the reader refuses, each with the line and the message it
// gives; none of them may escape as anything but a ScriptParseError.
TEST_F(ScriptParse, BadScriptsAreRefusedWithLineAndMessage) {
    auto& table = ScriptCommands::get();
    // Stands for an added command whose reading function fails with some exception of its own. The
    // return type is spelled out because the body has no return statement, and the lambda would
    // otherwise be deduced to return void.
    table.addCommand({"test-throws", "test-throws", [](ArgReader&) -> std::unique_ptr<ScriptStep> {
                          throw std::out_of_range("index 3 past the end");
                      }});
    struct Case {
        std::string text;
        int line;
        const char* message;
    };
    // Exactly at the limit: the active condition counts as one level too, so the 16 allowed levels
    // are 15 times "not" and the condition itself. One more "not" is refused below.
    const std::string deepest =
        "expect " + repeated("not ", ArgReader::kMaxConditionDepth - 1) + "active \"X\"\n";
    const Case cases[] = {
        {.text = "", .line = 0, .message = "the script is empty; expected at least one command"},
        {.text = " \n\t\r\n", .line = 0, .message = "the script is empty"},
        {.text = "# only a comment\n\n   # and another\n",
         .line = 0,
         .message = "the script has no command, only comments"},
        {.text = "wait 1\nexpect " + repeated("not ", 40'000) + "active \"X\"\n",
         .line = 2,
         .message = "conditions nest at most 16 deep"},
        {.text = "until " + repeated("not ", ArgReader::kMaxConditionDepth) + "active \"X\"\n",
         .line = 1,
         .message = "conditions nest at most 16 deep"},
        {.text = deepest + "until " + repeated("not ", 20) + "scene \"A\"\n",
         .line = 2,
         .message = "conditions nest at most 16 deep"},
        {.text = "wait 1\n\ntest-throws\n",
         .line = 3,
         .message = "cannot read this line: index 3 past the end"},
        {.text = "expect position \"X\" 0 1e39 0\n",
         .line = 1,
         .message = "found '1e39' (beyond the range of a 32-bit float)"},
    };
    for (const Case& c : cases) {
        // Shortened, since one of the scripts is well over 100,000 characters long and would flood
        // the output of a failed test.
        SCOPED_TRACE(c.text.substr(0, 60));
        try {
            parseScript(c.text, "bad.script");
            ADD_FAILURE() << "parsed";
        } catch (const ScriptParseError& e) {
            EXPECT_EQ(e.file, "bad.script");
            EXPECT_EQ(e.line, c.line) << e.what();
            // Handlers are tried in order, so the reader's own error has to be caught above this
            // one. What arrives here is some other exception, and that is the failure being looked
            // for.
            EXPECT_NE(e.message.find(c.message), std::string::npos) << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "escaped as another exception: " << e.what();
        }
    }
    // Nesting up to the limit is fine, and reads back whole.
    Script ok = parseScript(deepest, "ok.script");
    EXPECT_EQ(ok.commands[0].step->describe(), deepest.substr(0, deepest.size() - 1));
}

// What stands at a --script path: only a regular file is read.
TEST_F(ScriptParse, OnlyARegularFileIsReadAsAScript) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time apart, and the folder is
    // cleared first in case an earlier process with the same id left one behind.
    const fs::path dir =
        fs::temp_directory_path() / ("familyday_script_files_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder.script");
    // Opening a named pipe for reading normally blocks until something opens it for writing. The
    // reader must therefore look at the kind of the path before opening it, or this test would
    // hang.
    ASSERT_EQ(::mkfifo((dir / "pipe.script").c_str(), 0600), 0);
    // The stream is a temporary that is destroyed at the end of the statement, which flushes and
    // closes the file before it is read below. The next line makes an empty file the same way.
    std::ofstream(dir / "good.script") << "wait 1\n";
    std::ofstream(dir / "empty.script");
    // A link is judged by what it leads to, so this one reads like the regular file behind it.
    fs::create_symlink(dir / "good.script", dir / "link.script");
    struct Case {
        const char* name;
        const char* message;  // empty: it reads
    };
    const Case cases[] = {
        {.name = "folder.script",
         .message = "not a file (it is a directory); expected a script file"},
        {.name = "pipe.script", .message = "not a file (it is a named pipe)"},
        {.name = "missing.script", .message = "cannot read the script file: there is no such file"},
        {.name = "empty.script", .message = "the script is empty"},
        {.name = "good.script", .message = ""},
        {.name = "link.script", .message = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.name;
        try {
            Script s = parseScriptFile(path);
            // Reached when the path was read, and so fails for a case that should have been
            // refused. The handler below has the opposite check, which makes each case go exactly
            // one way.
            EXPECT_STREQ(c.message, "");
            EXPECT_EQ(s.commands.size(), 1u);
        } catch (const ScriptParseError& e) {
            EXPECT_EQ(e.file, path.string());
            EXPECT_EQ(e.line, 0);
            EXPECT_NE(c.message[0], '\0') << e.what();
            EXPECT_NE(e.message.find(c.message), std::string::npos) << e.what();
        }
    }
    fs::remove_all(dir);
}

// The estimate a long run prints: each time command at its longest.
TEST_F(ScriptParse, LongestFramesCountsEveryTimeCommandAtItsLimit) {
    struct Case {
        const char* text;
        int fps;
        int64_t frames;
    };
    // Only commands that take time count, so the first script gives 0. The waits use the same
    // rounding as a run: 0.1 s at 30 fps is 3 frames. The untils at 10 fps add 2 s and the default
    // 60 s, which is 20 + 600 = 620. The last script adds 100,000,000 counted frames to 1,000,000
    // s at 60 fps, or 60,000,000 more.
    const Case cases[] = {
        {.text = "expect active \"X\"\npress \"B\"\n", .fps = 60, .frames = 0},
        {.text = "wait 1.5\nframes 7\n", .fps = 60, .frames = 97},
        {.text = "wait 0.1\n", .fps = 30, .frames = 3},
        // An until counts its limit, 60 s when none is given; a stick its seconds.
        {.text = "until active \"X\" within 2\nuntil not active \"X\"\n", .fps = 10, .frames = 620},
        {.text = "stick 0 1 2\n", .fps = 60, .frames = 120},
        {.text = "frames 100000000\nwait 1000000\n", .fps = 60, .frames = 160'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(longestFrames(parseScript(c.text, "t"), c.fps), c.frames);
    }
    // A run of exactly kLongRunFrames gets no note. The long one does, and its hours are frames /
    // fps / 3600: 160,000,000 / 60 / 3600 is 740.7.
    EXPECT_FALSE(longRunNote("t", kLongRunFrames, 60));
    const auto note = longRunNote("long.script", 160'000'000, 60);
    ASSERT_TRUE(note);
    EXPECT_EQ(*note,
              "note: long.script can run up to 160000000 frames (740.7 hours of play at 60 fps); "
              "that can take "
              "more than a minute");
}

// Near misses a person writing a script makes, caught when the script is
// read for a build, each with the message it gives.
TEST_F(ScriptParse, NearMissesAreCaughtWhenReadWithTheNearestNames) {
    // Passing a vocabulary ties the script to one build, so that names which are merely unknown
    // become errors with the known ones listed. Names are compared exactly, case included.
    ScriptVocabulary vocabulary{.build = "classic",
                                .scenes = {"Splash", "MainMenu", "LevelSelection", "GamePlay"},
                                .saveKeys = {"CurentLevel", "UnlockedLevel", "Cash"},
                                .buttons = {"Fire2"},
                                .keys = {"E", "Escape", "W"}};
    struct Case {
        const char* line;
        int column;
        const char* message;
    };
    // A suggestion is offered only for a near name: "gameplay" leads to GamePlay, while "Credits"
    // resembles no scene and gets just the list. The column points at the name even behind a
    // "not". The stick range and the type, field and command names do not depend on the build.
    const Case cases[] = {
        {"until scene \"Level Selection\" within 5", 13,
         "the build \"classic\" has no scene \"Level Selection\" (did you mean "
         "\"LevelSelection\"?) (its scenes: "
         "\"Splash\", \"MainMenu\", \"LevelSelection\", \"GamePlay\")"},
        {"load \"gameplay\"", 6, "has no scene \"gameplay\" (did you mean \"GamePlay\"?)"},
        {"expect not scene \"Credits\"", 18, "has no scene \"Credits\" (its scenes:"},
        {"hold Jump", 6, "the game reads no virtual button \"Jump\" (its buttons: Fire2)"},
        {"release fire2", 9, "no virtual button \"fire2\" (did you mean \"Fire2\"?)"},
        {"key escape", 5,
         "the build \"classic\" binds no key \"escape\" (did you mean \"Escape\"?) (its keys: "
         "E, Escape, W)"},
        {"key W -1", 7, "expected a number of seconds that is not negative"},
        {"stick 5 0 1", 7, "expected the stick's x from -1 to 1, found 5"},
        {"stick 0 -1.5 1", 9, "expected the stick's y from -1 to 1, found -1.5"},
        {"press HeadlessProbe.targte", 21,
         "HeadlessProbe has no field \"targte\" (did you mean \"target\"?)"},
        {"press HeadlesProbe.target", 7,
         "no component type is named \"HeadlesProbe\" (did you mean \"HeadlessProbe\"?)"},
        {"call HeadlessProbe.Pign", 20,
         "HeadlessProbe has no operation \"Pign\" (did you mean \"Ping\"?)"},
        {"expect actve \"X\"", 8, "unknown condition 'actve' (did you mean active?)"},
        {"wiat 1", 1, "unknown command 'wiat' (did you mean wait?)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        try {
            parseScript(c.line, "bad.script", vocabulary);
            ADD_FAILURE() << "parsed";
        } catch (const ScriptParseError& e) {
            EXPECT_EQ(e.column, c.column) << e.what();
            EXPECT_NE(e.message.find(c.message), std::string::npos) << e.what();
        }
    }
    // Read without a build, scenes and buttons are whatever the script says.
    EXPECT_EQ(parseScript("hold Jump\nload \"Credits\"\n", "t").commands.size(), 2u);
}

// A save key the build does not list may still be set, so the script is read in full and the
// remark goes into warnings. Scenes, buttons and keys are errors in the same situation.
TEST_F(ScriptParse, ASaveKeyTheBuildDoesNotDeclareIsAWarning) {
    ScriptVocabulary vocabulary{.build = "classic",
                                .scenes = {},
                                .saveKeys = {"CurentLevel", "UnlockedLevel", "Cash"},
                                .buttons = {},
                                .keys = {}};
    Script s = parseScript(
        "set-pref CurrentLevel 3\nset-pref Cash 10\nexpect pref \"unlockedlevel\" 1\ndelete-pref "
        "Coins\n",
        "day.script", vocabulary);
    // All four commands are kept, and three of them draw a warning, in script order; Cash is
    // declared and draws none.
    EXPECT_EQ(s.commands.size(), 4u);
    ASSERT_EQ(s.warnings.size(), 3u);
    EXPECT_EQ(
        s.warnings[0],
        "day.script:1:10: the game never reads or writes the save key \"CurrentLevel\" (did you "
        "mean "
        "\"CurentLevel\"?): the build \"classic\" declares only CurentLevel, UnlockedLevel, Cash");
    EXPECT_NE(s.warnings[1].find(
                  "day.script:3:13: the game never reads or writes the save key \"unlockedlevel\" "
                  "(did you mean \"UnlockedLevel\"?)"),
              std::string::npos)
        << s.warnings[1];
    // Coins is close to no declared key, so the colon follows the name directly with no suggestion
    // in between.
    EXPECT_EQ(s.warnings[2].rfind(
                  "day.script:4:13: the game never reads or writes the save key \"Coins\": ", 0),
              0u)
        << s.warnings[2];
}

// Text no person writes but a damaged file or a fuzzer does: each is refused
// with the reader's own error at its line, or read, and nothing else escapes.
TEST_F(ScriptParse, HostileTextGivesOnlyTheReadersOwnError) {
    // The first text is built with an explicit length of 8 so that the zero byte and the newline
    // after it are kept; made from the literal alone it would end at "wait 1". The others press on
    // number ranges, broken UTF-8, a lone backslash in an open quote, empty names, very long
    // words, and nesting 100,000 deep in both conditions and array values, which must not exhaust
    // the stack.
    const std::string cases[] = {
        std::string("wait 1\0\n", 8),
        "\xff\xfe\x00",
        "expect field \"W\" HeadlessProbe.count [1,",
        "expect field \"W\" HeadlessProbe.count 1e999",
        "expect field \"W\" HeadlessProbe.count \xc3\x28",
        "press \"\"/\"\"/#99999999999999999999",
        "call HeadlessProbe.Add 99999999999999999999999",
        "expect position \"A\" 1e308 1e308 -1e308 within 1e308",
        "expect " + std::string(100'000, 'x'),
        std::string(100'000, 'w') + " 1",
        "until " + repeated("not ", 100'000) + "scene \"A\"",
        "expect field \"W\" Canvas.referenceSize " + repeated("[", 100'000) +
            repeated("]", 100'000),
        "\"\\",
        "set-pref \"\" 1",
        "expect animator-param \"A\" \"\" -0",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 50));
        try {
            Script s = parseScript(text, "hostile.script");
            // Either outcome is accepted for a text, but a script that is read must hold at least
            // one command, because one without any is itself refused.
            EXPECT_FALSE(s.commands.empty());
        } catch (const ScriptParseError& e) {
            EXPECT_EQ(e.file, "hostile.script");
            EXPECT_FALSE(e.message.empty());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "escaped: " << e.what();
        }
    }
}

}  // namespace
