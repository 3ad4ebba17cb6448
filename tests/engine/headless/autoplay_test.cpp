// A day played script after script on one save: progress lines, the summary
// table, the relative checks that let a script run alone or in sequence, and
// the refusal to play over a save that already holds progress.
#include "engine/headless/autoplay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/save/pref_store.h"

namespace {

namespace fs = std::filesystem;

// This little game reports a level won whenever the player holds coins: on
// its first frame and when it earns some.
struct DayProbe : engine::Component {
    // A level that begins with coins already in the save is won without earning more.
    void start() override { reportIfWon(); }
    void Earn(int n) {
        // The total lives in the prefs and not in the component, so it carries over from one level
        // to the next on the same save.
        world().prefs().setInt("Coins", world().prefs().getInt("Coins") + n);
        reportIfWon();
    }
    void reportIfWon() {
        if (world().prefs().getInt("Coins") > 0) world().reportOutcome({0, true, "coins"});
    }
};

class Autoplay : public ::testing::Test {
protected:
    void SetUp() override {
        engine::registerEngineTypes();
        engine::Registry::get().add<DayProbe>("DayProbe").op("Earn", &DayProbe::Earn);
        options.contentDir = fs::path(FAMILYDAY_TEST_DATA_DIR) / "autoplay";
        // A column is a title and the list of pref keys whose values it adds up.
        options.columns = {{"coins", {"Coins"}}};
    }
    // Returns the exit code: 0 when the day was played through, 1 when a level failed, 2 when the
    // run was refused. Both streams are emptied first, so the checks see the latest run only;
    // options are kept from one run to the next.
    int run(const std::string& build) {
        options.build = build;
        out.str("");
        err.str("");
        return engine::headless::runAutoplay(options, out, err);
    }
    engine::headless::AutoplayOptions options;
    std::ostringstream out, err;
};

TEST_F(Autoplay, PlaysEveryScriptOnOneSaveAndSumsItUp) {
    ASSERT_EQ(run("day"), 0) << err.str();
    const std::string o = out.str();
    EXPECT_NE(
        o.find("level-00   won          script passed            game time     0.0 s  coins 5\n"),
        std::string::npos)
        << o;
    // The 8 coins build on the 5 that level-00 left, which shows that both levels share one save.
    // The spaces are part of the check, as the columns must line up.
    EXPECT_NE(
        o.find("level-01   won          script passed            game time     2.0 s  coins 8\n"),
        std::string::npos)
        << o;
    EXPECT_NE(o.find("level      | outcome      | script            | game time (s) |    coins\n"),
              std::string::npos)
        << o;
    EXPECT_NE(o.find("level-01   | won          | passed            |           2.0 |        8\n"),
              std::string::npos)
        << o;
    // The time is the sum over the levels, 0.0 + 2.0.
    EXPECT_NE(o.find("2 of 2 levels won; 2.0 s of game time"), std::string::npos) << o;
}

TEST_F(Autoplay, AFailedLevelStopsTheDayAndTheRestIsNotPlayed) {
    EXPECT_EQ(run("brokenday"), 1);
    EXPECT_NE(err.str().find("level-01.script:2: expect pref Coins 100 failed"), std::string::npos)
        << err.str();
    // The game said won; the script's check that failed is reported beside it.
    EXPECT_NE(out.str().find(
                  "level-01   | won          | failed at line 2  |           0.0 |        5\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(
        out.str().find("level-02   | not played   | -                 |             - |        -"),
        std::string::npos)
        << out.str();
    // Levels are counted by the game's own outcome, so level-01 counts as won although its script
    // failed; only level-02, never played, is missing.
    EXPECT_NE(out.str().find("2 of 3 levels won"), std::string::npos) << out.str();
}

// "-" is standard output, as for `run`: only JSON lines there, each level's
// ending with its run-ended event.
TEST_F(Autoplay, TraceToStandardOutputIsJsonLinesOnly) {
    options.traceFile = "-";
    ASSERT_EQ(run("day"), 0) << err.str();
    std::istringstream lines(out.str());
    int ended = 0;
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 looks at the start of the line only, so this is a test for the
        // prefix. A progress line or the summary table in the output would fail it.
        EXPECT_EQ(line.rfind("{\"t\":", 0), 0u) << line;
        if (line.find("\"event\":\"run-ended\",\"status\":\"passed\"") != std::string::npos)
            ++ended;
    }
    EXPECT_EQ(ended, 2) << out.str();
}

TEST_F(Autoplay, RefusesASaveThatAlreadyHoldsProgressAndLeavesItAlone) {
    // The process id keeps test processes running side by side from sharing one save.
    const fs::path file = fs::temp_directory_path() /
                          ("familyday_autoplay_" + std::to_string(::getpid()) + ".sqlite");
    fs::remove(file);
    // No variable keeps this store, so the test itself holds no handle to the file when run()
    // opens it.
    engine::PrefStore::open(file.string())->setInt("Coins", 42);
    options.prefsPath = file.string();
    EXPECT_EQ(run("day"), 2);
    EXPECT_NE(err.str().find("already holds saved progress"), std::string::npos) << err.str();
    // Opened afresh, so the value comes from the file and not from a store the run had in hand.
    EXPECT_EQ(engine::PrefStore::open(file.string())->getInt("Coins"), 42);
    // SQLite may leave these two companions beside the database; removing one that does not exist
    // is no error.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
}

// Whatever the save path holds, the day never plays over progress: a save
// it may not write stops it, and a damaged one is set aside first, loudly.
TEST_F(Autoplay, PlaysOnlyOnAFreshOrRecoveredSaveAndSaysSo) {
    // One save as it is found, and what the run must make of it. With exit 2 the file has to stay
    // where it is; with exit 0 it has been set aside and the day played on a fresh one.
    struct Case {
        const char* name;
        const char* bytes;  // nullptr: a save holding progress
        fs::perms mode;
        bool strict;
        int exit;
        const char* message;
    };
    const fs::perms readOnly =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const Case cases[] = {
        {"read-only save with progress", nullptr, readOnly, false, 2, "is read-only (mode 0444)"},
        {"damaged save", "not a database at all, just words",
         fs::perms::owner_read | fs::perms::owner_write, false, 0, "warning: prefs store"},
        {"damaged save, strict", "not a database at all, just words",
         fs::perms::owner_read | fs::perms::owner_write, true, 2, "is damaged"},
    };
    const fs::path dir =
        fs::temp_directory_path() / ("familyday_autoplay_saves_" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty folder: a file set aside earlier would still be there, and the
        // name expected below ends in 1.
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path file = dir / "prefs.sqlite";
        if (c.bytes) {
            std::ofstream(file, std::ios::binary) << c.bytes;
        } else {
            engine::PrefStore::open(file.string())->setInt("Coins", 42);
            // Leaves the database file alone in the folder, so the case depends on that one file
            // and its mode.
            for (const char* companion : {"-wal", "-shm"}) fs::remove(file.string() + companion);
        }
        // Only after the contents are written, since a read-only file could not be filled any
        // more.
        fs::permissions(file, c.mode);
        std::ifstream in(file, std::ios::binary);
        // The exact bytes before the run, to be compared with whichever file holds them
        // afterwards.
        const std::string before{std::istreambuf_iterator<char>(in), {}};
        options.prefsPath = file.string();
        options.strictPrefs = c.strict;
        EXPECT_EQ(run("day"), c.exit) << err.str();
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        // Either the file is where it was, or it went aside whole.
        const fs::path kept = c.exit == 2 ? file : fs::path(file.string() + ".corrupt-1");
        std::ifstream after(kept, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), before);
    }
    // This call throws if the file is missing. The last case is refused and so leaves it there.
    fs::permissions(dir / "prefs.sqlite", fs::perms::owner_all);
    fs::remove_all(dir);
}

