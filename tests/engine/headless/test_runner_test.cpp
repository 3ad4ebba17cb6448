/*
 * Drives runTests with small scripts and checks three results: the exit code, the text report and
 * the JUnit file. The fixture builds a temporary folder of scripts before each test and deletes it
 * afterwards. Its test() helper empties the two captured streams, fills in the options and hands
 * back the exit code, so assertions on out and err must come before the next call. JUnit files are
 * read back either with a regex that fixes the exact layout or with Expat, which decides whether
 * the XML is well formed.
 */
#include "engine/headless/test_runner.h"

#include <expat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "engine/engine.h"
#include "engine/headless/runner.h"
#include "tests/engine/headless/headless_probe.h"

namespace {

using namespace engine::headless;
namespace fs = std::filesystem;

// Must stay above brokenLine, which is built from it: namespace-scope objects in one file are
// initialised in the order they are defined.
const fs::path kData = fs::path(FAMILYDAY_TEST_DATA_DIR) / "headless";

// One case read back from a JUnit file.
struct JunitCase {
    std::string name, kind, message;  // kind: "" (passed), failure or error
    // 0 when the case has no line attribute, as for a script that passed.
    int line = 0;
    // Compares every field, which lets EXPECT_EQ work on single cases and on whole vectors of
    // them.
    bool operator==(const JunitCase&) const = default;
};

// Turns the five predefined XML entities back into characters.
std::string unescape(std::string s) {
    // &amp; has to come last. Text that was literally "&lt;" is stored as "&amp;lt;"; decoding the
    // ampersand first would make "&lt;" and the next pass would wrongly turn that into "<".
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    // The search resumes after the inserted character, so a decoded "&" is not combined with what
    // follows: "&amp;amp;" becomes "&amp;" and stays so.
    for (auto [from, to] : entities)
        for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos;
             at += std::strlen(to))
            s.replace(at, std::strlen(from), to);
    return s;
}

// A small reader for the JUnit layout: the suite's counts and each case.
std::vector<JunitCase> readJunit(const std::string& xml, int& tests, int& failures, int& errors) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(
        xml, m,
        std::regex(R"re(<testsuite name="[^"]*" tests="(\d+)" failures="(\d+)" errors="(\d+)")re")))
        << xml;
    tests = std::stoi(m[1]);
    failures = std::stoi(m[2]);
    errors = std::stoi(m[3]);
    std::vector<JunitCase> out;
    // Groups are the name, the optional line, the kind and the message. A case is either
    // self-closed (passed) or holds exactly one failure or error element. One that departs from
    // this layout, for instance with a system-out element after the failure, is passed over
    // without complaint, so callers that need every case check the size of the result. The time is
    // matched but not captured, which leaves it out of comparisons.
    const std::regex testcase(
        R"re(<testcase classname="[^"]*" name="([^"]*)" file="[^"]*"(?: line="(\d+)")? time="[0-9.]+"(?:/>|>\s*<(failure|error) message="([^"]*)" type="[^"]*">[^<]*</(?:failure|error)>\s*</testcase>))re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), testcase);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& c = *it;
        // Groups that took no part in the match convert to empty strings, which is how a passed
        // case gets its empty kind and message.
        out.push_back({unescape(c[1]), c[3], unescape(c[4]), c[2].matched ? std::stoi(c[2]) : 0});
    }
    return out;
}

// The JUnit file as a strict XML parser reads it: each case's name with its
// failure's message, or why the file is not well-formed XML.
struct ParsedJunit {
    std::map<std::string, std::string> messages;  // by case name; "" for a case that passed
    std::string error;
};
ParsedJunit parseJunitStrictly(const std::string& xml) {
    // Expat takes plain function pointers, so the handler below cannot capture anything and
    // reaches this state through the user data pointer.
    struct State {
        ParsedJunit parsed;
        // Name of the testcase element opened last; a failure or error nested in it has no name of
        // its own and is filed under this one.
        std::string current;
    } state;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &state);
    XML_SetStartElementHandler(parser, [](void* data, const XML_Char* tag, const XML_Char** attr) {
        State& st = *static_cast<State*>(data);
        const std::string name = tag;
        // Expat passes attributes as a null-terminated array of alternating names and values,
        // hence the step of two.
        for (int i = 0; attr[i]; i += 2) {
            if (name == "testcase" && std::strcmp(attr[i], "name") == 0) {
                st.current = attr[i + 1];
                // Indexing alone creates the entry with an empty message, so a passed case is
                // present in the map too. A failure met later overwrites it.
                st.parsed.messages[st.current];
            }
            if ((name == "failure" || name == "error") && std::strcmp(attr[i], "message") == 0)
                st.parsed.messages[st.current] = attr[i + 1];
        }
    });
    // The final 1 marks this as the last piece of input, so a document cut short is an error
    // rather than a wait for more. The error code and line belong to the parser and are read
    // before it is freed.
    if (XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) != XML_STATUS_OK)
        state.parsed.error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                             std::to_string(XML_GetCurrentLineNumber(parser));
    XML_ParserFree(parser);
    return state.parsed;
}

// Reads in binary so the bytes arrive unchanged. A file that cannot be opened gives an empty
// string, which then fails the caller's check on its content.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class TestRunner : public ::testing::Test {
protected:
    // Runs once for the whole suite, while SetUp runs before each test.
    static void SetUpTestSuite() {
        engine::registerEngineTypes();
        headlesstest::registerProbe();
    }
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders. Clearing the folder first removes what an interrupted run with the same id may
        // have left.
        dir_ = fs::temp_directory_path() / ("familyday_test_runner_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "suite/more");
        // The five scripts give two passes, one failure and two errors, and their names sort in
        // the order a to e. The failing text holds quotes, an ampersand and angle brackets to
        // exercise XML escaping. notes.txt must not be counted, as it lacks the .script ending.
        write("suite/a_pass.script", "expect scene \"Menu\"\nwait 0.5\n");
        write("suite/b_fail.script",
              "wait 0.25\nexpect text \"Title\" \"<Bye & \\\"so long\\\">\"\n");
        write("suite/c_bad.script", "wait 1\nwait soon\n");
        write("suite/more/d_content.script", "load \"Broken\"\n");
        write("suite/more/e_pass.script", "press \"ShowButton\"\nexpect active \"Panel\"\n");
        write("suite/notes.txt", "not a script\n");
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The name is relative to dir_ and its folder must already exist, since opening a stream
    // creates no folders. The temporary stream closes at the end of the statement, so the text is
    // on disk before a run starts.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name) << text;
    }

    // Returns 0 when all scripts pass, 1 when some fail and none is in error, and 2 for an error
    // or a refused request. An empty junit path leaves that option unset.
    int test(std::vector<fs::path> paths, int jobs, const fs::path& junit = {},
             const std::function<void(TestOptions&)>& more = {}) {
        out.str("");
        err.str("");
        TestOptions o;
        o.contentDir = kData;
        o.build = "test";
        o.paths = std::move(paths);
        o.jobs = jobs;
        if (!junit.empty()) o.junit = junit;
        // Applied last, so a test can override anything set above.
        if (more) more(o);
        return runTests(o, out, err);
    }

    fs::path dir_;
    std::ostringstream out, err;
};

// The rest of d_content's message, shown under its line as every failure's is.
const std::string brokenLine = "       " + (kData / "scenes/broken.json").string() +
                               ": object /Bad: Text.text: expected a string, found the number 42\n";

TEST_F(TestRunner, OneLinePerScriptInPathOrderAndTheSumLast) {
    // The suite has both a failure and errors, and the errors decide the exit code.
    EXPECT_EQ(test({dir_ / "suite"}, 1), 2) << err.str();
    const std::string s = (dir_ / "suite").generic_string();
    EXPECT_EQ(
        out.str(),
        "pass   " + s +
            "/a_pass.script  (0.5 s of game time)\n"
            "FAIL   " +
            s +
            "/b_fail.script:2: expect text \"Title\" \"<Bye & \\\"so long\\\">\" failed\n"
            "         expected: text \"Title\" \"<Bye & \\\"so long\\\">\"\n"
            "         found:    /Canvas/Title shows \"Hello\"\n"
            "ERROR  " +
            s +
            "/c_bad.script:2:6: expected a number of seconds, found 'soon' (usage: wait SECONDS)\n"
            "ERROR  " +
            s + "/more/d_content.script:1: load \"Broken\": content error:\n" + brokenLine +
            "pass   " + s +
            "/more/e_pass.script  (0.0 s of game time)\n"
            "2 passed, 1 failed, 2 errors\n");
    // Failures alone exit with 1, all passing with 0.
    EXPECT_EQ(test({dir_ / "suite/a_pass.script", dir_ / "suite/b_fail.script"}, 2), 1);
    EXPECT_EQ(test({dir_ / "suite/more/e_pass.script", dir_ / "suite/a_pass.script"}, 2), 0);
    EXPECT_NE(out.str().find("2 passed, 0 failed, 0 errors\n"), std::string::npos) << out.str();
}

// A script reached again (named twice, inside a folder also given, through a
// link) runs once, where it first came, so the sum counts scripts.
TEST_F(TestRunner, AScriptReachedTwiceRunsOnce) {
    fs::create_symlink(dir_ / "suite/a_pass.script", dir_ / "link.script");
    // Five arguments reach three scripts. e_pass comes first by name, so the folder adds only
    // d_content; the link then adds a_pass under the link's own name. The path with ".." and the
    // direct a_pass are repeats. d_content's error makes the exit code 2.
    EXPECT_EQ(test({dir_ / "suite/more/e_pass.script", dir_ / "suite/more", dir_ / "link.script",
                    dir_ / "suite/more/../more/e_pass.script", dir_ / "suite/a_pass.script"},
                   1),
              2);
    const std::string s = dir_.generic_string();
    const std::string expected[] = {
        "pass   " + s + "/suite/more/e_pass.script  (0.0 s of game time)\n",
        "ERROR  " + s + "/suite/more/d_content.script:1: load \"Broken\": content error:\n" +
            brokenLine,
        "pass   " + s + "/link.script  (0.5 s of game time)\n",
        "2 passed, 0 failed, 1 error\n",
    };
    EXPECT_EQ(out.str(), expected[0] + expected[1] + expected[2] + expected[3]);
}

// A "Name" several objects share is warned of under its script's line, as
// `run` does in its account, so a suite shows which object each check took.
TEST_F(TestRunner, AnAmbiguousNameIsWarnedOfUnderItsScript) {
    // The ambiguous name is used twice, yet the exact comparison below allows a single warning.
    write("dup.script", "load \"Menu\"\nexpect active \"Dup\"\nexpect active \"Dup\"\n");
    EXPECT_EQ(test({dir_ / "dup.script"}, 1), 0) << out.str();
    const std::string s = dir_.generic_string() + "/dup.script";
    EXPECT_EQ(out.str(), "pass   " + s + "  (0.0 s of game time)\n       warning: " + s +
                             ": \"Dup\" names 2 objects; using /Dup (1 other shares the name)\n"
                             "1 passed, 0 failed, 0 errors\n");
}

// A script whose process dies is an error naming it, and the others still run.
TEST_F(TestRunner, AScriptWhoseProcessDiesIsAnErrorNamingIt) {
    write("dies.script", "load \"Probe\"\ncall HeadlessProbe.Die\n");
    write("lives.script", "load \"Probe\"\n");
    TestOptions o;
    o.contentDir = kData;
    o.build = "probe";
    o.paths = {dir_ / "dies.script", dir_ / "lives.script"};
    // Calls runTests directly, leaving the number of jobs at its default; the streams are still
    // empty because each test gets a new fixture.
    EXPECT_EQ(runTests(o, out, err), 2);
    const std::string s = dir_.generic_string();
    const std::string dies = "ERROR  " + s + "/dies.script: the run ended without a result\n";
    // rfind from position 0 tests for a prefix. It shows that lives.script passed after the death,
    // without fixing the game time printed for it.
    EXPECT_EQ(out.str().rfind(dies + "pass   " + s + "/lives.script", 0), 0u) << out.str();
}

