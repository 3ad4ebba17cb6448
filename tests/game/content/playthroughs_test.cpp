// Both builds played as a person plays them: every level's playthrough on
// its own from a fresh level start, the ways of losing, and the whole day in
// order on one save, which must end with every level won (and, in the
// classic build, paid).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "content_scripts.h"
#include "engine/engine.h"
#include "engine/headless/autoplay.h"
#include "engine/headless/runner.h"
#include "engine/save/pref_store.h"
#include "game/game.h"

namespace {

using namespace contentscripts;

constexpr int kLevelCount = 15;

// What a build's playthroughs share: where they are and the panels that
// tell a win from a loss.
struct BuildPlay {
    const char* build;
    const char* winPanel;
    const char* failPanel;
    std::vector<const char*> losing;  // every way of losing the build offers
};

const BuildPlay kClassic{
    .build = "classic",
    .winPanel = "/Canvas/GameWinPanel",
    .failPanel = "/Canvas/GameFailedPanel",
    .losing = {"lose-timeout.script", "lose-player-water.script", "lose-car-water.script"}};
const BuildPlay kStory{.build = "story",
                       .winPanel = "/Panels/WinPanel",
                       .failPanel = "/Panels/FailPanel",
                       .losing = {"lose-timeout.script", "lose-car-water.script"}};

fs::path folderOf(const BuildPlay& b) {
    return kContent / "playthroughs" / b.build;
}

std::vector<fs::path> scriptsStartingWith(const BuildPlay& b, const std::string& prefix) {
    return scriptsIn(folderOf(b), prefix);
}

// Each script alone, on a save that holds nothing: the default-pref set-up
// must make it pass without the levels before it. Losing scripts end on the
// fail panel; winning ones never see it.
void expectPassesOnItsOwn(const BuildPlay& b, const fs::path& script) {
    const ScriptRun r = runScript(b.build, script, /*quiet=*/false);
    const std::string account = r.err + r.out;
    EXPECT_EQ(r.status, 0) << account;
    const bool losing = script.filename().string().rfind("lose-", 0) == 0;
    EXPECT_EQ(account.find(std::string("active ") + b.failPanel + " = true") != std::string::npos,
              losing)
        << account;
    EXPECT_EQ(account.find(std::string("active ") + b.winPanel + " = true") != std::string::npos,
              !losing)
        << account;
}

void expectEveryLevelAndEveryWayOfLosing(const BuildPlay& b) {
    const auto levels = scriptsStartingWith(b, "level-");
    ASSERT_EQ(levels.size(), static_cast<std::size_t>(kLevelCount)) << folderOf(b);
    for (int level = 0; level < kLevelCount; ++level) {
        char name[32];
        std::snprintf(name, sizeof name, "level-%02d.script", level + 1);
        EXPECT_EQ(levels[static_cast<std::size_t>(level)].filename(), name);
    }
    for (const char* name : b.losing) EXPECT_TRUE(fs::is_regular_file(folderOf(b) / name)) << name;
}

class Playthrough : public ::testing::TestWithParam<fs::path> {
protected:
    static void SetUpTestSuite() { registerTypes(); }
};

TEST_P(Playthrough, PassesOnItsOwn) {
    expectPassesOnItsOwn(kClassic, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Levels, Playthrough,
                         ::testing::ValuesIn(scriptsStartingWith(kClassic, "level-")), testName);
INSTANTIATE_TEST_SUITE_P(Losing, Playthrough,
                         ::testing::ValuesIn(scriptsStartingWith(kClassic, "lose-")), testName);

class StoryPlaythrough : public ::testing::TestWithParam<fs::path> {
protected:
    static void SetUpTestSuite() { registerTypes(); }
};

TEST_P(StoryPlaythrough, PassesOnItsOwn) {
    expectPassesOnItsOwn(kStory, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Levels, StoryPlaythrough,
                         ::testing::ValuesIn(scriptsStartingWith(kStory, "level-")), testName);
INSTANTIATE_TEST_SUITE_P(Losing, StoryPlaythrough,
                         ::testing::ValuesIn(scriptsStartingWith(kStory, "lose-")), testName);

TEST(Playthroughs, EveryLevelHasOneAndEveryWayOfLosingIsPlayed) {
    expectEveryLevelAndEveryWayOfLosing(kClassic);
    expectEveryLevelAndEveryWayOfLosing(kStory);
}

class WholeDay : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerTypes(); }

    void SetUp() override {
        dir_ =
            fs::temp_directory_path() / ("familyday-wholeday-" + std::to_string(::getpid()) + "-" +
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
    std::ostringstream out, err;
    ASSERT_EQ(engine::headless::runAutoplay(options, out, err), 0) << err.str() << out.str();
    EXPECT_NE(out.str().find("15 of 15 levels won"), std::string::npos) << out.str();

    // The first win on a fresh save also opens the balance at 300.
    auto store = engine::PrefStore::open(options.prefsPath);
    EXPECT_EQ(store->getInt("Cash"), 600 + 14 * 300);
    EXPECT_EQ(store->getInt("UnlockedLevel"), kLevelCount);
}

TEST_F(WholeDay, StoryWinsEveryLevelInOrderAndOpensEachNext) {
    engine::headless::AutoplayOptions options;
    options.contentDir = kContent;
    options.build = "story";
    options.prefsPath = (dir_ / "prefs.sqlite").string();
    std::ostringstream out, err;
    ASSERT_EQ(engine::headless::runAutoplay(options, out, err), 0) << err.str() << out.str();
    EXPECT_NE(out.str().find("15 of 15 levels won"), std::string::npos) << out.str();

    auto store = engine::PrefStore::open(options.prefsPath);
    for (int n = 1; n <= kLevelCount; ++n)
        EXPECT_EQ(store->getInt("Level" + std::to_string(n)), 1) << n;
    EXPECT_EQ(store->getInt("LevelSelected"), kLevelCount - 1);
    EXPECT_EQ(store->getInt("Level"), kLevelCount - 1);
}

}  // namespace
