#pragma once
// The commands that draw: `play` (a window), `run --render` and `autoplay
// --pictures`. Built only with the drawing library.
#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "engine/headless/autoplay.h"
#include "engine/headless/runner.h"
#include "engine/headless/test_runner.h"

class WindowCommands {
public:
    // Adds `play` and the drawing options of `run` and `autoplay`.
    WindowCommands(CLI::App& app, engine::headless::RunOptions& run,
                   engine::headless::AutoplayOptions& autoplay, std::string& content);
    // `test --pictures-on-failure` draws off screen.
    static void drawFailures(engine::headless::TestOptions& test);
    // The exit status when the parsed command is one of ours to run, else nothing.
    std::optional<int> dispatch(CLI::App& app);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
