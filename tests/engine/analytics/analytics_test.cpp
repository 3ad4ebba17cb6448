/*
 * Checks the path of an analytics report from the event client, the web client or a sender
 * component into the shared AnalyticsLog, the trace and, when one is set, a file with one JSON
 * object per line. The fixture gives each test a world and a temporary folder, and its sinks
 * collect analytics trace events and error messages for comparison. Tests that go through a table
 * of files or settings build a separate world for each case but gather errors in the same fixture
 * list, which they clear first.
 */
#include "engine/analytics/analytics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/content/build.h"
#include "engine/core/world.h"
#include "engine/engine.h"

namespace {

namespace fs = std::filesystem;
using engine::AnalyticsLog;
using engine::AnalyticsSdk;
using engine::WebAnalytics;

// Returns the lines without their line ends. A file that can't be opened gives an empty list, so
// callers that index the result check its size first.
std::vector<std::string> lines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

class Analytics : public ::testing::Test {
protected:
    void SetUp() override {
        engine::registerEngineTypes();
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders. Anything left under the same name by an interrupted run is removed
        // before the folder is made.
        dir_ = fs::temp_directory_path() /
               ("familyday_analytics_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Keeps the fields as compact JSON text, so the tests compare whole strings and the key
        // order, "sdk" before "name", is part of what they check.
        world.trace().addSink([this](const engine::TraceEvent& e) {
            if (e.event == "analytics") traced.push_back(e.fields.dump());
        });
        world.log().addSink([this](engine::LogLevel level, std::string_view m) {
            if (level == engine::LogLevel::Error) errors.emplace_back(m);
        });
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    engine::World world;
    std::vector<std::string> traced, errors;
};

TEST_F(Analytics, BothClientsTraceRecordAndAppendOneLineEach) {
    const fs::path file = dir_ / "analytics.jsonl";
    {
        // The inner block closes the stream, so this line is on disk before the log writes.
        // Finding it first in the result shows that the log appends instead of truncating.
        std::ofstream earlier(file);
        earlier << "{\"from\":\"an earlier run\"}\n";
    }
    world.service<AnalyticsLog>().setOutputFile(file);
    // Each step advances the frame by one and the clock by 0.25 s. "Pause" is therefore stamped
    // frame 1 at 0.25, and the two reports after the second step share frame 2 at 0.5.
    world.step(0.25f);
    world.service<AnalyticsSdk>().logEvent("Pause");
    world.step(0.25f);
    EXPECT_TRUE(world.service<WebAnalytics>().screenView("Android_Rate_US"));
    world.service<AnalyticsSdk>().logEvent("");  // an empty name is still an event

    const std::vector<std::string> wantTrace = {R"({"sdk":"events","name":"Pause"})",
                                                R"({"sdk":"web","name":"Android_Rate_US"})",
                                                R"({"sdk":"events","name":""})"};
    EXPECT_EQ(traced, wantTrace);
    const std::vector<std::string> wantFile = {
        R"({"from":"an earlier run"})",
        R"({"frame":1,"realTime":0.25,"sdk":"events","name":"Pause"})",
        R"({"frame":2,"realTime":0.5,"sdk":"web","name":"Android_Rate_US"})",
        R"({"frame":2,"realTime":0.5,"sdk":"events","name":""})",
    };
    EXPECT_EQ(lines(file), wantFile);
    const auto& log = world.service<AnalyticsLog>();
    EXPECT_TRUE(log.wasSent("Pause"));
    EXPECT_TRUE(log.wasSent("Android_Rate_US"));
    EXPECT_FALSE(log.wasSent("Next"));
    EXPECT_TRUE(errors.empty());
}

// A is sent before a file is set, B while it is set and C after it is taken away. The file holds B
// alone, so setting one does not write out earlier reports, while the log keeps all three.
TEST_F(Analytics, NoFileUnlessOneIsSet) {
    world.service<AnalyticsSdk>().logEvent("A");
    world.service<AnalyticsLog>().setOutputFile(dir_ / "a.jsonl");
    world.service<AnalyticsSdk>().logEvent("B");
    // An empty path turns file output off again.
    world.service<AnalyticsLog>().setOutputFile({});
    world.service<AnalyticsSdk>().logEvent("C");
    ASSERT_EQ(lines(dir_ / "a.jsonl").size(), 1u);
    EXPECT_NE(lines(dir_ / "a.jsonl")[0].find("\"B\""), std::string::npos);
    EXPECT_EQ(world.service<AnalyticsLog>().sent().size(), 3u);
    // Counts the entries in the folder: a.jsonl must be the only one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Each case sends two reports and expects one error that names the path. Both reports must still
// be in the log, because a failed file affects neither the clients nor what `analytics` checks can
// find.
TEST_F(Analytics, AFileThatCannotBeWrittenIsReportedOnceAndTheRunGoesOn) {
    struct Case {
        const char* name;
        fs::path file;
    };
    const Case cases[] = {
        {"missing folder", dir_ / "no" / "such" / "analytics.jsonl"},
        {"a folder", dir_},
        {"a named pipe nobody reads", dir_ / "pipe"},
        {"a path through a file", dir_ / "plain.txt" / "analytics.jsonl"},
    };
    // Opening a pipe for writing normally blocks until someone opens it for reading. Nobody does
    // here, so a log that waited would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0644), 0);
    std::ofstream(dir_ / "plain.txt") << "not a folder";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        // A fresh world per case has not reported a failure yet, so the "once" is counted anew for
        // each path.
        engine::World w;
        w.log().addSink([this](engine::LogLevel level, std::string_view m) {
            if (level == engine::LogLevel::Error) errors.emplace_back(m);
        });
        w.service<AnalyticsLog>().setOutputFile(c.file);
        w.service<AnalyticsSdk>().logEvent("One");
        w.service<WebAnalytics>().screenView("Two");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.file.string()), std::string::npos) << errors[0];
        EXPECT_EQ(w.service<AnalyticsLog>().sent().size(), 2u) << "the reports are still kept";
    }
}

// The web client is there unless the setting is exactly false. A value of the wrong type or a
// misspelt key is reported as an error and the client stays.
TEST_F(Analytics, TheBuildMayLeaveTheWebClientOut) {
    struct Case {
        const char* settings;
        bool present;
        const char* error;
    };
    const Case cases[] = {
        {R"({})", true, ""},
        {R"({"analytics": {"web": false}})", false, ""},
        {R"({"analytics": {"web": "no"}})", true,
         "settings key analytics.web: expected true or false, found the string \"no\""},
        {R"({"analytics": {"webb": true}})", true,
         "settings key analytics.webb: unknown key (known keys: web)"},
        {R"({"analytics": []})", true, "settings key analytics: expected an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        errors.clear();
        engine::World w;
        w.log().addSink([this](engine::LogLevel level, std::string_view m) {
            if (level == engine::LogLevel::Error) errors.emplace_back(m);
        });
        auto build = std::make_shared<engine::Build>();
        // No such file is made here. The name is set because error messages must quote it along
        // with the settings key.
        build->file = "builds/b.json";
        build->settings = nlohmann::json::parse(c.settings);
        w.setBuild(build);
        auto& web = w.service<WebAnalytics>();
        EXPECT_EQ(web.present(), c.present);
        // screenView returns whether the view was sent. With the client left out it returns false,
        // and the name does not reach the log either.
        EXPECT_EQ(web.screenView("Menu"), c.present);
        EXPECT_EQ(w.service<AnalyticsLog>().wasSent("Menu"), c.present);
        if (*c.error) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find("builds/b.json"), std::string::npos) << errors[0];
        } else {
            EXPECT_TRUE(errors.empty());
        }
    }
}

// The eager sender reports through both clients during the first step, the event before the screen
// view. The quiet one, whose flags keep their defaults, stays silent until Send() and then sends
// an event alone, which makes three traces in total.
TEST_F(Analytics, SendersReportOnStartAndWhenCalled) {
    auto* quiet = world.createObject("Quiet")->addComponent<engine::AnalyticsSender>();
    quiet->eventName = "Later";
    auto* eager = world.createObject("Eager")->addComponent<engine::AnalyticsSender>();
    eager->eventName = "Now";
    eager->onStart = true;
    eager->screenView = true;
    world.step(0.25f);
    const std::vector<std::string> wantStart = {R"({"sdk":"events","name":"Now"})",
                                                R"({"sdk":"web","name":"Now"})"};
    EXPECT_EQ(traced, wantStart);
    quiet->Send();
    EXPECT_EQ(traced.back(), R"({"sdk":"events","name":"Later"})");
    EXPECT_EQ(traced.size(), 3u);
}

}  // namespace
