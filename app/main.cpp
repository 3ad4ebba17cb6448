// familyday: the game's command-line front end. Each subcommand is a thin
// layer over engine code: `run` plays a build headless from a script
// (engine/headless). Exit status 2 means the arguments were wrong.
#include <iostream>

#include <CLI/CLI.hpp>

#include "engine/engine.h"
#include "engine/headless/autoplay.h"
#include "engine/headless/runner.h"
#include "game/game.h"
#include "game/mission/saved_progress.h"

namespace {

void addRunCommand(CLI::App& app, engine::headless::RunOptions& opts, std::string& content) {
    CLI::App* run = app.add_subcommand("run", "Play a build headless from a script and check its expectations");
    run->add_option("--build", opts.build, "Build name: <content>/builds/NAME.json")->required();
    run->add_option("--script", opts.script, "Script file")->required();
    run->add_option("--prefs", opts.prefsPath, "Saved progress file (default: a store in memory)")
        ->capture_default_str();
    run->add_option("--fps", opts.fps, "Frames per second of real time")->check(CLI::Range(1, 1000))->capture_default_str();
    run->add_option("--seed", opts.seed, "Seed of the run's random numbers")->capture_default_str();
    run->add_option("--trace", opts.traceFile, "Write every trace event to this file as JSON lines");
    run->add_flag("--quiet", opts.quiet, "Print only failures and errors");
    run->add_flag("--no-analytics", opts.noAnalytics, "Write no analytics.jsonl beside the prefs file");
    run->add_flag("--strict-prefs", opts.strictPrefs,
                  "Fail (status 2) instead of moving a damaged prefs file aside; the file is left as it is");
    run->add_option("--content", content, "Content folder")->capture_default_str();
}

void addAutoplayCommand(CLI::App& app, engine::headless::AutoplayOptions& opts, std::string& content) {
    CLI::App* autoplay = app.add_subcommand(
        "autoplay", "Play the whole day from a fresh save through the build's playthrough scripts, in order");
    autoplay->add_option("--build", opts.build, "Build name: <content>/builds/NAME.json")->required();
    autoplay->add_option("--prefs", opts.prefsPath, "Saved progress file, which must be new (default: in memory)")
        ->capture_default_str();
    autoplay->add_option("--fps", opts.fps, "Frames per second of real time")->check(CLI::Range(1, 1000))->capture_default_str();
    autoplay->add_option("--seed", opts.seed, "Seed of the first level's random numbers")->capture_default_str();
    autoplay->add_flag("--verbose", opts.verbose, "Also print every level's readable account");
    autoplay->add_option("--trace", opts.traceFile, "Write every level's trace events to this file as JSON lines");
    autoplay->add_flag("--strict-prefs", opts.strictPrefs,
                       "Fail (status 2) instead of moving a damaged prefs file aside; the file is left as it is");
    autoplay->add_option("--content", content, "Content folder")->capture_default_str();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"familyday: run the game headless from scripted input", "familyday"};
    app.require_subcommand(1);
    engine::headless::RunOptions runOptions;
    std::string content = FAMILYDAY_CONTENT_DIR;
    addRunCommand(app, runOptions, content);
    engine::headless::AutoplayOptions autoplayOptions;
    addAutoplayCommand(app, autoplayOptions, content);

    // CLI11 reports an unknown first word only as "a subcommand is required".
    bool known = true;
    if (argc > 1 && argv[1][0] != '-') {
        try {
            app.get_subcommand(argv[1]);
        } catch (const CLI::OptionNotFound&) {
            known = false;
        }
    }
    if (!known) {
        std::cerr << "familyday: unknown command '" << argv[1] << "'; expected one of: run, autoplay\n"
                  << "Run with --help for more information.\n";
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e, std::cout, std::cerr);
        return 2;
    }

    engine::registerEngineTypes();
    game::registerGameTypes();

    // Caught here, not left to terminate the process, so that everything on
    // the way out runs: the save's writer commits what it holds.
    try {
        if (app.got_subcommand("run")) {
            runOptions.contentDir = content;
            return engine::headless::runHeadless(runOptions, std::cout, std::cerr);
        }
        if (app.got_subcommand("autoplay")) {
            autoplayOptions.contentDir = content;
            // The saved values that tell how the day went.
            autoplayOptions.columns = {{"cash", std::string(game::keys::Cash)},
                                       {"unlocked", std::string(game::keys::UnlockedLevel)}};
            return engine::headless::runAutoplay(autoplayOptions, std::cout, std::cerr);
        }
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << '\n';
    }
    return 2;
}
