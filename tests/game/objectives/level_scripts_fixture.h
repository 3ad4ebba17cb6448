#pragma once
// A stage for one level script: the script on a level object that starts
// switched off, and one root object per reference field of the script,
// named after the field, so that content and test both say "player",
// "MainCam", "joy". What the script does to the stage is written down in
// the order it happens: objects switched on and off (from the trace),
// canvases and images enabled or disabled (recording subclasses), and
// whatever the test watches for (a character placed on its marker, an
// animator bool set), noted as soon as the next switch shows it happened.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../../engine/core/core_fixture.h"
#include "engine/anim/animator.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/transform.h"
#include "engine/engine.h"
#include "engine/physics/collider.h"
#include "engine/save/pref_store.h"
#include "engine/ui/ui.h"
#include "game/game.h"

namespace levelscripts {

using json = nlohmann::json;
using Steps = std::vector<std::string>;

// What a script has switched by `at` seconds of game time after its first
// frame or the press that started it.
struct Phase {
    float at;
    Steps steps;
};

// Notes changes of its own enabled flag, not its object's switching.
template <class Base>
struct Recording : Base {
    bool wasEnabled = false;
    void awake() override { wasEnabled = this->enabled(); }
    void onEnable() override { changed(); }
    void onDisable() override { changed(); }
    void changed();
};
// A joystick canvas or a button's picture that says when it is shown or hidden.
using RecordingCanvas = Recording<engine::Canvas>;
using RecordingImage = Recording<engine::Image>;

class LevelScriptTest : public coretest::CoreTest {
public:
    // The test running now, for the recording components.
    static LevelScriptTest*& current() {
        static LevelScriptTest* t = nullptr;
        return t;
    }
    void note(std::string what) {
        poll();
        steps.push_back(std::move(what));
    }

protected:
    // Exact in binary, so game time adds up without rounding.
    static constexpr float kStep = 0.25f;

    void SetUp() override {
        coretest::CoreTest::SetUp();
        engine::registerEngineTypes();
        game::registerGameTypes();
        engine::Registry::get().add<RecordingCanvas>("RecordingCanvas");
        engine::Registry::get().add<RecordingImage>("RecordingImage");
        useBuild({});
        current() = this;
        world->trace().addSink([this](const engine::TraceEvent& e) {
            if (e.event != "active") return;
            const std::string path = e.fields["path"].get<std::string>();
            if (unrecorded.count(path)) return;
            note(fmt::format("{} {}", path.substr(path.rfind('/') + 1),
                             e.fields["active"].get<bool>() ? "on" : "off"));
        });
    }
    void TearDown() override { current() = nullptr; }

    // Builds the stage for `type`: every reference field gets an object of
    // its name, carrying what the field refers to. `states` gives objects'
    // starting state: "X on" in the expected steps means X starts off, and
    // the other way round; canvases and images start hidden when the steps
    // enable them. `extra` adds components to named objects.
    json stage(const std::string& type, const Steps& expected,
               const json& scriptExtra = json::object(),
               const std::map<std::string, json>& extra = {}) {
        const engine::TypeInfo* info = engine::Registry::get().find(type);
        if (!info) throw std::runtime_error("no registered type " + type);
        json script = {{"type", type}};
        json objects = json::array();
        for (const engine::FieldInfo& f : info->fields) {
            if (f.name == "temp") continue;  // the script's own record of what it found
            json o = {{"name", f.name}, {"components", json::array()}};
            const bool shownLater = contains(expected, f.name + " enabled");
            if (f.typeName == "a reference to an object") {
            } else if (f.typeName == "a reference to Canvas") {
                o["components"].push_back({{"type", "RecordingCanvas"}, {"enabled", !shownLater}});
            } else if (f.typeName == "a reference to Image") {
                o["components"].push_back({{"type", "RecordingImage"}, {"enabled", !shownLater}});
            } else if (f.typeName == "a reference to Animator") {
                o["components"].push_back(animator());
            } else {
                continue;
            }
            if (contains(expected, f.name + " on")) o["active"] = false;
            if (f.name == "Destination" || f.name == "DestCar") {
                o["position"] = {3, 0, 7};
                o["rotation"] = {0, 90, 0};
            }
            if (auto it = extra.find(f.name); it != extra.end())
                for (const json& c : it->second) o["components"].push_back(c);
            script[f.name] = "/" + f.name;
            objects.push_back(o);
        }
        for (auto it = scriptExtra.begin(); it != scriptExtra.end(); ++it)
            script[it.key()] = it.value();
        // Who walks or drives into the level's volume, far from it: the
        // test raises the trigger hooks itself.
        objects.push_back(visitor("Walker", "Player", 100));
        objects.push_back(visitor("Driver", "Car", -100));
        objects.push_back(
            {{"name", "Level"},
             {"active", false},
             {"components",
              json::array({script, {{"type", "BoxCollider"}, {"isTrigger", true}}})}});
        return {{"objects", objects}};
    }

    static json visitor(const char* name, const char* tag, float at) {
        return {{"name", name},
                {"tag", tag},
                {"position", {at, at, at}},
                {"components", json::array({{{"type", "BoxCollider"}}})}};
    }
    // The components of an on-screen button whose press calls `call` on the
    // level's script.
    static json buttonCalling(const std::string& call) {
        return json::array({{{"type", "RecordingImage"}},
                            {{"type", "Button"},
                             {"onClick", json::array({{{"target", "/Level"}, {"call", call}}})}}});
    }
    // What the physics raises on the level's volume when a visitor comes or goes.
    void enter(const std::string& visitor) {
        engine::sendTriggerEnter(component<engine::BoxCollider>("/Level"),
                                 component<engine::BoxCollider>("/" + visitor));
    }
    void leave(const std::string& visitor) {
        engine::sendTriggerExit(component<engine::BoxCollider>("/Level"),
                                component<engine::BoxCollider>("/" + visitor));
    }
    // A press as a person makes it: false when the button cannot be pressed.
    bool press(const std::string& path) { return component<engine::Button>(path).click(); }
    bool shown(const std::string& path) { return at(path).activeSelf(); }

