// A tester's play in the window, recorded, is a script whose replay is the
// same game: the window (SDL's off-screen driver) is driven by fed events
// through the real event handling, and `run` of the recording traces the
// same bytes as `play --trace` did while it recorded.
#include <fstream>

#include "tests/app/app_runner.h"

namespace {

namespace fs = std::filesystem;
using app_test::Outcome;
using app_test::readFile;

class RecordApp : public app_test::AppRunner {
protected:
    RecordApp() : AppRunner("familyday_record_") {}
};

struct Session {
    const char* build;
    const char* save;                // the save the tester starts from, as set-up lines
    const char* feed;                // what the tester does in the window
    std::vector<const char*> lines;  // in the recording
};

TEST_F(RecordApp, ARecordedPlayInTheWindowReplaysToTheSameTrace) {
    const Session sessions[] = {
        // Classic level 7, the supermarket drive: through the menu and the
        // level selection, then the keys for the stick, a door number, the
        // "Fire2" key, and pause and resume by mouse.
        {"classic",
         "set-pref UnlockedLevel 6\nset-pref CurentLevel 6\n",
         "400 click PlayBtn\n700 click Level6\n710 click PlayBtn\n900 key down W\n960 key down "
         "D\n1000 key up W\n1010 text 12\n1020 key down F\n1040 key up F\n1050 key up D\n1100 "
         "click PauseBtn\n1130 click ResumeBtn\n1200 key down Left\n1240 key up Left\n1300 quit\n",
         {"set-pref CurentLevel 6\n", "load \"Splash\"\n", "press /Canvas/Levels/Buttons/Level6\n",
          "stick 0.70710677 0.70710677 0.66\n", "type \"12\"\n", "hold Fire2\n", "release Fire2\n",
          "press /Canvas/HUD/PauseBtn\n", "stick -1 0 0.66\n", "# expect scene \"GamePlay\"\n"}},
        // Story level 4, the school run: its level chosen in the selection,
        // walked after the opening.
        {"story",
         "set-pref Level 3\n",
         "450 click PlayBtn\n600 click Level3\n620 click NextBtn\n1300 key down W\n1330 key down "
         "A\n1360 text 7\n1390 key up A\n1420 key up W\n1450 key down Down\n1480 key up Down\n1500 "
         "quit\n",
         {"set-pref Level 3\n", "press /Canvas/Levels/Grid/Level3\n",
          "press /Canvas/Levels/NextBtn\n", "stick 0 1 0.5\n", "type \"7\"\n", "stick 0 -1 0.5\n",
          "# expect pref LevelSelected 3\n", "# expect active /Levels/Level4/UI/Mission\n"}},
    };
    // SDL unloads Mesa's EGL driver at exit, leaving an allocation no leak
    // suppression can name: leak checks stay with the in-process tests.
    const std::string env = "SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0";
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.build);
        const std::string b = s.build;
        std::ofstream(dir_ / (b + "-save.script")) << s.save << "load \"MainMenu\"\nframes 1\n";
        std::ofstream(dir_ / (b + ".feed")) << s.feed;
        ASSERT_EQ(
            run("run --build " + b + " -q --script " + b + "-save.script --prefs " + b + ".sqlite")
                .exit,
            0);
        const Outcome played =
            run("play --build " + b + " --prefs " + b + ".sqlite --feed " + b +
                    ".feed --speed 50 --record " + b + ".script --trace " + b + "-play.jsonl",
                env);
        if (played.err.find("cannot open a window") != std::string::npos)
            GTEST_SKIP() << played.err;
        ASSERT_EQ(played.exit, 0) << played.err;
        EXPECT_NE(played.out.find("recording written to " + b + ".script"), std::string::npos)
            << played.out;
        const std::string recording = readFile(dir_ / (b + ".script"));
        for (const char* line : s.lines)
            EXPECT_NE(recording.find(std::string("\n") + line), std::string::npos)
                << line << "in:\n"
                << recording;

        const Outcome replayed =
            run("run --build " + b + " -q --script " + b + ".script --trace " + b + "-run.jsonl");
        ASSERT_EQ(replayed.exit, 0) << replayed.err;
        const std::string playTrace = readFile(dir_ / (b + "-play.jsonl"));
        EXPECT_NE(playTrace.find("\"event\":\"scene\",\"name\":\"GamePlay\""), std::string::npos);
        EXPECT_TRUE(playTrace == readFile(dir_ / (b + "-run.jsonl")))
            << "the replay's trace differs from the window's";
    }
}

// A recording goes where the tester asked: a folder that is not there is
// said before the game starts, not after a whole session's play.
TEST_F(RecordApp, ARecordingIntoAMissingFolderIsRefusedBeforeTheGameStarts) {
    const Outcome played = run("play --build classic --prefs p.sqlite --record no/rec.script");
    EXPECT_EQ(played.exit, 2);
    EXPECT_NE(played.err.find(
                  "error: --record 'no/rec.script': the folder 'no' is not there; make it first"),
              std::string::npos)
        << played.err;
    EXPECT_FALSE(fs::exists(dir_ / "p.sqlite")) << "the session was opened";
}

}  // namespace
