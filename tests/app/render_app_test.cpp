// `familyday run --render` and `autoplay --pictures` as CI runs them: the
// drawing changes nothing in the game, and pictures land where asked.
#ifdef FAMILYDAY_WINDOW
#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app_runner.h"

namespace {

namespace fs = std::filesystem;

using app_test::Outcome;
using app_test::readFile;

class RenderApp : public app_test::AppRunner {
protected:
    RenderApp() : AppRunner("familyday_render_") {}
    void SetUp() override {
        AppRunner::SetUp();
        // A level played to its win with pictures on the way, one into a folder that is not there.
        std::ofstream(dir_ / "level.script")
            << readFile(fs::path(FAMILYDAY_CONTENT_DIR) / "playthroughs" / "classic" /
                        "level-07.script")
            << "screenshot \"end.png\"\n";
        std::ofstream(dir_ / "bad.script")
            << "load \"GamePlay\"\nframes 2\nscreenshot \"no/such/dir/x.png\"\n";
    }
    // Skips the test where nothing can be drawn off screen.
    bool renderable(const Outcome& o) {
        return o.err.find("cannot draw off screen") == std::string::npos;
    }
};

TEST_F(RenderApp, DrawingEveryFrameLeavesTheTraceByteForByteTheSame) {
    const Outcome drawn =
        run("run --build classic --script level.script --render --render-size 320x180 --trace "
            "drawn.jsonl");
    if (!renderable(drawn)) GTEST_SKIP() << drawn.err;
    ASSERT_EQ(drawn.exit, 0) << drawn.err;
    EXPECT_GT(fs::file_size(dir_ / "end.png"), 1000u);

    fs::remove(dir_ / "end.png");
    const Outcome plain = run("run --build classic --script level.script --trace plain.jsonl");
    ASSERT_EQ(plain.exit, 0) << plain.err;
    EXPECT_FALSE(fs::exists(dir_ / "end.png")) << "a run without --render wrote a picture";
    EXPECT_NE(plain.err.find("screenshot lines are skipped"), std::string::npos) << plain.err;
    const std::string a = readFile(dir_ / "drawn.jsonl"), b = readFile(dir_ / "plain.jsonl");
    EXPECT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == b) << "the traces differ";
}