    // The level timer on the object tagged "Win" and the panels a win
    // changes. Those panels are not recorded: the win is noted as "won",
    // once the level's won marker is written.
    static void addWinObject(json& scene) {
        scene["objects"].push_back({{"name", "Win"},
                                    {"tag", "Win"},
                                    {"components", json::array({{{"type", "TimeRequiredScript"},
                                                                 {"enabled", false},
                                                                 {"time", 600},
                                                                 {"levelfailed", "/Failed"},
                                                                 {"WinPanel", "/WinPanel"},
                                                                 {"canvas1", "/Canvas1"},
                                                                 {"Canvas2", "/Canvas2"}}})}});
        scene["objects"].push_back({{"name", "WinPanel"}, {"active", false}});
        scene["objects"].push_back({{"name", "Failed"}, {"active", false}});
        scene["objects"].push_back({{"name", "Canvas1"}});
        scene["objects"].push_back({{"name", "Canvas2"}});
    }
    void watchWin() {
        for (const char* p : {"/WinPanel", "/Failed", "/Canvas1", "/Canvas2"}) unrecorded.insert(p);
        watch("won", [this] {
            return world->prefs().getInt("Level1") == 1 && at("/WinPanel").activeSelf();
        });
    }
    // What a reference field of the level's script refers to now.
    engine::Object* fieldTarget(const std::string& field) {
        engine::Component& script = *at("/Level").components().front();
        const engine::FieldInfo* f = script.type().findField(field);
        if (!f || !f->target)
            throw std::runtime_error(script.type().name + " has no reference field " + field);
        return f->target(script);
    }

    static json animator() {
        json params = json::array();
        for (const char* b : {"Carrying", "Putting", "Check"})
            params.push_back({{"name", b}, {"type", "bool"}});
        return {{"type", "Animator"},
                {"controller",
                 {{"parameters", params}, {"states", json::array({{{"name", "Idle"}}})}}}};
    }

    void load(const json& scene) {
        const auto file = dir.write("scenes/stage.json", scene.dump(1));
        ASSERT_TRUE(world->loadSceneFile(file, "Stage"))
            << fmt::format("{}", fmt::join(world->contentErrors(), "\n"));
        ASSERT_TRUE(world->contentErrors().empty())
            << fmt::format("{}", fmt::join(world->contentErrors(), "\n"));
    }
    // Plays a second with the level off, then switches it on (its script's
    // first frame is the next one) and forgets what loading switched.
    void switchLevelOn() {
        frames(4, kStep);
        steps.clear();
        at("/Level").setActive(true);
        steps.clear();
    }
    void step(int n = 1, float dt = kStep) {
        for (int i = 0; i < n; ++i) {
            world->step(dt);
            poll();
        }
    }
    // Frames of kStep until `seconds` of game time have passed at time scale 1.
    static int framesFor(float seconds) { return static_cast<int>(seconds / kStep + 0.5f); }

    engine::Object& at(const std::string& path) {
        engine::Object* o = world->findPath(path);
        if (!o) throw std::runtime_error("no object at " + path);
        return *o;
    }
    template <class C>
    C& component(const std::string& path) {
        C* c = at(path).getComponent<C>();
        if (!c) throw std::runtime_error(path + " has no such component");
        return *c;
    }

    // A change that is noted (once) as `label` before the next switch.
    void watch(std::string label, std::function<bool()> happened) {
        watches.push_back({std::move(label), std::move(happened), false});
    }
    // `who` standing exactly on `marker`: position and rotation.
    void watchPlaced(const std::string& who, const std::string& marker) {
        watch(who + " placed", [this, who, marker] {
            const engine::Transform& a = at("/" + who).transform();
            const engine::Transform& b = at("/" + marker).transform();
            return engine::approximatelyEqual(a.position(), b.position()) &&
                   engine::approximatelyEqual(a.rotation(), b.rotation());
        });
    }
    void watchBool(const std::string& animatorObject, const std::string& name, bool value) {
        watch(fmt::format("{} {} {}", animatorObject, name, value),
              [this, animatorObject, name, value] {
                  return component<engine::Animator>("/" + animatorObject).getBool(name) == value;
              });
    }

    void poll() {
        for (Watch& w : watches)
            if (!w.seen && w.happened()) {
                w.seen = true;
                steps.push_back(w.label);
            }
    }

    static bool contains(const Steps& s, const std::string& x) {
        return std::find(s.begin(), s.end(), x) != s.end();
    }

    struct Watch {
        std::string label;
        std::function<bool()> happened;
        bool seen;
    };
    std::vector<Watch> watches;
    std::set<std::string> unrecorded;  // paths whose switching is not written down
    Steps steps;
};

template <class Base>
void Recording<Base>::changed() {
    if (this->enabled() == wasEnabled) return;
    wasEnabled = this->enabled();
    if (LevelScriptTest* t = LevelScriptTest::current())
        t->note(this->object().name() + (wasEnabled ? " enabled" : " disabled"));
}

}  // namespace levelscripts
