// Every level of the story day can be lost by time: whichever level the
// loader switches on, exactly one live object carries the tag "Win", and its
// countdown runs and shows on the HUD from the moment the player is handed
// control (on foot or in the car), not while an opening plays, and the
// opening cutscene has played to its end by then. And
// none can be won from where it starts: a step's button shows only once the
// player has reached that step.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "content_scripts.h"
#include "engine/content/build.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/save/pref_store.h"
#include "engine/timeline/timeline.h"
#include "engine/ui/ui.h"
#include "game/mission/level_timers.h"

namespace {

using namespace contentscripts;

class StoryLevel : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { registerTypes(); }
    // The gameplay scene with this test's level switched on, a few frames in.
    void SetUp() override {
        world.setPrefs(engine::PrefStore::open(":memory:"));
        world.prefs().setInt("LevelSelected", GetParam());
        world.setBuild(std::make_shared<engine::Build>(engine::loadBuild(kContent, "story")));
        ASSERT_TRUE(world.loadSceneNow("GamePlay"));
        ASSERT_TRUE(world.contentErrors().empty()) << world.contentErrors().front();
        for (int i = 0; i < 3; ++i) world.step(1.0f / 60);
    }
    bool handedOver() const {
        return world.findPath("/Player")->activeSelf() || world.findPath("/Car")->activeSelf();
    }
    // Steps until the player has control, at most a minute (counted in
    // frames, so a stopped clock cannot hang the test); false if never.
    // Neither the countdown nor the level's opening cutscene may still be
    // running then: the start script's wait is written in code and the
    // cutscene's length in content, so a longer cutscene would be cut short.
    bool untilHandBack() {
        const engine::Object* level = world.findPath(mine);
        std::vector<const engine::TimelinePlayer*> openings;
        for (const engine::TimelinePlayer* p : world.findObjectsOfType<engine::TimelinePlayer>()) {
            bool inLevel = false;
            for (const engine::Object* o = &p->object(); o && !inLevel; o = o->parent())
                inLevel = o == level;
            if (inLevel && p->isPlaying()) openings.push_back(p);
        }
        for (int frame = 0; !handedOver() && frame < 60 * 60; ++frame) {
            const auto* clock = world.findWithTag("Win")->getComponent<game::TimeRequiredScript>();
            EXPECT_FALSE(clock->enabled())
                << "the countdown runs at " << world.time().gameTime << " s, before the hand-back";
            std::vector<const engine::TimelinePlayer*> playing;
            for (const engine::TimelinePlayer* p : openings)
                if (p->isPlaying()) playing.push_back(p);
            world.step(1.0f / 60);
            if (!handedOver()) continue;
            for (const engine::TimelinePlayer* p : playing)
                ADD_FAILURE() << p->object().path() << " (" << p->duration()
                              << " s) still plays at " << p->time() << " s when the player gets "
                              << "control";
        }
        for (int i = 0; i < 3; ++i) world.step(1.0f / 60);
        return handedOver();
    }
    engine::World world;
    const std::string mine = "/Levels/Level" + std::to_string(GetParam() + 1);
};

TEST_P(StoryLevel, RunsItsOwnCountdownFromTheHandBack) {
    ASSERT_TRUE(untilHandBack()) << "the player never gets control";
    int live = 0;
    for (const game::TimeRequiredScript* clock :
         world.findObjectsOfType<game::TimeRequiredScript>()) {
        if (!clock->object().activeInHierarchy()) continue;
        ++live;
        EXPECT_EQ(clock->object().path(), mine + "/Win");
        EXPECT_TRUE(clock->enabled()) << "the countdown was never started";
        EXPECT_GT(clock->time, 30.0f);
    }
    EXPECT_EQ(live, 1);
    const engine::Object* win = world.findWithTag("Win");
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->path(), mine + "/Win");
    const engine::Object* label = world.findWithTag("Timr");
    ASSERT_NE(label, nullptr);
    EXPECT_NE(label->getComponent<engine::Text>()->text(), "0:00");
}

TEST_P(StoryLevel, IsLostWhenThePlayerLetsTheTimeRunOut) {
    // Nothing in a level wins it on its own: left alone, every level ends on
    // the fail panel half a second after its time reached -1.
    ASSERT_TRUE(untilHandBack()) << "the player never gets control";
    const auto* clock = world.findWithTag("Win")->getComponent<game::TimeRequiredScript>();
    ASSERT_NE(clock, nullptr);
    const double endsBy = world.time().gameTime + clock->time + 1.5 + 0.1;
    const engine::Object* failed = world.findPath("/Panels/FailPanel");
    const int most = static_cast<int>((endsBy - world.time().gameTime) * 30) + 2;
    for (int n = 0; !failed->activeSelf() && world.time().gameTime < endsBy && n < most; ++n)
        world.step(1.0f / 30);
    EXPECT_TRUE(failed->activeSelf()) << "at " << world.time().gameTime << " s";
    EXPECT_FALSE(world.findPath("/Panels/WinPanel")->activeSelf());
    EXPECT_EQ(world.prefs().getInt("Level" + std::to_string(GetParam() + 1), -1), -1);
    EXPECT_EQ(world.timeScale(), 0);
}

