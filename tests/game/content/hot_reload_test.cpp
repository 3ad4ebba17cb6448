// A designer's save shows at once: a content file changed on disk while a
// level runs is picked up, the level starts again with the new content and
// the save kept; a broken file leaves the last good content running and says
// where it is broken, and fixing it resumes.
#include <unistd.h>

#include <fstream>
#include <thread>

#include "engine/content/build.h"
#include "engine/core/world.h"
#include "engine/headless/content_reload.h"
#include "engine/save/pref_store.h"
#include "tests/game/content/content_scripts.h"

namespace {

namespace fs = std::filesystem;
using namespace engine::headless;

std::string readText(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::trunc) << text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Story level 4 running on a copy of the shipped content.
class HotReload : public ::testing::Test {
protected:
    static void SetUpTestSuite() { contentscripts::registerTypes(); }
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("familyday_reload_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::copy(contentscripts::kContent, dir_, fs::copy_options::recursive);
        level_ = dir_ / "prefabs" / "story" / "level_04.json";
        world_.setPrefs(engine::PrefStore::open(":memory:"));
        runner_ = std::make_unique<ScriptRunner>(world_, 60);
        world_.setBuild(std::make_shared<engine::Build>(engine::loadBuild(dir_, "story")));
        reload_ = std::make_unique<ContentReload>(world_, dir_, "story");
        const RunResult r = runner_->run(
            parseScript("set-pref LevelSelected 3\nload \"GamePlay\"\nframes 30\n", "start"));
        ASSERT_EQ(r.status, RunStatus::Passed) << r.message;
    }
    void TearDown() override {
        reload_.reset();
        runner_.reset();
        fs::remove_all(dir_);
    }