TEST_F(RenderApp, ScreenshotsThatCannotBeWrittenStopTheRunAndSayWhy) {
    const Outcome o = run("run --build classic --script bad.script --render --render-size 64x36");
    if (!renderable(o)) GTEST_SKIP() << o.err;
    EXPECT_EQ(o.exit, 2);
    EXPECT_NE(o.err.find("bad.script:3"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("no/such/dir"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("does not exist"), std::string::npos) << o.err;

    // A picture over the run's own save or script would destroy it.
    struct Case {
        const char* shot;
        const char* refusal;
    };
    const Case cases[] = {{"p.sqlite", "'p.sqlite' is the save"},
                          {"p.sqlite-wal", "is a log file of the save"},
                          {"over.script", "is a script of this run"},
                          {"analytics.jsonl", "is also the run's analytics.jsonl file"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        std::ofstream(dir_ / "over.script")
            << "set-pref Cash 7\nload \"GamePlay\"\nframes 2\nscreenshot \"" << c.shot << "\"\n";
        const std::string script = readFile(dir_ / "over.script");
        const Outcome over =
            run("run --build classic --script over.script --prefs p.sqlite --render "
                "--render-size 64x36");
        EXPECT_EQ(over.exit, 2) << over.err;
        EXPECT_NE(over.err.find("over.script:4"), std::string::npos) << over.err;
        EXPECT_NE(over.err.find(c.refusal), std::string::npos) << over.err;
        EXPECT_EQ(readFile(dir_ / "over.script"), script);
    }
    std::ofstream(dir_ / "check.script") << "expect pref Cash 7\n";
    const Outcome check = run("run --build classic --script check.script --prefs p.sqlite");
    EXPECT_EQ(check.exit, 0) << check.err;
    EXPECT_EQ(check.err.find("damaged"), std::string::npos) << check.err;

    const Outcome size = run("run --build classic --script bad.script --render --render-size 0x10");
    EXPECT_EQ(size.exit, 2);
    EXPECT_NE(size.err.find("WIDTHxHEIGHT"), std::string::npos) << size.err;
}

TEST_F(RenderApp, AutoplayPicturesTwoOfEachLevelAndAContactSheet) {
    const Outcome o = run("autoplay --build classic -q --pictures pics --pictures-size 160x90");
    if (o.err.find("cannot draw pictures here") != std::string::npos) GTEST_SKIP() << o.err;
    ASSERT_EQ(o.exit, 0) << o.err;
    EXPECT_NE(o.out.find("pics/day.png"), std::string::npos) << o.out;
    EXPECT_GT(fs::file_size(dir_ / "pics" / "day.png"), 1000u);
    for (const char* level : {"level-01", "level-15"})
        for (const char* part : {"-half.png", "-end.png"})
            EXPECT_TRUE(fs::exists(dir_ / "pics" / (std::string(level) + part))) << level << part;
}

// The mean colour of the middle third of a picture.
struct Rgb {
    double r = 0, g = 0, b = 0;
};
Rgb middleColour(const fs::path& png) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(png.string().c_str(), &w, &h, &n, 3);
    Rgb sum;
    if (!px) return sum;
    int count = 0;
    for (int y = h / 3; y < 2 * h / 3; ++y)
        for (int x = w / 3; x < 2 * w / 3; ++x, ++count) {
            const unsigned char* p = px + 3 * (y * w + x);
            sum.r += p[0];
            sum.g += p[1];
            sum.b += p[2];
        }
    stbi_image_free(px);
    if (count) sum = {sum.r / count, sum.g / count, sum.b / count};
    return sum;
}

// The story playthroughs go on from the win panel to press Next: a level's
// second picture is still the win, not the loading screen that follows it.
TEST_F(RenderApp, AutoplayPicturesShowTheWinEvenWhenTheScriptGoesOnToTheNextLevel) {
    const Outcome o = run("autoplay --build story -q --pictures pics --pictures-size 160x90");
    if (o.err.find("cannot draw pictures here") != std::string::npos) GTEST_SKIP() << o.err;
    ASSERT_EQ(o.exit, 0) << o.err;
    for (const char* level : {"level-01", "level-08", "level-15"}) {
        SCOPED_TRACE(level);
        const Rgb c = middleColour(dir_ / "pics" / (std::string(level) + "-end.png"));
        // The win panel is green over the world; the loading screen is a dark grey.
        EXPECT_GT(c.g, c.r + 20);
        EXPECT_GT(c.g, c.b + 10);
        EXPECT_GT(c.g, 60);
    }
}

// SDL's off-screen video driver stands in for a display.
TEST_F(RenderApp, PlayOpensOnThePlayersOwnSaveAndWatchModeEndsWithTheScriptsStatus) {
    // SDL unloads Mesa's EGL driver at exit, and a small allocation the
    // driver never frees can then not be named in a leak suppression: leak
    // checks stay with the in-process drawing tests.
    const std::string env =
        "SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0 XDG_DATA_HOME='" +
        (dir_ / "data").string() + "'";
    const Outcome first = run("play --build classic --first-frame", env);
    if (first.err.find("cannot open a window") != std::string::npos) GTEST_SKIP() << first.err;
    ASSERT_EQ(first.exit, 0) << first.err;
    EXPECT_NE(first.out.find("first frame after"), std::string::npos) << first.out;
    EXPECT_TRUE(fs::is_regular_file(dir_ / "data" / "familyday" / "classic" / "prefs.sqlite"));

    std::ofstream(dir_ / "menu.script")
        << "load \"MainMenu\"\nframes 3\nexpect scene \"MainMenu\"\n";
    std::ofstream(dir_ / "wrong.script")
        << "load \"MainMenu\"\nframes 3\nexpect scene \"GamePlay\"\n";
    const Outcome passed =
        run("play --build classic --prefs :memory: --script menu.script --speed 20", env);
    EXPECT_EQ(passed.exit, 0) << passed.err;
    const Outcome failed =
        run("play --build classic --prefs :memory: --script wrong.script --speed 20", env);
    EXPECT_EQ(failed.exit, 1) << failed.err;
    EXPECT_NE(failed.err.find("wrong.script:3"), std::string::npos) << failed.err;
    EXPECT_EQ(run("play --build classic --size 12", env).exit, 2);
}

// A level of each flow won in the window from the keyboard alone: the
// scripts press keys through the build's controls, never a button by name.
TEST_F(RenderApp, PlayWinsStoryLevel1AndClassicLevel7FromTheKeyboard) {
    const std::string env = "SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0";
    struct Case {
        const char* build;
        const char* script;
    };
    for (const Case c : {Case{"story", "scripts/story/keyboard_level01.script"},
                         Case{"classic", "scripts/classic/keyboard_level07.script"}}) {
        SCOPED_TRACE(c.script);
        const fs::path script = fs::path(FAMILYDAY_CONTENT_DIR) / c.script;
        const std::string text = readFile(script);
        ASSERT_EQ(text.find("\npress "), std::string::npos) << "presses a button by name";
        const Outcome o = run(std::string("play --build ") + c.build +
                                  " --prefs :memory: --speed 50 --script '" + script.string() + "'",
                              env);
        if (o.err.find("cannot open a window") != std::string::npos) GTEST_SKIP() << o.err;
        EXPECT_EQ(o.exit, 0) << o.err;
        EXPECT_NE(o.out.find(": passed"), std::string::npos) << o.out;
    }
}

// SDL's disk audio driver writes what a player would hear into a file: the
// menu music plays, and --mute opens no sound device at all.
TEST_F(RenderApp, PlayIsHeardAndMuteIsSilent) {
    std::ofstream(dir_ / "menu.script") << "load \"MainMenu\"\nframes 60\n";
    struct Case {
        const char* flags;
        bool heard;
    };
    for (const Case c : {Case{"", true}, Case{"--mute", false}}) {
        SCOPED_TRACE(c.flags);
        const fs::path sound = dir_ / "sound.raw";
        fs::remove(sound);
        const Outcome o = run(std::string("play --build classic --prefs :memory: --script "
                                          "menu.script ") +
                                  c.flags,
                              "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" +
                                  sound.string() + "' ASAN_OPTIONS=detect_leaks=0");
        if (o.err.find("cannot open a window") != std::string::npos) GTEST_SKIP() << o.err;
        ASSERT_EQ(o.exit, 0) << o.err;
        const std::string samples = readFile(sound);
        float loudest = 0;
        for (std::size_t i = 0; i + sizeof(float) <= samples.size(); i += sizeof(float)) {
            float v = 0;
            std::memcpy(&v, samples.data() + i, sizeof v);
            loudest = std::max(loudest, std::abs(v));
        }
        EXPECT_EQ(loudest > 0.01f, c.heard) << samples.size() << " bytes, loudest " << loudest;
    }
}

// With no display SDL would fall back to drawing nowhere: a person would
// see nothing while the game ran, so it is refused as no window.
TEST_F(RenderApp, PlayWithNoDisplayExitsTwoAndSaysSo) {
    const Outcome o = run("play --build story --prefs :memory: --first-frame",
                          "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "
                          "ASAN_OPTIONS=detect_leaks=0");
    EXPECT_EQ(o.exit, 2) << o.out << o.err;
    EXPECT_NE(o.err.find("error: cannot open a window: there is no display"), std::string::npos)
        << o.err;
    EXPECT_EQ(o.out, "");
}

}  // namespace
#endif
