// A day played script after script on one save: progress lines, the summary
// table, the relative checks that let a script run alone or in sequence, and
// the refusal to play over a save that already holds progress.
#include "engine/headless/autoplay.h"

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/save/pref_store.h"

namespace {

namespace fs = std::filesystem;

struct DayProbe : engine::Component {
    void Earn(int n) { world().prefs().setInt("Coins", world().prefs().getInt("Coins") + n); }
};

class Autoplay : public ::testing::Test {
protected:
    void SetUp() override {
        engine::registerEngineTypes();
        engine::Registry::get().add<DayProbe>("DayProbe").op("Earn", &DayProbe::Earn);
        options.contentDir = fs::path(FAMILYDAY_TEST_DATA_DIR) / "autoplay";
        options.columns = {{"coins", "Coins"}};
        // This little game says a level is won while the player holds coins.
        options.outcome = [](engine::World& w) -> std::string {
            return w.prefs().getInt("Coins") > 0 ? "won" : "not finished";
        };
    }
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
    EXPECT_NE(o.find("level-00   won          script passed            game time     0.0 s  coins 5\n"),
              std::string::npos)
        << o;
    EXPECT_NE(o.find("level-01   won          script passed            game time     2.0 s  coins 8\n"),
              std::string::npos)
        << o;
    EXPECT_NE(o.find("level      | outcome      | script            | game time (s) |    coins\n"), std::string::npos)
        << o;
    EXPECT_NE(o.find("level-01   | won          | passed            |           2.0 |        8\n"), std::string::npos)
        << o;
    EXPECT_NE(o.find("2 of 2 levels won; 2.0 s of game time"), std::string::npos) << o;
}

TEST_F(Autoplay, AFailedLevelStopsTheDayAndTheRestIsNotPlayed) {
    EXPECT_EQ(run("brokenday"), 1);
    EXPECT_NE(err.str().find("level-01.script:2: expect pref Coins 100 failed"), std::string::npos) << err.str();
    // The game said won; the script's check that failed is reported beside it.
    EXPECT_NE(out.str().find("level-01   | won          | failed at line 2  |           0.0 |        5\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("level-02   | not played   | -                 |             - |        -"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("2 of 3 levels won"), std::string::npos) << out.str();
}

TEST_F(Autoplay, RefusesASaveThatAlreadyHoldsProgressAndLeavesItAlone) {
    const fs::path file = fs::temp_directory_path() / ("familyday_autoplay_" + std::to_string(::getpid()) + ".sqlite");
    fs::remove(file);
    engine::PrefStore::open(file.string())->setInt("Coins", 42);
    options.prefsPath = file.string();
    EXPECT_EQ(run("day"), 2);
    EXPECT_NE(err.str().find("already holds saved progress"), std::string::npos) << err.str();
    EXPECT_EQ(engine::PrefStore::open(file.string())->getInt("Coins"), 42);
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
}

TEST_F(Autoplay, AScriptWithDefaultsAlsoPassesOnItsOwn) {
    // level-01 alone: its default gives the 5 coins level 0 would have left.
    options.contentDir = fs::path(FAMILYDAY_TEST_DATA_DIR) / "autoplay";
    const fs::path alone = fs::temp_directory_path() / ("familyday_alone_" + std::to_string(::getpid()));
    fs::create_directories(alone / "playthroughs/day");
    fs::create_directories(alone / "builds");
    fs::create_directories(alone / "scenes");
    fs::copy_file(options.contentDir / "builds/day.json", alone / "builds/day.json");
    fs::copy_file(options.contentDir / "scenes/day.json", alone / "scenes/day.json");
    fs::copy_file(options.contentDir / "playthroughs/day/level-01.script", alone / "playthroughs/day/level-01.script");
    options.contentDir = alone;
    EXPECT_EQ(run("day"), 0) << err.str();
    fs::remove_all(alone);
}

}  // namespace
