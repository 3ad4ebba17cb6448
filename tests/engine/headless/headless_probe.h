#pragma once
// A component for the script tests: operations of every argument kind, a
// reference field for `Type.field`, and log lines that show what it saw.
#include <fmt/format.h>

#include <cstdlib>

#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/save/pref_store.h"

namespace headlesstest {

struct HeadlessProbe : engine::Component {
    engine::Ref<engine::Object> target;
    int count = 0;
    int startBonus = 0;      // added to count by the first-frame hook
    std::string startLoads;  // a scene the first-frame hook asks for
    glm::vec2 lastStick{0};

    void awake() override {
        world().log().info(fmt::format("start pref {}", world().prefs().getInt("Start", -1)));
    }
    void update() override {
        auto& in = world().input();
        if (in.stick() != lastStick) {
            lastStick = in.stick();
            world().log().info(fmt::format("stick {},{}", lastStick.x, lastStick.y));
        }
        if (in.buttonDown("Fire2")) world().log().info("Fire2 down");
        if (in.buttonUp("Fire2")) world().log().info("Fire2 up");
        if (!in.typed().empty()) world().log().info("typed " + in.typed());
    }
    void start() override {
        count += startBonus;
        if (!startLoads.empty()) world().loadScene(startLoads);
    }
    void Ping() { world().log().info("ping"); }
    void Add(int n) {
        count += n;
        world().log().info(fmt::format("count {}", count));
    }
    void Scale(float s) { world().setTimeScale(s); }
    void Say(std::string m) { world().log().info(m); }
    void Show(bool on) { target->setActive(on); }
    void Aim(engine::Object* o) { target = o; }
    void Open(std::string url) { world().openUrl(url); }
    void LoadBroken() { world().loadScene("Broken"); }
    void GoTo(std::string scene) { world().loadScene(scene); }
    // A game that dies mid-run, for the test runner, whose scripts each run
    // in a process of their own; never called in the test process itself.
    void Die() { std::_Exit(3); }
    engine::Routine Later() {
        co_await engine::wait::seconds(0.5);
        world().log().info("later");
    }
};

inline void registerProbe() {
    engine::Registry::get()
        .add<HeadlessProbe>("HeadlessProbe")
        .field("target", &HeadlessProbe::target)
        .field("count", &HeadlessProbe::count)
        .field("startBonus", &HeadlessProbe::startBonus)
        .field("startLoads", &HeadlessProbe::startLoads)
        .op("Ping", &HeadlessProbe::Ping)
        .op("Add", &HeadlessProbe::Add)
        .op("Scale", &HeadlessProbe::Scale)
        .op("Say", &HeadlessProbe::Say)
        .op("Show", &HeadlessProbe::Show)
        .op("Aim", &HeadlessProbe::Aim)
        .op("Open", &HeadlessProbe::Open)
        .op("LoadBroken", &HeadlessProbe::LoadBroken)
        .op("GoTo", &HeadlessProbe::GoTo)
        .op("Die", &HeadlessProbe::Die)
        .op("Later", &HeadlessProbe::Later);
}

}  // namespace headlesstest
