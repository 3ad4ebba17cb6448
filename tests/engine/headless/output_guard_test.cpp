#include "engine/headless/output_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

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
    OutputGuard g(dir_ / "content", {dir_ / "level.script"});
    ASSERT_FALSE(g.claimSave((dir_ / "out/p.sqlite").string()));
    ASSERT_FALSE(g.claim("--trace", dir_ / "out/t.jsonl"));
    struct Case {
        const char* use;
        fs::path file;
        const char* refusal;  // empty: allowed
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        const std::optional<std::string> why = g.claim(c.use, c.file);
        if (*c.refusal == '\0') {
            EXPECT_FALSE(why) << *why;
        } else {
            ASSERT_TRUE(why);
            EXPECT_NE(why->find(c.refusal), std::string::npos) << *why;
            EXPECT_NE(why->find(c.file.string()), std::string::npos) << *why;
        }
    }
    EXPECT_THROW(g.require("recording", dir_ / "out/p.sqlite"), engine::headless::OutputRefused);
    // The save may not go where an output is, nor the pictures into a file.
    EXPECT_TRUE(g.claimSave((dir_ / "out/t.jsonl").string()));
    EXPECT_NE(g.claimFolder("--pictures", dir_ / "level.script")
                  .value_or("")
                  .find("is a regular file, not a folder"),
              std::string::npos);
    EXPECT_TRUE(g.claimFolder("--pictures", dir_ / "content/pics"));
    EXPECT_FALSE(g.claimFolder("--pictures", dir_ / "out/pics"));
}

}  // namespace