    // What the watch picks up, polled as a window polls it every frame.
    std::optional<ContentReload::Outcome> nextReload() {
        for (int i = 0; i < 500; ++i) {
            if (auto o = reload_->poll()) return o;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    // A check on the running world, as a script's line.
    RunResult check(const std::string& line) {
        Script s = parseScript(line, "check");
        return runner_->runOne(s, s.commands.front());
    }

    void expectCountdown(int seconds) {
        const RunResult r = check("expect field /Levels/Level4/Win TimeRequiredScript.time " +
                                  std::to_string(seconds));
        EXPECT_EQ(r.status, RunStatus::Passed) << r.message;
    }

    fs::path dir_, level_;
    engine::World world_;
    std::unique_ptr<ScriptRunner> runner_;
    std::unique_ptr<ContentReload> reload_;
};

TEST_F(HotReload, ANewCountdownRestartsTheLevelWithItAndTheSaveStays) {
    ASSERT_TRUE(reload_->watching()) << reload_->whyNotWatching();
    expectCountdown(100);
    const int64_t before = world_.time().frameCount;
    writeText(level_, replaced(readText(level_), "{\"time\": 100}", "{\"time\": 42}"));
    const auto outcome = nextReload();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->error, "");
    ASSERT_EQ(outcome->files.size(), 1u);
    EXPECT_EQ(outcome->files.front().filename(), "level_04.json");
    expectCountdown(42);
    EXPECT_EQ(check("expect pref LevelSelected 3").status, RunStatus::Passed);
    // Started again: the opening plays from its start, the player not yet in control.
    EXPECT_EQ(check("expect inactive /Player").status, RunStatus::Passed);
    EXPECT_EQ(world_.time().frameCount, before);
    EXPECT_EQ(check("until active /Player within 10.5").status, RunStatus::Passed);
}

TEST_F(HotReload, BrokenContentKeepsTheLastGoodRunningUntilItIsFixed) {
    ASSERT_TRUE(reload_->watching()) << reload_->whyNotWatching();
    const std::string good = readText(level_);
    struct Case {
        const char* name;
        std::string text;
        const char* error;  // a part of the error
    };
    const Case cases[] = {
        {"a JSON syntax error", replaced(good, "{\"time\": 100}", "{\"time\": 100,}"),
         "level_04.json:16:"},
        {"an unknown component type", replaced(good, "\"type\": \"Canvas\"", "\"type\": \"Canvs\""),
         "Canvs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(level_, c.text);
        const auto broken = nextReload();
        ASSERT_TRUE(broken);
        EXPECT_NE(broken->error.find(c.error), std::string::npos) << broken->error;
        EXPECT_EQ(reload_->error(), broken->error);
        // The run saw the scene's errors (a window shows them); they stop nothing here.
        try {
            runner_->context().checkContent();
        } catch (const ContentFailure&) {
        }
        // The level that ran keeps running.
        expectCountdown(100);
        EXPECT_EQ(check("frames 10").status, RunStatus::Passed);
        EXPECT_EQ(check("expect active /Levels/Level4/UI/Mission").status, RunStatus::Passed);
    }
}

TEST_F(HotReload, FixingABrokenFileResumesWithTheFix) {
    const std::string good = readText(level_);
    writeText(level_, replaced(good, "{\"time\": 100}", "{\"time\": "));
    ASSERT_TRUE(nextReload());
    EXPECT_NE(reload_->error(), "");
    writeText(level_, replaced(good, "{\"time\": 100}", "{\"time\": 77}"));
    const auto fixed = nextReload();
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->error, "");
    EXPECT_EQ(reload_->error(), "");
    expectCountdown(77);
}

TEST_F(HotReload, AScriptedRunGoesOnBetweenItsFramesWithTheNewContent) {
    // As play --script and run --render watch: the script's frames go on
    // through a reload, a failed one included, whose errors are not the run's.
    std::vector<ContentReload::Outcome> said;
    reloadBetweenFrames(runner_->context(), *reload_,
                        [&said](const ContentReload::Outcome& o) { said.push_back(o); });
    const auto framesUntilSaid = [&](std::size_t n) {
        for (int i = 0; i < 500 && said.size() < n; ++i) {
            const RunResult r = check("frames 1");
            ASSERT_EQ(r.status, RunStatus::Passed) << r.message;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(said.size(), n);
    };
    const std::string good = readText(level_);
    writeText(level_, replaced(good, "\"type\": \"Canvas\"", "\"type\": \"Canvs\""));
    framesUntilSaid(1);
    EXPECT_NE(said[0].error.find("Canvs"), std::string::npos) << said[0].error;
    EXPECT_EQ(check("frames 5").status, RunStatus::Passed);
    expectCountdown(100);
    // The countdown is the designer's number: below zero is refused where it is written.
    writeText(level_, replaced(good, "{\"time\": 100}", "{\"time\": -100}"));
    framesUntilSaid(2);
    EXPECT_NE(said[1].error.find("level_04.json:16:"), std::string::npos) << said[1].error;
    EXPECT_NE(said[1].error.find("must be 0 or more, found -100"), std::string::npos)
        << said[1].error;
    writeText(level_, replaced(good, "{\"time\": 100}", "{\"time\": 42}"));
    framesUntilSaid(3);
    EXPECT_EQ(said[2].error, "");
    expectCountdown(42);
    EXPECT_EQ(reloadNote(said[2]).rfind("content: 1 changed file reloaded in ", 0), 0u)
        << reloadNote(said[2]);
}

TEST_F(HotReload, WhatMustEndBeforeAReloadSeesTheOldContentStillRunning) {
    // A recording ends here: it must close on the content it was made with.
    std::vector<std::string> changed;
    reload_->setBeforeReload([&](const std::vector<fs::path>& files) {
        for (const fs::path& f : files) changed.push_back(f.filename().string());
        expectCountdown(100);
    });
    writeText(level_, replaced(readText(level_), "{\"time\": 100}", "{\"time\": 42}"));
    ASSERT_TRUE(nextReload());
    EXPECT_EQ(changed, std::vector<std::string>{"level_04.json"});
    expectCountdown(42);
}

TEST_F(HotReload, FilesThatAreNotContentChangeNothing) {
    writeText(dir_ / "scripts" / "story" / "new.script", "wait 1\n");
    writeText(dir_ / "notes.txt", "a designer's note\n");
    for (int i = 0; i < 30; ++i) {
        EXPECT_FALSE(reload_->poll());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace
