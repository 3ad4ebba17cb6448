#include "engine/headless/script.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "tests/engine/headless/headless_probe.h"

namespace {

using namespace engine::headless;

class ScriptParse : public ::testing::Test {
protected:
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
        {"expect url \"https://a.b/c?d#e\"  # the # inside quotes is text", "expect url \"https://a.b/c?d#e\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Script s = parseScript(c.line, "t.txt");
        ASSERT_EQ(s.commands.size(), 1u);
        EXPECT_EQ(s.commands[0].step->describe(), c.canonical);
        EXPECT_EQ(s.commands[0].line, 1);
    }
}

TEST_F(ScriptParse, BadLinesNameTheColumnAndWhatWasExpected) {
    struct Case {
        const char* line;
        int column;
        const char* message;  // a part of the message
    };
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
        {"call HeadlessProbe.Aim", 23, "expected an object reference for HeadlessProbe.Aim(object)"},
        {"call HeadlessProbe.Ping 3", 25, "HeadlessProbe.Ping() takes no argument"},
        {"call HeadlessProbe.Nope", 20, "HeadlessProbe has no operation \"Nope\""},
        {"call Nope.X", 6, "no component type is named \"Nope\""},
        {"call Ping", 6, "expected Type.operation"},
        {"press Title", 7, "expected a reference"},
        {"press HeadlessProbe.count", 21, "HeadlessProbe.count is not a reference to an object (it is an integer)"},
        {"press HeadlessProbe.zzz", 21, "HeadlessProbe has no field \"zzz\""},
        {"press Nope.field", 7, "no component type is named \"Nope\""},
        {"press /#1", 8, "expected the name of a scene root after /, found '#1'"},
        {"press /", 7, "expected the name of a scene root"},
        {"press \"A\"/", 11, "expected a child name, #N or .. after /"},
        {"press \"A\"\"B\"", 10, "expected / between the steps"},
        {"press /A/#x", 10, "expected a child index such as #0, found '#x'"},
        {"press /A//B", 10, "expected a child name, #N or .. after /"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        try {
            parseScript(c.line, "bad.txt");
            ADD_FAILURE() << "parsed";
        } catch (const ScriptParseError& e) {
            EXPECT_EQ(e.file, "bad.txt");
            EXPECT_EQ(e.line, 1);
            EXPECT_EQ(e.column, c.column) << e.what();
            EXPECT_NE(e.message.find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST_F(ScriptParse, WholeFileStopsAtFirstBadLineWithFileLineAndColumn) {
    const char* text = "# set-up\nset-pref A 1\n\nwait 1\r\nexpect active \"X\"  # fine\nwait soon\nwait 1\n";
    try {
        parseScript(text, "levels/one.txt");
        FAIL() << "parsed";
    } catch (const ScriptParseError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("levels/one.txt:6:6: expected a number of seconds", 0), 0u) << e.what();
    }
    Script ok = parseScript("# set-up\nset-pref A 1\n\nwait 1\r\nexpect active \"X\"  # fine\n", "f");
    ASSERT_EQ(ok.commands.size(), 3u);
    EXPECT_EQ(ok.commands[1].line, 4);
    EXPECT_EQ(ok.commands[2].source, "expect active \"X\"");
    EXPECT_TRUE(ok.commands[0].step->isSetup());
    EXPECT_FALSE(ok.commands[1].step->isSetup());
}

TEST_F(ScriptParse, EscapesAndPiecesOfWords) {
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

TEST_F(ScriptParse, ExtraCommandsAndConditionsJoinTheTables) {
    auto& table = ScriptCommands::get();
    table.addCommand({"test-walk", "test-walk REF SECONDS", [](ArgReader& r) {
                          ScriptRef ref = r.ref();
                          double s = r.number("a number of seconds");
                          return makeStep("test-walk " + ref.describe() + " " + formatNumber(s), [](RunContext&) {});
                      }});
    table.addCondition({"test-banner", "test-banner", [](ArgReader&) {
                            return makeCondition("test-banner", [](RunContext&) { return ConditionResult::of(true, ""); });
                        }});
    Script s = parseScript("test-walk \"Car\"/Seat 2\nuntil not test-banner within 1\n", "x");
    EXPECT_EQ(s.commands[0].step->describe(), "test-walk \"Car\"/Seat 2");
    EXPECT_EQ(s.commands[1].step->describe(), "until not test-banner within 1");
    try {
        parseScript("test-walk \"Car\"", "x");
        FAIL();
    } catch (const ScriptParseError& e) {
        EXPECT_NE(e.message.find("(usage: test-walk REF SECONDS)"), std::string::npos) << e.what();
    }
}

}  // namespace
