/*
 * Binds command-line options to fields held in one shared Impl, then starts the chosen command
 * with the parsed values. The constructor has to run before the command line is parsed, because
 * parsing writes straight into those fields, and dispatch has to run after it. The run options,
 * autoplay options and content string belong to the caller and are filled in place. dispatch
 * answers with an exit status, or with nothing when the command needs no drawing and is left to
 * the caller.
 */
#include "app/window_commands.h"

#include <fmt/format.h>

#include <cmath>
#include <iostream>
#include <string>

#include "app/option_checks.h"
#include "engine/window/day_pictures.h"
#include "engine/window/play.h"
#include "engine/window/render_view.h"

namespace {

using app_options::contentFolder;
using app_options::finiteRange;
using app_options::given;
using app_options::pathGiven;

// CLI11 takes an empty string from a validator as success and any other text as the error to show.
CLI::Validator sizeCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // The parsed size is dropped here: the option keeps its text, and dispatch parses that
            // text again.
            glm::ivec2 s;
            return engine::window::parseSize(text, s)
                       ? std::string()
                       : "expected WIDTHxHEIGHT (1 to 8192 each), found '" + text + "'";
        },
        "WxH");
}

}  // namespace

// CLI11 keeps references to these fields, so they must not move between set-up and parsing. Being
// held through a shared_ptr keeps their addresses fixed even if the WindowCommands object is
// copied or moved, and copies share one set of values.
struct WindowCommands::Impl {
    Impl(engine::headless::RunOptions& r, engine::headless::AutoplayOptions& a, std::string& c)
        : run(r), autoplay(a), content(c) {}
    // These three refer to the caller's objects, which must outlive both the parse and dispatch.
    engine::headless::RunOptions& run;
    engine::headless::AutoplayOptions& autoplay;
    std::string& content;
    bool render = false;
    // Sizes stay as text so that the help can show the default as it would be typed, such as
    // 1280x720.
    std::string renderSize = "1280x720";
    std::string pictures;
    std::string picturesSize = "960x540";
    engine::window::PlayOptions play;
    std::string playSize = "1280x720";
    // Empty means the option was not given; dispatch then leaves the matching play field alone.
    std::string playScript, playTrace, playRecord, playFeed;
};

WindowCommands::WindowCommands(CLI::App& app, engine::headless::RunOptions& run,
                               engine::headless::AutoplayOptions& autoplay, std::string& content)
    : impl_(std::make_shared<Impl>(run, autoplay, content)) {
    Impl& m = *impl_;
    // get_subcommand throws when the name is unknown, so the caller must have added "run" and
    // "autoplay" before constructing this.
    CLI::App* runCmd = app.get_subcommand("run");
    runCmd->add_flag(
        "--render", m.render,
        "Draw every frame off screen (no display needed), so that screenshot lines write pictures");
    runCmd->add_option("--render-size", m.renderSize, "Size of the drawing, WIDTHxHEIGHT")
        ->check(sizeCheck())
        ->capture_default_str();
    CLI::App* autoplayCmd = app.get_subcommand("autoplay");
    autoplayCmd
        ->add_option(
            "--pictures", m.pictures,
            "Write two pictures of each level and a contact sheet DIR/day.png into this folder")
        ->check(pathGiven("a folder"));
    autoplayCmd->add_option("--pictures-size", m.picturesSize, "Size of each picture, WIDTHxHEIGHT")
        ->check(sizeCheck())
        ->capture_default_str();

    CLI::App* play = app.add_subcommand(
        "play", "Play a build in a window, from its first scene, on your own save");
    play->add_option("--build", m.play.build, "Build name: <content>/builds/NAME.json")
        ->required()
        ->check(given("a build name"));
    play->add_option("--prefs", m.play.prefsPath,
                     "Saved progress file (default: $XDG_DATA_HOME/familyday/BUILD/prefs.sqlite)")
        ->check(pathGiven("a save file path"));
    play->add_option("--size", m.playSize, "Window size, WIDTHxHEIGHT")
        ->check(sizeCheck())
        ->capture_default_str();
    play->add_flag("--fullscreen", m.play.fullscreen, "Fill the screen");
    play->add_option("--script", m.playScript,
                     "Play this script in the window and exit with its status")
        ->check(pathGiven("a script file"));
    play->add_option("--speed", m.play.speed, "With --script: times real time")
        ->check(finiteRange(0.05, 100.0))
        ->capture_default_str();
    play->add_option("--trace", m.playTrace,
                     "Write the game's events as JSON lines, as run --trace does")
        ->check(pathGiven("a trace file path"));
    play->add_option("--record", m.playRecord,
                     "Record the play from the first scene on as a script in this file (F9 stops "
                     "it; without --record, F9 starts a recording-N.script)")
        ->check(pathGiven("a script file path"));
    play->add_option("--feed", m.playFeed,
                     "Window events to play, one a line: FRAME key down|up KEY, FRAME text "
                     "DIGITS, FRAME click NAME, FRAME quit (for tests)")
        ->check(pathGiven("a file of window events"));
    // Writes to the caller's own string, whose value at this moment becomes the default in the
    // help, so it must be set beforehand.
    play->add_option("--content", content, "Content folder")
        ->check(contentFolder())
        ->capture_default_str();
    play->add_flag("--mute", m.play.mute, "Play without sound");
    play->add_flag("--no-analytics", m.play.noAnalytics,
                   "Write no analytics.jsonl beside the prefs file");
    play->add_flag("--first-frame", m.play.quitAfterFirstFrame,
                   "Close after the first drawn frame and print how long it took from the start");
    // Kept so that --verbose can name it below; giving both is a parse error.
    CLI::Option* q = play->add_flag("-q,--quiet", m.play.quiet, "Print only errors");
    play->add_flag("-v,--verbose", m.play.verbose, "Also say which content folder it reads")
        ->excludes(q);
}

