/*
 * Gives a test an engine world whose hook calls, log lines and content files can be inspected
 * afterwards. Recorder components push into one process-wide journal, which setup empties before
 * it creates the world, so a test can compare the exact order of hooks across objects. Content
 * goes the other way: a test writes files into its temp folder, names them in a build with
 * useBuild, and then loads a scene by its name. Frames are stepped by hand with a fixed delta, so
 * results do not depend on the clock.
 */
#pragma once
// Shared by the engine core tests: a world, a component that records every
// hook it receives, and helpers to write content files into a temp folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/build.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace coretest {

// The static inside an inline function is one vector for the whole test program, whichever source
// file calls it. It outlives every fixture, so tests clear it between phases to compare just the
// hooks of the next step.
inline std::vector<std::string>& journal() {
    static std::vector<std::string> j;
    return j;
}

// Records hooks as "<id>.<hook>" so tests can check order across objects.
struct Recorder : engine::Component {
    std::string id = "?";
    int pings = 0;
    int lastArg = 0;
    engine::Ref<engine::Object> other;
    std::vector<float> numbers;

    // The id is read when the hook runs, so a component added in code journals its first hooks as
    // "?" until the test sets an id.
    void note(const char* hook) { journal().push_back(id + "." + hook); }
    void awake() override { note("awake"); }
    void onEnable() override { note("onEnable"); }
    void start() override { note("start"); }
    void update() override { note("update"); }
    void onDisable() override { note("onDisable"); }
    void onDestroy() override { note("onDestroy"); }

    void Ping() {
        ++pings;
        note("Ping");
    }
    void PingInt(int v) {
        lastArg = v;
        note("PingInt");
    }
    // The reference is used without a check on purpose: a none reference throws
    // engine::NullReference here, which gives the tests an operation that stops midway.
    void TouchOther() { other->setName("touched"); }
    engine::Routine Countdown() {
        note("Countdown.begin");
        co_await engine::wait::seconds(1.0);
        note("Countdown.end");
    }
};

// Quiet: only counts frames.
struct Quiet : engine::Component {
    int updates = 0;
    void update() override { ++updates; }
};

// Field names double as the keys in scene files, and op names are what messages and look-ups use.
// This runs in every test's setup, so one process registers the same names repeatedly.
inline void registerTestTypes() {
    auto& r = engine::Registry::get();
    r.add<Recorder>("Recorder")
        .field("id", &Recorder::id)
        .field("other", &Recorder::other)
        .field("numbers", &Recorder::numbers)
        .op("Ping", &Recorder::Ping)
        .op("PingInt", &Recorder::PingInt)
        .op("TouchOther", &Recorder::TouchOther)
        .op("Countdown", &Recorder::Countdown);
    r.add<Quiet>("Quiet");
}

class TempDir {
public:
    TempDir() {
        static int counter = 0;
        // The process id keeps test programs running side by side apart, and the counter does so
        // for fixtures within one process: process 41 uses endings 41-0, 41-1 and so on.
        path_ = std::filesystem::temp_directory_path() /
                ("familyday-core-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overload reports failure without throwing, which matters in a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& rel, const std::string& text) const {
        auto p = path_ / rel;
        std::filesystem::create_directories(p.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(p) << text;
        return p;
    }

private:
    std::filesystem::path path_;
};

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestTypes();
        journal().clear();
        world = std::make_unique<engine::World>();
        world->log().addSink([this](engine::LogLevel level, std::string_view m) {
            logged.push_back(std::string(engine::logLevelName(level)) + ": " + std::string(m));
        });
    }
    void frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) world->step(dt);
    }
    // A build over the temp folder with the given scene name -> file pairs.
    void useBuild(std::vector<engine::BuildScene> scenes) {
        // Files are named relative to the temp folder and need to exist only by the time a scene
        // is loaded, so a test may write them after this call.
        auto b = std::make_shared<engine::Build>();
        b->name = "test";
        b->contentRoot = dir.path();
        b->scenes = std::move(scenes);
        world->setBuild(b);
    }
    bool loggedContains(const std::string& needle) const {
        for (auto& l : logged)
            if (l.find(needle) != std::string::npos) return true;
        return false;
    }

    // Declared before the world and so destroyed after it: the content folder exists for as long
    // as the world does.
    TempDir dir;
    std::unique_ptr<engine::World> world;
    std::vector<std::string> logged;
};

}  // namespace coretest
