#include "engine/headless/output_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/analytics/analytics.h"
#include "engine/core/world.h"
#include "engine/headless/account.h"

namespace {

namespace fs = std::filesystem;
using engine::headless::OutputGuard;

class Guard : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("familyday_guard_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "content/scenes");
        fs::create_directories(dir_ / "out");
        std::ofstream(dir_ / "level.script") << "frames 1\n";
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(Guard, ResolvesEveryLinkAlsoOnesThatLeadNowhereYet) {
    // a -> b/new (b a link to the content folder, new not there yet).
    fs::create_directory_symlink(dir_ / "content", dir_ / "b");
    fs::create_symlink("b/scenes/../new.png", dir_ / "a");
    fs::create_symlink("a", dir_ / "c");
    // A loop resolves to something rather than for ever.
    fs::create_symlink("loop2", dir_ / "loop1");
    fs::create_symlink("loop1", dir_ / "loop2");
    const fs::path real = fs::canonical(dir_);
    EXPECT_EQ(OutputGuard::resolved(dir_ / "c"), real / "content/new.png");
    EXPECT_EQ(OutputGuard::resolved(dir_ / "out/../out/./x"), real / "out/x");
    EXPECT_FALSE(OutputGuard::resolved(dir_ / "loop1").empty());
}

TEST_F(Guard, EachFileHasOneUseAndTheSaveAndScriptsHaveNone) {
    fs::create_hard_link(dir_ / "level.script", dir_ / "out/hard");
    fs::create_symlink(dir_ / "content/scenes/shot.png", dir_ / "out/dangling");
    fs::create_directory_symlink(dir_ / "gone", dir_ / "out/gone");
    OutputGuard g(dir_ / "content", {dir_ / "level.script"});
    ASSERT_FALSE(g.claimSave((dir_ / "out/p.sqlite").string()));
    ASSERT_FALSE(g.claim("--trace", dir_ / "out/t.jsonl"));
    struct Case {
        const char* use;
        fs::path file;
        const char* refusal;  // empty: allowed
        bool folder = false;  // a folder files are written into (claimFolder)
    };
    const Case cases[] = {
        {"--trace", dir_ / "out/t.jsonl", ""},  // its own file again
        {"screenshot", dir_ / "out/shot.png", ""},
        {"screenshot", dir_ / "out/shot.png", ""},  // the same shot twice
        {"--junit", dir_ / "out/shot.png", "is also the run's screenshot file"},
        {"screenshot", dir_ / "out/../out/t.jsonl", "is also the run's --trace file"},
        {"screenshot", dir_ / "out/p.sqlite", "is the save"},
        {"screenshot", dir_ / "out/p.sqlite-shm", "is a log file of the save"},
        {"screenshot", dir_ / "out/hard", "is a script of this run"},
        {"screenshot", dir_ / "out/dangling", "is in the content folder"},
        {"screenshot", dir_ / "content/x.png", "is in the content folder"},
        {"screenshot", dir_ / "out", "is a folder, not a regular file"},
        {"--pictures", dir_ / "out/pics", "", true},
        {"--pictures", dir_ / "level.script", "is a regular file, not a folder", true},
        {"--pictures", dir_ / "content/pics", "is in the content folder", true},
        // Made where nothing stands, but not at the end of a link to nothing.
        {"--pictures", dir_ / "out/gone", "is a link to", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        const std::optional<std::string> why =
            c.folder ? g.claimFolder(c.use, c.file) : g.claim(c.use, c.file);
        if (*c.refusal == '\0') {
            EXPECT_FALSE(why) << *why;
        } else {
            ASSERT_TRUE(why);
            EXPECT_NE(why->find(c.refusal), std::string::npos) << *why;
            EXPECT_NE(why->find(c.file.string()), std::string::npos) << *why;
        }
    }
    EXPECT_THROW(g.require("recording", dir_ / "out/p.sqlite"), engine::headless::OutputRefused);
    // The save may not go where an output is.
    EXPECT_TRUE(g.claimSave((dir_ / "out/t.jsonl").string()));
}

// Every writer of a run's files treats a link alike: the file at its end is
// written (made when missing) and the link stays, so the link a person set up
// (latest.png -> runs/today.png) still leads to the newest output. The guard
// judges that same file.
TEST_F(Guard, EveryWriterWritesTheFileALinkLeadsToAndKeepsTheLink) {
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    struct Writer {
        const char* name;
        // Writes a line holding "written" to `file`.
        std::function<void(const fs::path& file)> write;
    };
    const Writer writers[] = {
        {"the trace",
         [](const fs::path& file) {
             engine::headless::TraceFileSink sink;
             ASSERT_TRUE(sink.open(file));
             sink.write({.t = 0, .frame = 1, .event = "written"});
             sink.close();
             EXPECT_TRUE(sink.ok()) << sink.whyNot();
         }},
        {"analytics.jsonl",
         [](const fs::path& file) {
             engine::World world;
             world.service<engine::AnalyticsLog>().setOutputFile(file);
             world.service<engine::AnalyticsSdk>().logEvent("written");
             EXPECT_FALSE(world.service<engine::AnalyticsLog>().takeWriteFailure());
         }},
        // The JUnit file, screenshots, pictures and recordings.
        {"a whole file",
         [](const fs::path& file) {
             const std::optional<std::string> why =
                 engine::headless::writeWholeFile(file, "written\n");
             EXPECT_FALSE(why) << *why;
         }},
    };
    struct Case {
        const char* name;
        const char* link;    // out/<link> -> <target>, both relative to the test's folder
        const char* target;  // the file that must hold what was written
        bool targetBefore;   // the target stands before the write
    };
    const Case cases[] = {
        {.name = "a link to a file",
         .link = "latest",
         .target = "runs/today",
         .targetBefore = true},
        {.name = "a link to nothing yet",
         .link = "latest",
         .target = "runs/new",
         .targetBefore = false},
        {.name = "a link to a link", .link = "chain", .target = "runs/today", .targetBefore = true},
    };
    for (const Writer& w : writers)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.name) + ", " + c.name);
            fs::remove_all(dir_ / "runs");
            fs::create_directories(dir_ / "runs");
            for (const char* l : {"latest", "chain"}) fs::remove(dir_ / "out" / l);
            if (c.targetBefore) std::ofstream(dir_ / c.target) << "before\n";
            fs::create_symlink(dir_ / c.target, dir_ / "out/latest");
            fs::create_symlink("latest", dir_ / "out/chain");
            const fs::path link = dir_ / "out" / c.link;

            w.write(link);
            EXPECT_TRUE(fs::is_symlink(link)) << "the link was replaced by a file";
            EXPECT_NE(read(dir_ / c.target).find("written"), std::string::npos)
                << read(dir_ / c.target);
            // Nothing left beside the file written, nor where the link stands.
            for (const char* folder : {"runs", "out"}) {
                std::vector<std::string> names;
                for (const auto& f : fs::directory_iterator(dir_ / folder))
                    names.push_back(f.path().filename().string());
                EXPECT_EQ(names.size(), std::string(folder) == "runs" ? 1u : 2u)
                    << folder << ": " << ::testing::PrintToString(names);
            }
        }
}

}  // namespace