TEST_F(Autoplay, AScriptWithDefaultsAlsoPassesOnItsOwn) {
    // level-01 alone: its default gives the 5 coins level 0 would have left.
    options.contentDir = fs::path(FAMILYDAY_TEST_DATA_DIR) / "autoplay";
    const fs::path alone =
        fs::temp_directory_path() / ("familyday_alone_" + std::to_string(::getpid()));
    // The layout a content folder needs: scripts under playthroughs in a folder named after the
    // build, beside builds and scenes.
    fs::create_directories(alone / "playthroughs/day");
    fs::create_directories(alone / "builds");
    fs::create_directories(alone / "scenes");
    fs::copy_file(options.contentDir / "builds/day.json", alone / "builds/day.json");
    fs::copy_file(options.contentDir / "scenes/day.json", alone / "scenes/day.json");
    // The only script copied, so no earlier level runs and the save starts without coins.
    fs::copy_file(options.contentDir / "playthroughs/day/level-01.script",
                  alone / "playthroughs/day/level-01.script");
    options.contentDir = alone;
    EXPECT_EQ(run("day"), 0) << err.str();
    fs::remove_all(alone);
}

// A copy of the day whose build file carries `settings`, in a folder of its own.
fs::path dayWithSettings(const std::string& settings, const std::string& tag) {
    const fs::path from = fs::path(FAMILYDAY_TEST_DATA_DIR) / "autoplay";
    const fs::path dir =
        fs::temp_directory_path() / ("familyday_columns_" + tag + "_" + std::to_string(::getpid()));
    // Files left from before would make the copies below fail, as they do not overwrite.
    fs::remove_all(dir);
    fs::create_directories(dir / "builds");
    fs::copy(from / "scenes", dir / "scenes", fs::copy_options::recursive);
    fs::copy(from / "playthroughs", dir / "playthroughs", fs::copy_options::recursive);
    // The settings go in as raw JSON, so the caller must pass one complete value. The stream is a
    // temporary that closes at the end of the statement, so the file is whole before the folder is
    // returned.
    std::ofstream(dir / "builds/day.json")
        << R"({"name": "day", "scenes": [{"name": "Day", "file": "scenes/day.json"}], "settings": )"
        << settings << "}";
    return dir;
}