TEST_P(StoryLevel, ShowsNoStepButtonBeforeThePlayerReachesTheStep) {
    // Buttons come up from the step volumes (or from the step before), never
    // with the level: a button up from the start could be pressed from
    // anywhere, even during the opening cutscene.
    const engine::Object* level = world.findPath(mine);
    ASSERT_NE(level, nullptr);
    for (const engine::Button* button : world.findObjectsOfType<engine::Button>()) {
        const engine::Object& o = button->object();
        bool inLevel = false;
        for (const engine::Object* p = &o; p && !inLevel; p = p->parent()) inLevel = p == level;
        if (!o.activeInHierarchy() || !inLevel) continue;
        ADD_FAILURE() << o.path() << " is shown as the level starts";
    }
}

INSTANTIATE_TEST_SUITE_P(Day, StoryLevel, ::testing::Range(0, 15),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return "Level" + std::to_string(i.param + 1);
                         });

// Every reference a level's components hold, as "object path: Type.field ->
// target path", with the level's own path written as "@": what the level is
// wired to, whatever it is called.
std::multimap<std::string, std::string> wiringOf(engine::World& world, const std::string& level) {
    std::multimap<std::string, std::string> out;
    const auto relative = [&](const std::string& path) {
        return path.rfind(level, 0) == 0 ? "@" + path.substr(level.size()) : path;
    };
    std::vector<engine::Object*> todo{world.findPath(level)};
    while (!todo.empty()) {
        engine::Object* o = todo.back();
        todo.pop_back();
        for (const auto& c : o->components())
            for (const engine::FieldInfo& f : c->type().fields)
                if (f.target)
                    if (engine::Object* target = f.target(*c))
                        out.emplace(relative(o->path()) + ": " + c->type().name + "." + f.name,
                                    relative(target->path()));
        for (int i = 0; engine::Object* child = o->child(i); ++i) todo.push_back(child);
    }
    return out;
}

// Renaming a story level is one edit, its root's name in its own file: the
// gameplay scene lists the levels as the children of /Levels and each level
// file names its own objects from its root, so the renamed day loads and
// every level is wired exactly as before.
TEST(StoryLevelFiles, RenamingALevelIsOneEditInItsOwnFile) {
    registerTypes();
    namespace fs = std::filesystem;
    const fs::path copy =
        fs::path(::testing::TempDir()) / ("familyday-renamed-levels-" + std::to_string(::getpid()));
    fs::remove_all(copy);
    fs::copy(kContent, copy, fs::copy_options::recursive);
    for (int n = 1; n <= 15; ++n) {
        const fs::path file = copy / "prefabs" / "story" / fmt::format("level_{:02}.json", n);
        std::stringstream text;
        text << std::ifstream(file).rdbuf();
        std::string body = text.str();
        const std::string name = fmt::format("\"name\": \"Level{}\"", n);
        const std::size_t at = body.find(name);
        ASSERT_NE(at, std::string::npos) << file;
        ASSERT_EQ(body.find(name, at + 1), std::string::npos) << "the name is written once";
        body.replace(at, name.size(), fmt::format("\"name\": \"Room{}\"", n));
        std::ofstream(file) << body;
    }
    const auto load = [](engine::World& world, const fs::path& content) {
        world.setPrefs(engine::PrefStore::open(":memory:"));
        world.setBuild(std::make_shared<engine::Build>(engine::loadBuild(content, "story")));
        EXPECT_TRUE(world.loadSceneNow("GamePlay"));
        EXPECT_TRUE(world.contentErrors().empty()) << world.contentErrors().front();
    };
    engine::World shipped, renamed;
    load(shipped, kContent);
    load(renamed, copy);
    const engine::Component* loader = renamed.findPath("/LevelLoader")->components().back().get();
    const nlohmann::json levels = loader->type().findField("LevelsArray")->value(*loader);
    for (int n = 1; n <= 15; ++n) {
        SCOPED_TRACE(n);
        const std::string before = fmt::format("/Levels/Level{}", n);
        const std::string after = fmt::format("/Levels/Room{}", n);
        ASSERT_NE(renamed.findPath(after), nullptr);
        EXPECT_EQ(levels.at(n - 1), after) << "the loader switches the renamed level on";
        const auto wiring = wiringOf(shipped, before);
        EXPECT_GT(wiring.size(), 5u);
        EXPECT_EQ(wiringOf(renamed, after), wiring);
    }
    fs::remove_all(copy);
}

}  // namespace
