#pragma once
// The commands that draw: `play` (a window), `run --render` and `autoplay
// --pictures`. Built only with the drawing library.
#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "engine/headless/autoplay.h"
#include "engine/headless/runner.h"

class WindowCommands {
public:
    // Adds `play` and the drawing options of `run` and `autoplay`.
    WindowCommands(CLI::App& app, engine::headless::RunOptions& run,
                   engine::headless::AutoplayOptions& autoplay, std::string& content);
    // The exit status when the parsed command is one of ours to run, else nothing.
    std::optional<int> dispatch(CLI::App& app);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