TEST_F(Autoplay, WithoutColumnsGivenTheBuildChoosesThemAndAColumnAddsUpItsKeys) {
    // SetUp fills in a column, and columns given in the options would hide the build's choice.
    options.columns.clear();
    const fs::path dir = dayWithSettings(
        R"({"autoplay": {"columns": [{"title": "coins", "keys": ["Coins"]},
                                     {"title": "twice", "keys": ["Coins", "Coins"]},
                                     {"title": "none", "keys": ["Nothing"]}]}})",
        "good");
    options.contentDir = dir;
    EXPECT_EQ(run("day"), 0) << err.str();
    // A key listed twice is added twice, 8 + 8 = 16, and a key the save does not hold counts as 0.
    EXPECT_NE(out.str().find("level-01   won          script passed            game time     2.0 s "
                             " coins 8  twice 16  none 0\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("level-01   | won          | passed            |           2.0 |      "
                             "  8 |       16 |        0\n"),
              std::string::npos)
        << out.str();
    fs::remove_all(dir);
}

TEST_F(Autoplay, BadSummaryColumnsInTheBuildAreRefusedNamingTheEntry) {
    options.columns.clear();
    struct Case {
        const char* settings;
        const char* message;
    };
    // Entries are numbered from 0. In the third case the first entry is well formed and the second
    // lacks its title, so the message must name columns[1].
    const Case cases[] = {
        {.settings = R"({"autoplay": []})",
         .message = "settings \"autoplay\": expected {\"columns\""},
        {.settings = R"({"autoplay": {"columns": [{"title": "a", "keys": []}]}})",
         .message = "columns[0]: expected {\"title\""},
        {.settings =
             R"({"autoplay": {"columns": [{"title": "a", "keys": ["A"]}, {"keys": ["B"]}]}})",
         .message = "columns[1]: expected {\"title\""},
        {.settings = R"({"autoplay": {"columns": [{"title": "a", "keys": ["A", 3]}]}})",
         .message = "columns[0]: keys must be non-empty strings, found the number 3"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The counter gives each case a folder of its own, bad0 to bad3.
        const fs::path dir = dayWithSettings(c.settings, "bad" + std::to_string(n++));
        options.contentDir = dir;
        EXPECT_EQ(run("day"), 2) << c.settings;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << c.settings << "\n" << err.str();
        EXPECT_NE(err.str().find("builds/day.json"), std::string::npos) << err.str();
        // Nothing printed means the settings were refused before a level could report progress.
        EXPECT_EQ(out.str(), "") << c.settings;
        fs::remove_all(dir);
    }
}

}  // namespace
