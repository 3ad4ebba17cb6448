// The saved-progress rules: each case starts from a stored state, applies the
// operations a player's actions cause and compares the whole store after, so
// that a rule writing one key too many fails as surely as one writing too few.
#include "game/progress/saved_progress.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/save/pref_store.h"

namespace {

using game::SavedProgress;
using Store = std::map<std::string, int32_t>;

// One rule as a before and after picture. The act runs on a store holding exactly the before keys,
// and after must list every key expected to remain, including those the act should leave alone.
struct RuleCase {
    const char* name;
    Store before;
    std::function<void(SavedProgress&)> act;
    Store after;
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

class SavedProgressRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(SavedProgressRules, StoreAfterwards) {
    const RuleCase& c = GetParam();
    auto store = engine::PrefStore::open(":memory:");
    for (auto& [k, v] : c.before) store->setInt(k, v);
    SavedProgress progress(*store);
    c.act(progress);
    Store actual;
    for (auto& [k, v] : store->entries()) actual[k] = v;
    EXPECT_EQ(actual, c.after);
}

// Levels run from 0 to 14. A win pays 300, and where no Cash key exists another 300 is seeded
// first, hence 600 from an empty store but 300 from a stored 0. A win raises UnlockedLevel only
// when it equals the played level: 4 stays 4 after a win on level 6, while 14 becomes 15 after a
// win on level 14. skipLevel adds one even on a replayed level, so 5 becomes 6 from level 2. A
// stored level outside the range counts as the nearest end: 99 wins as 14, and -5 advances to 1.
const RuleCase kRules[] = {
    {"FirstWinSeedsThenPays",
     {},
     [](SavedProgress& p) { p.winGameManagerLevel(); },
     {{"Cash", 600}, {"UnlockedLevel", 1}}},
    {"SecondWinPays900",
     {},
     [](SavedProgress& p) {
         // The first win, on level 0, leaves Cash 600 and UnlockedLevel 1. Moving on makes level 1
         // current, so the second win matches UnlockedLevel again and raises it to 2, and with
         // Cash present it adds just 300.
         p.winGameManagerLevel();
         p.nextLevel();
         p.winGameManagerLevel();
     },
     {{"Cash", 900}, {"CurentLevel", 1}, {"UnlockedLevel", 2}}},
    {"FreeCashBeforeAnyWinGivesOnly300",
     {},
     [](SavedProgress& p) { p.freeCash(); },
     {{"Cash", 300}}},
    {"FreeCashThenFirstWinIs600NotSeeded",
     {},
     [](SavedProgress& p) {
         // freeCash creates the Cash key at 300, so the win finds it and skips the seed: 300 +
         // 300, not 900.
         p.freeCash();
         p.winGameManagerLevel();
     },
     {{"Cash", 600}, {"UnlockedLevel", 1}}},
    {"ReplayedLevelPaysAndKeepsUnlocked",
     {{"CurentLevel", 2}, {"UnlockedLevel", 5}, {"Cash", 900}},
     [](SavedProgress& p) { p.winGameManagerLevel(); },
     {{"CurentLevel", 2}, {"UnlockedLevel", 5}, {"Cash", 1200}}},
    {"WinAboveTheHighestOpenLevelOpensNothing",
     {{"CurentLevel", 6}, {"UnlockedLevel", 4}, {"Cash", 900}},
     [](SavedProgress& p) { p.winGameManagerLevel(); },
     {{"CurentLevel", 6}, {"UnlockedLevel", 4}, {"Cash", 1200}}},
    {"WinningLastLevelOpensPastTheEnd",
     {{"CurentLevel", 14}, {"UnlockedLevel", 14}, {"Cash", 5000}},
     [](SavedProgress& p) { p.winGameManagerLevel(); },
     {{"CurentLevel", 14}, {"UnlockedLevel", 15}, {"Cash", 5300}}},
    {"NextAdvances",
     {{"CurentLevel", 13}},
     [](SavedProgress& p) { EXPECT_TRUE(p.nextLevel()); },
     {{"CurentLevel", 14}}},
    {"NextOnLastLevelWritesNothing",
     {{"CurentLevel", 14}, {"UnlockedLevel", 15}},
     [](SavedProgress& p) { EXPECT_FALSE(p.nextLevel()); },
     {{"CurentLevel", 14}, {"UnlockedLevel", 15}}},
    {"SkipNewestLevelOpensNext",
     {{"CurentLevel", 4}, {"UnlockedLevel", 4}},
     [](SavedProgress& p) { EXPECT_TRUE(p.skipLevel()); },
     {{"CurentLevel", 5}, {"UnlockedLevel", 5}}},
    {"SkipReplayedLevelStillRaisesUnlocked",
     {{"CurentLevel", 2}, {"UnlockedLevel", 5}},
     [](SavedProgress& p) { p.skipLevel(); },
     {{"CurentLevel", 3}, {"UnlockedLevel", 6}}},
    {"SkipOnLastLevelWritesNothing",
     {{"CurentLevel", 14}, {"UnlockedLevel", 14}},
     [](SavedProgress& p) { EXPECT_FALSE(p.skipLevel()); },
     {{"CurentLevel", 14}, {"UnlockedLevel", 14}}},
    {"PlayLevelWritesTheChoice",
     {{"CurentLevel", 3}},
     [](SavedProgress& p) { p.playLevel(7); },
     {{"CurentLevel", 7}}},
    {"ChooseLevelSelected",
     {},
     [](SavedProgress& p) { p.chooseLevelSelected(5); },
     {{"LevelSelected", 5}}},
    {"NextSelectedOpensTheNewLevel",
     {{"LevelSelected", 3}, {"Level", 3}},
     [](SavedProgress& p) { EXPECT_TRUE(p.nextLevelSelected()); },
     {{"LevelSelected", 4}, {"Level", 4}}},
    {"OpenLevelsNeverShrink",
     {{"LevelSelected", 9}, {"Level", 10}},
     [](SavedProgress& p) {
         // Choosing level 2 leaves Level alone, and the step to 3 is still below the stored Level
         // of 10, which therefore stays.
         p.chooseLevelSelected(2);
         p.nextLevelSelected();
     },
     {{"LevelSelected", 3}, {"Level", 10}}},
    {"NextSelectedOnLastLevelWritesNothing",
     {{"LevelSelected", 14}, {"Level", 14}},
     [](SavedProgress& p) { EXPECT_FALSE(p.nextLevelSelected()); },
     {{"LevelSelected", 14}, {"Level", 14}}},
    {"LoaderWinMarksLevelNumberPlusOne",
     {{"LevelSelected", 3}},
     [](SavedProgress& p) { EXPECT_EQ(p.winLevelLoaderLevel(), "Level4"); },
     {{"LevelSelected", 3}, {"Level4", 1}, {"Level", 4}}},
    {"LoaderWinOnFreshInstallMarksLevel1AndOpensTheNext",
     {},
     [](SavedProgress& p) { p.winLevelLoaderLevel(); },
     {{"Level1", 1}, {"Level", 1}}},
    {"LoaderWinOfAnOldLevelKeepsTheHigherOpenLevel",
     {{"LevelSelected", 2}, {"Level", 9}},
     [](SavedProgress& p) { p.winLevelLoaderLevel(); },
     {{"LevelSelected", 2}, {"Level", 9}, {"Level3", 1}}},
    {"LoaderWinThenNextOpensTheNextLevelOnce",
     {{"LevelSelected", 5}, {"Level", 5}},
     [](SavedProgress& p) {
         // The win marks Level6 and already raises Level from 5 to 6. The step that follows moves
         // LevelSelected to 6 and finds Level there, so Level isn't raised to 7.
         p.winLevelLoaderLevel();
         p.nextLevelSelected();
     },
     {{"LevelSelected", 6}, {"Level", 6}, {"Level6", 1}}},
    {"LoaderWinOnLastLevelMarksLevel15",
     {{"LevelSelected", 14}},
     [](SavedProgress& p) { p.winLevelLoaderLevel(); },
     {{"LevelSelected", 14}, {"Level15", 1}}},
    {"CashSaturatesInsteadOfWrapping",
     {{"Cash", INT32_MAX - 100}},
     [](SavedProgress& p) { p.freeCash(); },
     {{"Cash", INT32_MAX}}},
    // A damaged save: the rules act on the level that is actually played.
    {"NextFromLevelPastTheEndWritesNothing",
     {{"CurentLevel", 99}},
     [](SavedProgress& p) { p.nextLevel(); },
     {{"CurentLevel", 99}}},
    {"NextFromNegativeLevelGoesToLevel1",
     {{"CurentLevel", -5}},
     [](SavedProgress& p) { p.nextLevel(); },
     {{"CurentLevel", 1}}},
    {"WinOfDamagedLevelComparesThePlayedLevel",
     {{"CurentLevel", 99}, {"UnlockedLevel", 14}, {"Cash", 0}},
     [](SavedProgress& p) { p.winGameManagerLevel(); },
     {{"CurentLevel", 99}, {"UnlockedLevel", 15}, {"Cash", 300}}},
};

INSTANTIATE_TEST_SUITE_P(Rules, SavedProgressRules, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SavedProgress, FreshInstallReadsZeroEverywhere) {
    auto store = engine::PrefStore::open(":memory:");
    SavedProgress p(*store);
    EXPECT_EQ(p.curentLevel(), 0);
    EXPECT_EQ(p.unlockedLevel(), 0);
    EXPECT_EQ(p.cash(), 0);
    EXPECT_FALSE(p.hasCash());
    EXPECT_EQ(p.levelSelected(), 0);
    EXPECT_EQ(p.level(), 0);
    EXPECT_EQ(p.dinoLevel(), 0);
    // A default written by a reader would change later payments: with Cash stored as 0 the seed is
    // skipped, and the first win would leave 300 instead of 600.
    EXPECT_TRUE(store->entries().empty()) << "reading must not write defaults";
}

// Both calls return the balance after payment, not the sum paid. freeCash runs first, so Cash
// exists by the time of the win and no seed is added: 300, 600, 900.
TEST(SavedProgress, ReturnedBalancesMatchTheStore) {
    auto store = engine::PrefStore::open(":memory:");
    SavedProgress p(*store);
    EXPECT_EQ(p.freeCash(), 300);
    EXPECT_EQ(p.winGameManagerLevel(), 600);
    EXPECT_EQ(p.freeCash(), 900);
    EXPECT_EQ(p.cash(), 900);
}

struct ClampCase {
    const char* key;
    int32_t stored;
    int expected;
    bool warns;
};

TEST(SavedProgress, LevelReadersClampDamagedValuesAndSaySo) {
    // 0 and 14 sit on the edges of the accepted range and pass silently, while 15 and -1, one step
    // outside, are pulled back and reported.
    const ClampCase cases[] = {
        {"CurentLevel", 0, 0, false},        {"CurentLevel", 14, 14, false},
        {"CurentLevel", 15, 14, true},       {"CurentLevel", -1, 0, true},
        {"CurentLevel", INT32_MIN, 0, true}, {"LevelSelected", 7, 7, false},
        {"LevelSelected", 40, 14, true},     {"LevelSelected", -2, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + std::to_string(c.stored));
        auto store = engine::PrefStore::open(":memory:");
        store->setInt(c.key, c.stored);
        engine::Log log;
        std::vector<std::string> warnings;
        log.addSink([&](engine::LogLevel level, std::string_view m) {
            if (level == engine::LogLevel::Warning) warnings.emplace_back(m);
        });
        SavedProgress p(*store, &log);
        // Just the reader under test is called, and once, because the count below expects exactly
        // one warning for a damaged value.
        const int read = std::string(c.key) == "CurentLevel" ? p.curentLevel() : p.levelSelected();
        EXPECT_EQ(read, c.expected);
        // This has to stop the test on failure, since warnings[0] is read next and would be out of
        // bounds on an empty list.
        ASSERT_EQ(warnings.size(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_NE(warnings[0].find(c.key), std::string::npos) << warnings[0];
            // The warning must carry the raw stored number, such as 40, and not the 14 it was
            // clamped to.
            EXPECT_NE(warnings[0].find(std::to_string(c.stored)), std::string::npos) << warnings[0];
        }
        EXPECT_EQ(store->getInt(c.key), c.stored)
            << "a reader must not repair the save behind the player's back";
    }
}

// Winning level 14 stores 15, so a cap at 14 would hide a value the rules themselves write. 17
// goes past even that and still reads back unchanged.
TEST(SavedProgress, UnlockedLevelIsNotCapped) {
    auto store = engine::PrefStore::open(":memory:");
    store->setInt("UnlockedLevel", 17);
    EXPECT_EQ(SavedProgress(*store).unlockedLevel(), 17);
}

}  // namespace