TEST_F(TestRunner, ParallelRunsGiveTheSameResultsAsOneAtATime) {
    ASSERT_EQ(test({dir_ / "suite"}, 1, dir_ / "one.xml"), 2);
    const std::string one = out.str();
    ASSERT_EQ(test({dir_ / "suite"}, 4, dir_ / "four.xml"), 2);
    // Scripts may finish in any order with four jobs, so equal text means the report keeps path
    // order.
    EXPECT_EQ(out.str(), one);
    int t1, f1, e1, t4, f4, e4;
    // Only the cases are compared; the counts are filled in because the reader requires them.
    EXPECT_EQ(readJunit(slurp(dir_ / "one.xml"), t1, f1, e1),
              readJunit(slurp(dir_ / "four.xml"), t4, f4, e4));
}

TEST_F(TestRunner, TheJunitFileReadsBackWithEachFailureAndItsLine) {
    ASSERT_EQ(test({dir_ / "suite"}, 3, dir_ / "results.xml"), 2);
    int tests = 0, failures = 0, errors = 0;
    const std::vector<JunitCase> cases =
        readJunit(slurp(dir_ / "results.xml"), tests, failures, errors);
    EXPECT_EQ(tests, 5);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(errors, 2);
    const std::string s = (dir_ / "suite").generic_string();
    // Fatal on mismatch, because the checks below index up to cases[4].
    ASSERT_EQ(cases.size(), 5u);
    EXPECT_EQ(cases[0], (JunitCase{s + "/a_pass.script", "", "", 0}));
    // The message attribute carries just the first line of the report, with the script's path; the
    // expected and found lines appear only in the element's text.
    EXPECT_EQ(
        cases[1],
        (JunitCase{s + "/b_fail.script", "failure",
                   s + "/b_fail.script:2: expect text \"Title\" \"<Bye & \\\"so long\\\">\" failed",
                   2}));
    EXPECT_EQ(cases[2].kind, "error");
    EXPECT_EQ(cases[2].line, 2);
    EXPECT_EQ(cases[3].kind, "error");
    EXPECT_EQ(cases[3].line, 1);
    EXPECT_EQ(cases[4], (JunitCase{s + "/more/e_pass.script", "", "", 0}));
    // The whole failure message is the element's text.
    EXPECT_NE(slurp(dir_ / "results.xml")
                  .find("  found:    /Canvas/Title shows &quot;Hello&quot;</failure>"),
              std::string::npos);
}

TEST_F(TestRunner, BadPathsAndArgumentsExitWithTwo) {
    struct Case {
        std::vector<fs::path> paths;
        int jobs;
        const char* message;
    };
    // The third case pairs a good folder with a missing one: a single bad path refuses the whole
    // request, so nothing from the good folder is reported.
    const Case cases[] = {
        {.paths = {}, .jobs = 1, .message = "give the scripts or folders of scripts to run"},
        {.paths = {dir_ / "nowhere"}, .jobs = 1, .message = "nowhere: no such file or folder"},
        {.paths = {dir_ / "suite/more", dir_ / "empty"},
         .jobs = 1,
         .message = "empty: no such file or folder"},
        {.paths = {dir_ / "suite"}, .jobs = 0, .message = "-j must be from 1 to 256, found 0"},
    };
    // This folder exists but holds no scripts, which has its own message, apart from that for a
    // missing path.
    fs::create_directories(dir_ / "quiet");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(test(c.paths, c.jobs), 2);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        EXPECT_EQ(out.str(), "");
    }
    EXPECT_EQ(test({dir_ / "quiet"}, 1), 2);
    EXPECT_NE(err.str().find("quiet: no scripts (*.script) in this folder"), std::string::npos)
        << err.str();
}

