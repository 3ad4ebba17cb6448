// The analytics reporter's name filter, seen where it matters: in what the
// two analytics services receive and what the debug log shows.
#include "game/services/analytics_reporter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/analytics/analytics.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "game/game.h"

namespace {

using engine::LogLevel;

// Logs screens through the reporter and reads back what arrived. The world's AnalyticsLog keeps
// each event with the service it went to, sent() picks out the names for one service, and a log
// sink sorts lines into infos and warnings. The tests compare these three views of the same call,
// then check what happens without a web client and who holds the Instance() slot.
struct Reporter {
    Reporter() {
        engine::registerEngineTypes();
        game::registerGameTypes();
        // Added before the reporter is created, so warnings from its creation would be counted
        // too. The sink holds a pointer to this object, which therefore must stay where it is.
        world.log().addSink([this](LogLevel l, std::string_view m) {
            if (l == LogLevel::Info) infos.emplace_back(m);
            if (l == LogLevel::Warning) warnings.emplace_back(m);
        });
        reporter = world.createObject("Analytics")->addComponent<game::AnalyticsReporter>();
    }
    // Keeps the order of sending, and gives an empty list when the service got nothing.
    std::vector<std::string> sent(const std::string& sdk) {
        std::vector<std::string> out;
        for (const auto& r : world.service<engine::AnalyticsLog>().sent())
            if (r.sdk == sdk) out.push_back(r.name);
        return out;
    }
    engine::World world;
    game::AnalyticsReporter* reporter = nullptr;
    std::vector<std::string> infos, warnings;
};

TEST(AnalyticsReporterTest, SendsTheFilteredNameToBothServicesAndTheLog) {
    struct Case {
        std::string input, sent;
    };
    // Traced for "..9 x.1": the leading dots, digit and space are dropped, leaving "x.1", and the
    // inner dot becomes "_", giving "x_1". In "x - y" the dash is a run of its own between two
    // spaces, so three underscores result. The accented letter is two bytes in UTF-8, which
    // collapse into one underscore.
    const Case cases[] = {
        // what the game's screens pass
        {"Android More Games", "Android_More_Games"},
        {"Android Rate US", "Android_Rate_US"},
        {"LevelSelected", "LevelSelected"},
        {"Android Restart level 3", "Android_Restart_level_3"},
        // leading dots, digits and spaces go; inner ones stay
        {" 12.Level", "Level"},
        {"3rd level", "rd_level"},
        {"Level 3.5", "Level_3_5"},
        {"..9 x.1", "x_1"},
        // spaces one for one, other runs collapse to one
        {"a  b", "a__b"},
        {"Level 1!", "Level_1_"},
        {"x - y", "x___y"},
        {"a!?#b", "a_b"},
        {"Caf\xc3\xa9", "Caf_"},
        {"_already_fine_", "_already_fine_"},
        // nothing left is still sent
        {"123", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("input \"" + c.input + "\"");
        Reporter r;
        r.reporter->LogScreen(c.input);
        // A list holding one empty string is not an empty list, so the cases with nothing left do
        // check that an event was sent.
        EXPECT_EQ(r.sent("web"), std::vector<std::string>{c.sent});
        EXPECT_EQ(r.sent("events"), std::vector<std::string>{c.sent});
        // back() needs at least one element.
        ASSERT_FALSE(r.infos.empty());
        // Only the last info line is compared, so earlier ones do not matter.
        EXPECT_EQ(r.infos.back(), c.sent);
    }
}

TEST(AnalyticsReporterTest, WithoutAWebClientTheEventStillGoesAndAWarningSaysWhy) {
    Reporter r;
    // Takes away the web client only. The other service must not depend on it.
    r.world.service<engine::WebAnalytics>().setPresent(false);
    r.reporter->LogScreen("Pause");
    EXPECT_TRUE(r.sent("web").empty());
    EXPECT_EQ(r.sent("events"), std::vector<std::string>{"Pause"});
    // Exactly one warning, and an ASSERT because the next line indexes it.
    ASSERT_EQ(r.warnings.size(), 1u);
    // The warning names the lost event in quotes.
    EXPECT_NE(r.warnings[0].find("\"Pause\""), std::string::npos) << r.warnings[0];
    EXPECT_EQ(r.infos.back(), "Pause");
}

TEST(AnalyticsReporterTest, TheFirstLiveReporterHoldsTheSlot) {
    Reporter r;
    auto* second = r.world.createObject("Other")->addComponent<game::AnalyticsReporter>();
    EXPECT_EQ(game::AnalyticsReporter::Instance().get(), r.reporter);
    r.world.destroy(&r.reporter->object());
    // The destroyed reporter is gone after this frame.
    r.world.step(0.25f);
    // The second reporter is still alive but does not inherit the slot. The next one to be added
    // takes it.
    EXPECT_FALSE(game::AnalyticsReporter::Instance());
    auto* third = r.world.createObject("Third")->addComponent<game::AnalyticsReporter>();
    EXPECT_EQ(game::AnalyticsReporter::Instance().get(), third);
    EXPECT_NE(second, third);
}

}  // namespace
