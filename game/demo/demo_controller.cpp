/*
 * Exercises a save counter, a delayed call, a counting routine and a timeline on one component.
 * awake() records the run, while start() sets two independent waits going, one for the panel and
 * one for the count.
 */
#include "game/demo/demo_controller.h"

#include <string>

#include "engine/core/prefs.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/timeline/timeline.h"
#include "engine/ui/ui.h"

namespace game {

void DemoController::awake() {
    // Counts how many times the demo scene was opened with this save.
    auto& prefs = world().prefs();
    prefs.setInt("DemoRuns", prefs.getInt("DemoRuns") + 1);
}

void DemoController::start() {
    // The string has to match the op name registered below; renaming the method alone would leave
    // it behind.
    invoke("ShowPanel", panelDelay);
    startRoutine(CountUp());
}

void DemoController::ShowPanel() {
    panel->setActive(true);
}

void DemoController::StartPressed() {
    status->setText("Started");
    intro->play();
}

void DemoController::IntroFinished() {
    status->setText("Intro done");
    world().prefs().setInt("DemoIntroSeen", 1);
}

engine::Routine DemoController::CountUp() {
    for (int i = 1; i <= countTo; ++i) {
        // Waiting comes before writing, so with countTo at 3 the counter reads 1, 2 and 3 after
        // about one, two and three seconds. At 0 or below the loop is skipped and the text stays
        // untouched.
        co_await engine::wait::seconds(1.0);
        counter->setText(std::to_string(i));
    }
}

void registerDemoTypes() {
    engine::Registry::get()
        .add<DemoController>("DemoController")
        .field("status", &DemoController::status)
        .field("counter", &DemoController::counter)
        .field("panel", &DemoController::panel)
        .field("intro", &DemoController::intro)
        .field("panelDelay", &DemoController::panelDelay)
        .field("countTo", &DemoController::countTo)
        .op("ShowPanel", &DemoController::ShowPanel)
        .op("StartPressed", &DemoController::StartPressed)
        .op("IntroFinished", &DemoController::IntroFinished)
        .op("CountUp", &DemoController::CountUp);
}

}  // namespace game
