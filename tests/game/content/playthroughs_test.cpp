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

namespace {

namespace fs = std::filesystem;

const fs::path kContent(FAMILYDAY_CONTENT_DIR);
const fs::path kPlaythroughs = kContent / "playthroughs" / "classic";
constexpr int kLevelCount = 15;

void registerTypes() {
    engine::registerEngineTypes();
    game::registerGameTypes();
}

std::vector<fs::path> scriptsStartingWith(const std::string& prefix) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(kPlaythroughs, ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && e.path().extension() == ".script" && name.rfind(prefix, 0) == 0)
            files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string testName(const ::testing::TestParamInfo<fs::path>& info) {
    std::string name = info.param.stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// Each script alone, on a save that holds nothing: the default-pref set-up
// must make it pass without the levels before it.
class Playthrough : public ::testing::TestWithParam<fs::path> {
protected:
    static void SetUpTestSuite() { registerTypes(); }

    int run(std::string& account) {
        engine::headless::RunOptions options;
        options.contentDir = kContent;
        options.build = "classic";
        options.script = GetParam();
        std::ostringstream out, err;
        const int status = engine::headless::runHeadless(options, out, err);
        account = err.str() + out.str();
        return status;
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
    std::ostringstream out, err;
    ASSERT_EQ(engine::headless::runAutoplay(options, out, err), 0) << err.str() << out.str();
    EXPECT_NE(out.str().find("15 of 15 levels won"), std::string::npos) << out.str();

    // The first win on a fresh save also opens the balance at 300.
    auto store = engine::PrefStore::open(options.prefsPath);
    EXPECT_EQ(store->getInt("Cash"), 600 + 14 * 300);
    EXPECT_EQ(store->getInt("UnlockedLevel"), kLevelCount);
}

}  // namespace
