#pragma once
#include <unistd.h>
// A world for the front-end screens: every scene name a screen may load is
// in the build (each an empty scene), so that a load shows up as the active
// scene's name; screens are built in code, the way the scene editor would
// wire them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/build.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/save/pref_store.h"
#include "engine/ui/ui.h"
#include "game/frontend/frontend.h"
#include "game/game.h"

namespace frontendtest {

constexpr float kFrame = 0.25f;  // exact in binary: game times compare exactly

struct LogLine {
    engine::LogLevel level;
    std::string text;
};

class Stage {
public:
    Stage() {
        engine::registerEngineTypes();
        game::registerGameTypes();
        // One folder per process: ctest runs tests in parallel processes, and
        // a file rewritten by one while another reads it reads as broken.
        root = std::filesystem::path(::testing::TempDir()) /
               ("frontend_scenes_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        std::ofstream(root / "empty.json") << R"({"objects": []})";
        auto build = std::make_shared<engine::Build>();
        build->name = "frontend";
        build->contentRoot = root;
        build->file = root / "frontend.json";
        for (const char* name :
             {"MainMenu", "Main Menu", "Level Selection", "LevelSelection", "GamePlay"})
            build->scenes.push_back({name, "empty.json"});
        build->settings = {{"privacyPolicy", "https://example.test/privacy"},
                           {"developerPage", "https://example.test/developer"}};
        world.setBuild(build);
        world.log().addSink([this](engine::LogLevel l, std::string_view m) {
            log.push_back({l, std::string(m)});
        });
    }

    // Scenes load from the folder until the end: it goes with the stage.
    ~Stage() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    std::string scene() const { return world.activeScene()->name; }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(kFrame);
    }
    // Steps until `seconds` of game time have passed since `from`, in a
    // bounded number of frames: a clock that stopped fails the test instead
    // of hanging it.
    void runUntil(double from, double seconds) {
        const int most = static_cast<int>(4 * seconds / kFrame) + 8;
        int stepped = 0;
        for (; world.time().gameTime < from + seconds - 1e-9 && stepped < most; ++stepped)
            world.step(kFrame);
        ASSERT_LT(stepped, most) << "game time stopped at " << world.time().gameTime << " s";
    }
    int count(engine::LogLevel level) const {
        int n = 0;
        for (const LogLine& l : log) n += l.level == level;
        return n;
    }

    engine::Object* object(const std::string& name, engine::Object* parent = nullptr) {
        return world.createObject(name, parent);
    }
    engine::Text* text(const std::string& name, const std::string& shown = "",
                       engine::Object* parent = nullptr) {
        engine::Text* t = object(name, parent)->addComponent<engine::Text>();
        t->setText(shown);
        return t;
    }
    engine::Image* image(const std::string& name, float fill = 1,
                         engine::Object* parent = nullptr) {
        engine::Image* i = object(name, parent)->addComponent<engine::Image>();
        i->setFillAmount(fill);
        return i;
    }
    engine::Button* button(const std::string& name, bool interactable,
                           engine::Object* parent = nullptr) {
        engine::Button* b = object(name, parent)->addComponent<engine::Button>();
        b->setInteractable(interactable);
        return b;
    }

    std::filesystem::path root;
    engine::World world;
    std::vector<LogLine> log;
};

}  // namespace frontendtest