// What a tester asks of a run that does not go as asked: a script past its
// time, a --match that keeps nothing, a JUnit file with nowhere to go.
TEST_F(TestRunner, AScriptPastItsTimeIsAnErrorNamingTheLineItWasAt) {
    write("suite/more/slow.script", "wait 0.1\nexpect scene \"Menu\"\nwait 1000000\nwait 1\n");
    // a_pass waits 0.5 s of game time and still passes under a 0.3 s limit, so the limit is not
    // measured in game time. The slow script is stopped at its third line, and the other one keeps
    // its result.
    EXPECT_EQ(test({dir_ / "suite/more/slow.script", dir_ / "suite/a_pass.script"}, 2,
                   dir_ / "results.xml", [](TestOptions& o) { o.timeoutSeconds = 0.3; }),
              2);
    EXPECT_NE(out.str().find("ERROR  " + (dir_ / "suite/more/slow.script").generic_string() +
                             ":3: still running after 0.3 s (--timeout); stopped there\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("1 passed, 0 failed, 1 error\n"), std::string::npos) << out.str();
    EXPECT_NE(slurp(dir_ / "results.xml").find("line=\"3\""), std::string::npos);
}

TEST_F(TestRunner, MatchKeepsTheScriptsWhosePathHasItAndKeepingNoneIsAnError) {
    // Upper case "PASS" still finds a_pass and e_pass, so matching ignores case. The failing and
    // broken scripts are left out, which is why the exit code is 0.
    EXPECT_EQ(test({dir_ / "suite"}, 1, {}, [](TestOptions& o) { o.match = "PASS"; }), 0)
        << err.str();
    EXPECT_NE(out.str().find("2 passed, 0 failed, 0 errors\n"), std::string::npos) << out.str();
    EXPECT_EQ(test({dir_ / "suite"}, 1, {}, [](TestOptions& o) { o.match = "nothing"; }), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("--match 'nothing': none of the 5 scripts found has it in its path"),
              std::string::npos)
        << err.str();
}

TEST_F(TestRunner, AJunitFileWhoseFolderIsMissingIsRefusedBeforeAnyScriptRuns) {
    EXPECT_EQ(test({dir_ / "suite"}, 1, dir_ / "no" / "results.xml"), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("the folder '" + (dir_ / "no").string() + "' is not there"),
              std::string::npos)
        << err.str();
    // The missing folder is reported, not created.
    EXPECT_FALSE(fs::exists(dir_ / "no"));
}

// A file name may hold any bytes and a failure any text; the JUnit file is
// XML a CI server can read whatever they hold, with what XML cannot carry
// shown as U+FFFD.
TEST_F(TestRunner, TheJunitFileIsWellFormedXmlWhateverTheNamesAndFailuresHold) {
    struct Case {
        const char* what;
        std::string file;     // the script's file name, as bytes
        std::string shown;    // its name in the JUnit file
        std::string printed;  // its name on standard output: only bytes that are not UTF-8 replaced
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // Split in two because a hex escape takes in every hex digit after it: "\x01esc" would read
    // the "e" as part of the number. The car name below is split for the same reason.
    const std::string bell =
        "bell\x01"
        "esc\x1B.script";
    // Each invalid byte gets its own replacement, so FF FE gives two. U+FFFE, U+FFFF and control
    // characters are valid UTF-8 that XML 1.0 forbids, so they are replaced in the JUnit file but
    // kept in the printed report. The y and z keep two names distinct once both hold U+FFFD.
    const Case cases[] = {
        {"bytes that are not UTF-8", "bad\xFF\xFEname.script", "bad" + fffd + fffd + "name.script",
         "bad" + fffd + fffd + "name.script"},
        {"U+FFFE", "x\xEF\xBF\xBEy.script", "x" + fffd + "y.script", "x\xEF\xBF\xBEy.script"},
        {"U+FFFF", "x\xEF\xBF\xBFz.script", "x" + fffd + "z.script", "x\xEF\xBF\xBFz.script"},
        {"control characters", bell, "bell" + fffd + "esc" + fffd + ".script", bell},
        {"the end of a CDATA section", "]]>.script", "]]>.script", "]]>.script"},
        {"quotes and markup", "\"q'<&>.script", "\"q'<&>.script", "\"q'<&>.script"},
        {"text beyond the first plane",
         "\xF0\x9F\x9A\x97"
         "car.script",
         "\xF0\x9F\x9A\x97"
         "car.script",
         "\xF0\x9F\x9A\x97"
         "car.script"},
    };
    fs::create_directories(dir_ / "hostile");
    // Every script fails, with a failure text that XML cannot carry as it is.
    const std::string failing = "expect text \"Title\" \"]]> \xEF\xBF\xBE \\\"q\\\" <&>\"\n";
    const std::string folder = (dir_ / "hostile").generic_string() + "/";
    for (const Case& c : cases) std::ofstream(dir_ / "hostile" / c.file) << failing;
    // 1 rather than 2: odd names and texts make these scripts fail as usual, not end in error.
    EXPECT_EQ(test({dir_ / "hostile"}, 2, dir_ / "results.xml"), 1) << err.str() << out.str();
    const ParsedJunit parsed = parseJunitStrictly(slurp(dir_ / "results.xml"));
    ASSERT_EQ(parsed.error, "") << slurp(dir_ / "results.xml");
    // The map is keyed by name, so an equal size means no two cases merged and none was added or
    // lost.
    EXPECT_EQ(parsed.messages.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = parsed.messages.find(folder + c.shown);
        ASSERT_NE(found, parsed.messages.end()) << c.shown;
        // Expat has already decoded the entities, so the message is compared as plain text, with
        // U+FFFE replaced and the script's own backslashes kept.
        EXPECT_NE(found->second.find("\"]]> " + fffd + " \\\"q\\\" <&>\" failed"),
                  std::string::npos)
            << found->second;
        EXPECT_NE(out.str().find("FAIL   " + folder + c.printed + ":1:"), std::string::npos)
            << out.str();
    }
}

// Stands in for off-screen drawing: a "picture" names the frame it shows.
class FrameNote final : public RunView {
public:
    void frameDone(engine::World&) override {}
    // Writes text even though the file is named .png, so a test can check exactly which frame was
    // current when the picture was taken.
    void screenshot(engine::World& world, const fs::path& file) override {
        std::ofstream(file) << "frame " << world.time().frameCount << "\n";
    }
};

TEST_F(TestRunner, EachFailingScriptLeavesAPictureOfItsLastFrameNamedInTheJunitFile) {
    // Passed as the last argument of test(), which runs it on the options just before the run.
    const auto pictures = [this](TestOptions& o) {
        o.picturesOnFailure = dir_ / "pics";
        o.makeView = [](std::string&) { return std::make_unique<FrameNote>(); };
    };
    EXPECT_EQ(test({dir_ / "suite"}, 2, dir_ / "results.xml", pictures), 2);
    // b_fail fails after its 0.25 s (15 frames) and the scene's first frame.
    EXPECT_EQ(slurp(dir_ / "pics" / "b_fail.png"), "frame 16\n");
    EXPECT_FALSE(fs::exists(dir_ / "pics" / "a_pass.png"));
    const std::string xml = slurp(dir_ / "results.xml");
    // Searched for in the raw text, since the pattern in readJunit does not accept a case with a
    // system-out element.
    EXPECT_NE(xml.find("<system-out>[[ATTACHMENT|" +
                       (dir_ / "pics" / "b_fail.png").generic_string() + "]]</system-out>"),
              std::string::npos)
        << xml;
    // Where nothing can draw, the run goes on and says so under the script.
    EXPECT_EQ(test({dir_ / "suite/b_fail.script"}, 1, {},
                   [this](TestOptions& o) {
                       o.picturesOnFailure = dir_ / "pics";
                       // The return type is spelled out because a bare nullptr would otherwise be
                       // deduced as std::nullptr_t. A null view with a reason leaves the exit code
                       // at 1, so a picture that cannot be drawn does not turn a failure into an
                       // error.
                       o.makeView = [](std::string& whyNot) -> std::unique_ptr<RunView> {
                           whyNot = "no GPU here";
                           return nullptr;
                       };
                   }),
              1);
    EXPECT_NE(out.str().find("no picture of the failure: no GPU here"), std::string::npos)
        << out.str();
}

}  // namespace