// Stores a factory and creates no view yet. The lambda captures nothing, so it can be called long
// after this returns.
void WindowCommands::drawFailures(engine::headless::TestOptions& test) {
    test.makeView = [](std::string& whyNot) -> std::unique_ptr<engine::headless::RunView> {
        return engine::window::RenderView::create({960, 540}, false, whyNot);
    };
}

std::optional<int> WindowCommands::dispatch(CLI::App& app) {
    Impl& m = *impl_;
    if (app.got_subcommand("play")) {
        m.play.contentDir = m.content;
        // The result can be ignored because sizeCheck has accepted any size the user typed. A
        // built-in default skips that check, so a changed default must itself parse.
        engine::window::parseSize(m.playSize, m.play.size);
        if (!m.playScript.empty()) m.play.script = m.playScript;
        if (!m.playTrace.empty()) m.play.traceFile = m.playTrace;
        if (!m.playRecord.empty()) m.play.record = m.playRecord;
        if (!m.playFeed.empty()) m.play.feed = m.playFeed;
        return engine::window::runPlay(m.play, std::cout, std::cerr);
    }
    // Without --render, run falls through to the empty result at the end.
    if (app.got_subcommand("run") && m.render) {
        glm::ivec2 size;
        engine::window::parseSize(m.renderSize, size);
        std::string whyNot;
        std::unique_ptr<engine::window::RenderView> view =
            engine::window::RenderView::create(size, true, whyNot);
        // No view means no run at all: the reason goes to the error stream and the status is 2.
        if (!view) {
            std::cerr << "error: --render: cannot draw off screen here: " << whyNot << '\n';
            return 2;
        }
        m.run.contentDir = m.content;
        // The options get a bare pointer while the local unique_ptr keeps ownership, so the view
        // lasts through runHeadless and is destroyed on return.
        m.run.view = view.get();
        m.run.watchContent = true;
        return engine::headless::runHeadless(m.run, std::cout, std::cerr);
    }
    // A folder name is what switches pictures on; plain autoplay is left to the caller.
    if (app.got_subcommand("autoplay") && !m.pictures.empty()) {
        glm::ivec2 size;
        engine::window::parseSize(m.picturesSize, size);
        m.autoplay.contentDir = m.content;
        return engine::window::runAutoplayWithPictures(m.autoplay, m.pictures, size, std::cout,
                                                       std::cerr);
    }
    return std::nullopt;
}
