// The classic build played as a person plays it: every level's playthrough
// on its own from a fresh level start, the ways of losing, and the whole day
// in order on one save, which must end with every level won and paid.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/headless/autoplay.h"
#include "engine/headless/runner.h"
#include "engine/save/pref_store.h"
#include "game/game.h"
#include "game/mission/level_outcome.h"
#include "content_scripts.h"

namespace {

using namespace contentscripts;

const fs::path kPlaythroughs = kContent / "playthroughs" / "classic";
constexpr int kLevelCount = 15;

std::vector<fs::path> scriptsStartingWith(const std::string& prefix) { return scriptsIn(kPlaythroughs, prefix); }

// Each script alone, on a save that holds nothing: the default-pref set-up
// must make it pass without the levels before it.
class Playthrough : public ::testing::TestWithParam<fs::path> {
protected:
    static void SetUpTestSuite() { registerTypes(); }

    int run(std::string& account) {
        const ScriptRun r = runScript("classic", GetParam(), /*quiet=*/false);
        account = r.err + r.out;
        return r.status;
    }
};

TEST_P(Playthrough, PassesOnItsOwn) {
    std::string account;
    EXPECT_EQ(run(account), 0) << account;
    // Losing scripts end on the fail panel; winning ones never see it.
    const bool losing = GetParam().filename().string().rfind("lose-", 0) == 0;
    EXPECT_EQ(account.find("active /Canvas/GameFailedPanel = true") != std::string::npos, losing) << account;
    EXPECT_EQ(account.find("active /Canvas/GameWinPanel = true") != std::string::npos, !losing) << account;
}

INSTANTIATE_TEST_SUITE_P(Levels, Playthrough, ::testing::ValuesIn(scriptsStartingWith("level-")), testName);
INSTANTIATE_TEST_SUITE_P(Losing, Playthrough, ::testing::ValuesIn(scriptsStartingWith("lose-")), testName);

TEST(Playthroughs, EveryLevelHasOneAndEveryWayOfLosingIsPlayed) {
    const auto levels = scriptsStartingWith("level-");
    ASSERT_EQ(levels.size(), static_cast<std::size_t>(kLevelCount));
    for (int level = 0; level < kLevelCount; ++level) {
        char name[32];
        std::snprintf(name, sizeof name, "level-%02d.script", level);
        EXPECT_EQ(levels[static_cast<std::size_t>(level)].filename(), name);
    }
    for (const char* name : {"lose-timeout.script", "lose-player-water.script", "lose-car-water.script"})
        EXPECT_TRUE(fs::is_regular_file(kPlaythroughs / name)) << name;
}

class WholeDay : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerTypes(); }

    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("familyday-wholeday-" + std::to_string(::getpid()) + "-" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(WholeDay, WinsEveryLevelInOrderAndPaysForEach) {
    engine::headless::AutoplayOptions options;
    options.contentDir = kContent;
    options.build = "classic";
    options.prefsPath = (dir_ / "prefs.sqlite").string();
    options.columns = {{"cash", "Cash"}, {"unlocked", "UnlockedLevel"}};
    options.outcome = game::levelOutcome;
    std::ostringstream out, err;
    ASSERT_EQ(engine::headless::runAutoplay(options, out, err), 0) << err.str() << out.str();
    EXPECT_NE(out.str().find("15 of 15 levels won"), std::string::npos) << out.str();

    // The first win on a fresh save also opens the balance at 300.
    auto store = engine::PrefStore::open(options.prefsPath);
    EXPECT_EQ(store->getInt("Cash"), 600 + 14 * 300);
    EXPECT_EQ(store->getInt("UnlockedLevel"), kLevelCount);
}

}  // namespace
