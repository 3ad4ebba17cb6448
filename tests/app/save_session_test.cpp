// The save as two programs and a full disk meet it: a second session is
// refused, and a write whose commit failed never shows in the trace.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app_runner.h"
#include "engine/save/pref_store.h"

namespace {

namespace fs = std::filesystem;

using app_test::Outcome;
using app_test::readFile;

const fs::path kData = fs::path(FAMILYDAY_TEST_DATA_DIR) / "headless";

class SaveSession : public app_test::AppRunner {
protected:
    SaveSession() : AppRunner("familyday_save_session_") {}
    void TearDown() override {
        if (mounted_) ::umount2((dir_ / "disk").c_str(), MNT_DETACH);
        AppRunner::TearDown();
    }
    std::string runOn(const std::string& script, const std::string& prefs,
                      const std::string& more = "") {
        return "run --build test --content '" + kData.string() + "' --script " + script +
               " --prefs '" + prefs + "' " + more;
    }
    bool mounted_ = false;
};

TEST_F(SaveSession, ASecondSessionOnASaveInUseIsRefusedNamingTheOther) {
    std::ofstream(dir_ / "add.script") << "set-pref Coins 9\nframes 1\n";
    // This test process is the other familyday holding the save.
    auto other = engine::PrefStore::open((dir_ / "p.sqlite").string());
    other->setInt("Coins", 4);
    const std::string inUse =
        "the save is in use by another familyday (pid " + std::to_string(::getpid()) + ")";
    for (const std::string& args :
         {runOn("add.script", "p.sqlite"), runOn("add.script", "./p.sqlite", "--strict-prefs"),
          std::string("autoplay --build classic --prefs p.sqlite")}) {
        SCOPED_TRACE(args);
        const Outcome o = run(args);
        EXPECT_EQ(o.exit, 2) << o.out << o.err;
        EXPECT_NE(o.err.find(inUse), std::string::npos) << o.err;
    }
    EXPECT_EQ(other->getInt("Coins"), 4);
    other.reset();
    EXPECT_EQ(engine::PrefStore::open((dir_ / "p.sqlite").string())->getInt("Coins"), 4);
    // Free again once the other has gone.
    EXPECT_EQ(run(runOn("add.script", "p.sqlite")).exit, 0);
}

TEST_F(SaveSession, AFullDiskIsTracedAsAFailedSaveAndTheTraceShowsOnlyWhatIsSaved) {
    fs::create_directory(dir_ / "disk");
    if (::mount("tmpfs", (dir_ / "disk").c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                     << "); the full disk is not tried";
    mounted_ = true;
    // Every frame writes Coins and a key of its own, long enough that the
    // frames' keys together outgrow the disk however the store groups their
    // commits (one Coins write a frame would fit: grouped, a few commits
    // serve many frames), short enough that the most frames one commit may
    // take (the game runs ahead of a slow writer) fit.
    auto pageKey = [](int frame) { return "Page" + std::to_string(frame) + std::string(300, 'x'); };
    std::ofstream script(dir_ / "fill.script");
    for (int i = 1; i <= 600; ++i)
        script << "set-pref Coins " << i << "\nset-pref " << pageKey(i) << " 1\nframes 1\n";
    script.close();
    const Outcome o = run(runOn("fill.script", "disk/p.sqlite", "--trace t.jsonl --no-analytics"));
    EXPECT_EQ(o.exit, 2) << o.err;
    EXPECT_NE(o.err.find("No space left on device"), std::string::npos) << o.err;

    std::istringstream lines(readFile(dir_ / "t.jsonl"));
    std::string line, ended;
    nlohmann::json failed;
    int lastTraced = 0;
    while (std::getline(lines, line)) {
        if (line.find("\"event\":\"pref\"") != std::string::npos &&
            line.find("\"key\":\"Coins\"") != std::string::npos)
            lastTraced = std::stoi(line.substr(line.find("\"value\":") + 8));
        if (line.find("\"event\":\"save-failed\"") != std::string::npos)
            failed = nlohmann::json::parse(line);
        if (line.find("\"event\":\"run-ended\"") != std::string::npos) ended = line;
    }
    EXPECT_NE(failed.value("why", std::string()).find("No space left on device"), std::string::npos)
        << failed;
    EXPECT_NE(ended.find("\"status\":\"error\""), std::string::npos) << ended;
    ASSERT_GT(lastTraced, 0);
    // Room again, and the save holds exactly the writes the trace shows: the
    // frames committed before the failure are traced even when the game had
    // not yet seen them durable (it runs up to many frames ahead of the disk).
    auto store = engine::PrefStore::open((dir_ / "disk/p.sqlite").string());
    const int saved = store->getInt("Coins");
    EXPECT_EQ(saved, lastTraced);
    // The failure names the writes of the frames right after the last one
    // saved, each key once (Coins first, as each of those frames wrote it
    // first), and the save holds every frame's key up to there.
    ASSERT_TRUE(failed.contains("keys") && failed["keys"].size() >= 2) << failed;
    std::vector<std::string> expected{"Coins"};
    for (int frame = saved + 1; expected.size() < failed["keys"].size(); ++frame)
        expected.push_back(pageKey(frame));
    EXPECT_EQ(failed["keys"].get<std::vector<std::string>>(), expected);
    for (int frame = 1; frame <= saved + 1; ++frame)
        EXPECT_EQ(store->hasKey(pageKey(frame)), frame <= saved) << "frame " << frame;
}

TEST_F(SaveSession, OutputThatDoesNotFitOnTheDiskIsAnErrorNotACutSuccess) {
    fs::create_directory(dir_ / "disk");
    if (::mount("tmpfs", (dir_ / "disk").c_str(), "tmpfs", 0, "size=4k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                     << "); the full disk is not tried";
    mounted_ = true;
    // The listing of every type is far larger than the disk.
    const std::string cmd = "cd '" + dir_.string() + "' && '" + FAMILYDAY_APP_PATH +
                            "' list types --json >disk/types.json 2>err";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::string err = readFile(dir_ / "err");
    EXPECT_NE(err.find("standard output could not be written whole"), std::string::npos) << err;
}

TEST_F(SaveSession, AnalyticsThatCannotBeWrittenIsSaidOnceEvenWhenQuiet) {
    fs::create_directory(dir_ / "disk");
    if (::mount("tmpfs", (dir_ / "disk").c_str(), "tmpfs", 0, "size=4k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                     << "); the full disk is not tried";
    mounted_ = true;
    {
        std::ofstream fill(dir_ / "disk/fill", std::ios::binary);
        fill << std::string(64 * 1024, 'x');
    }
    // The save stays on the roomy folder; only the analytics file is on the full disk.
    fs::create_symlink(dir_ / "disk/analytics.jsonl", dir_ / "analytics.jsonl");
    // The day's journey reports the screens it passes, in several scenes.
    const Outcome o =
        run("run --build story --script '" +
            (fs::path(FAMILYDAY_CONTENT_DIR) / "scripts/story/journey_day.script").string() +
            "' --prefs p.sqlite -q");
    EXPECT_EQ(o.exit, 0) << o.err;
    const std::string said = "warning: Analytics: cannot write to";
    const size_t first = o.err.find(said);
    ASSERT_NE(first, std::string::npos) << o.err;
    EXPECT_EQ(o.err.find(said, first + 1), std::string::npos) << "said once, not once a level:\n"
                                                              << o.err;
}

}  // namespace
