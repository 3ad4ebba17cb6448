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
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "content_scripts.h"
#include "engine/content/build.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/headless/autoplay.h"
#include "engine/headless/runner.h"
#include "engine/headless/script.h"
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

// The pond holds a car driven into it, in both days: from the frame it drops
// below the ground's top until some seconds after the losing playthrough
// ends, the car stays inside the pond's banks and above its bed, and it
// settles down there (it used to roll along the bed, pass under the
// ground and fall for ever under the fail panel).
class PondWatch final : public engine::headless::RunView {
public:
    void frameDone(engine::World& world) override {
        const engine::Object* car = world.findPath("/Car");
        if (!car) return;  // before the level's scene is loaded
        const glm::vec3 at = car->transform().position();
        ++frame_;
        if (at.y < -1) fellIn_ = true;
        if (!fellIn_) return;
        lowest_ = std::min(lowest_, at.y);
        const bool inside = at.x > -150 && at.x < -120 && at.z > -70 && at.z < -50;
        if (!inside && outsideAt_ < 0) {
            outsideAt_ = frame_;
            outside_ = at;
        }
        recent_.push_back(at);
        if (recent_.size() > 60) recent_.erase(recent_.begin());
    }
    void screenshot(engine::World&, const fs::path&) override {}

    bool fellIn_ = false;
    float lowest_ = 0;
    int64_t frame_ = 0, outsideAt_ = -1;
    glm::vec3 outside_{0};
    std::vector<glm::vec3> recent_;  // the last second's places
};

TEST(Pond, HoldsTheCarDrivenIntoIt) {
    registerTypes();
    struct Case {
        const char* build;
        const char* failShown;  // the playthrough's line that sees the fail panel: played up to it
    };
    for (const Case c :
         {Case{.build = "classic", .failShown = "until active GameManager.GameFailedPanel"},
          Case{.build = "story", .failShown = "until active /Panels/FailPanel"}}) {
        const char* build = c.build;
        SCOPED_TRACE(build);
        std::ifstream in(kContent / "playthroughs" / build / "lose-car-water.script");
        std::stringstream text;
        for (std::string line; std::getline(in, line);) {
            text << line << "\n";
            if (line.rfind(c.failShown, 0) == 0) break;
        }
        ASSERT_NE(text.str().find(c.failShown), std::string::npos);
        engine::World world;
        engine::headless::ScriptRunner runner(world, 60);
        PondWatch watch;
        runner.context().setView(&watch);
        world.setPrefs(engine::PrefStore::open(":memory:"));
        world.setBuild(std::make_shared<engine::Build>(engine::loadBuild(kContent, build)));
        ASSERT_EQ(
            runner.run(engine::headless::parseScript(text.str() + "\nframes 600\n", "pond")).status,
            engine::headless::RunStatus::Passed);
        ASSERT_TRUE(watch.fellIn_) << "the car never went into the pond";
        EXPECT_EQ(watch.outsideAt_, -1)
            << "frame " << watch.outsideAt_ << ": the car at " << watch.outside_.x << ","
            << watch.outside_.y << "," << watch.outside_.z << ", outside the pond";
        // The bed's top is 4 m down; the car's body stands on it.
        EXPECT_GT(watch.lowest_, -4.5f) << "the car sank into the bed";
        // Settled on the bed: no longer falling or bouncing. (Under the
        // story's fail panel the car may still roll slowly along the bed:
        // its controls stay shown, so it is not braked.)
        ASSERT_EQ(watch.recent_.size(), 60u);
        EXPECT_LT(std::abs(watch.recent_.back().y - watch.recent_.front().y), 0.05f)
            << "still falling or bouncing after ten seconds in the pond";
        EXPECT_LT(watch.recent_.back().y, -3.0f) << "not down on the bed";
    }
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
