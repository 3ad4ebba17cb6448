/*
 * Runs a level's countdown and carries out its two endings. StartTime enables the timer on the
 * object tagged "Win", whose update then subtracts frame time until the whole seconds turn
 * negative and the fail panel is scheduled by name. GameEnd and Granny win instead, at once or
 * after a delay, through winThroughTimer. Both endings set the time scale to 0, swap the in-level
 * canvases for a panel and report the outcome under the level index in the saved progress. Two
 * independent helpers switch level objects on and off.
 */
#include "game/mission/level_timers.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/registry.h"
#include "engine/core/require.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "game/mission/level_outcome.h"
#include "game/progress/saved_progress.h"

namespace game {

namespace {

constexpr float kFailPanelDelay = 0.5f;
constexpr float kGrannyWinDelay = 10;
constexpr float kTvSeconds = 2;
constexpr const char* kWinTag = "Win";
constexpr const char* kTimerTag = "Timr";

// The timer of the active object tagged "Win".
TimeRequiredScript& levelTimer(engine::World& world, const char* forWhat) {
    engine::Object* win = world.findWithTag(kWinTag);
    if (!win)
        throw engine::NullReference(
            fmt::format("no active object tagged \"{}\" to {}", kWinTag, forWhat));
    return engine::require<TimeRequiredScript>(*win);
}

// Whole seconds toward zero. Content may hold any number: values beyond the
// integer range saturate instead of overflowing, and NaN counts as time up.
int wholeSeconds(float t) {
    // Converting NaN to int is undefined, and update takes any negative value as time up.
    if (std::isnan(t)) return -1;
    // Truncation keeps -0.7 at 0, so the result first turns negative when t reaches -1. Double
    // holds both int limits exactly, which float does not.
    const double whole = std::trunc(static_cast<double>(t));
    if (whole >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (whole <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(whole);
}

}  // namespace

// ---- TimeRequiredScript ------------------------------------------------------------

std::string TimeRequiredScript::formatLabel(int minutes, int seconds) {
    return fmt::format("{}:{:02}", minutes, seconds);
}

void TimeRequiredScript::start() {
    world().platform().sleepTimeout = engine::Platform::kNeverSleep;
    engine::Object* label = world().findWithTag(kTimerTag);
    timerLabel = label ? label->getComponent<engine::Text>() : nullptr;
    if (!timerLabel)
        world().log().errorf(
            "{}: no active object tagged \"{}\" with a Text; the countdown runs without a label",
            describe(), kTimerTag);
    islevelfailed = false;
}

// Labels are built from the old time2 before it is refreshed: with 125 stored, this frame shows
// 2:05 whatever the clock now says. The first frame therefore shows the initial time2, not time,
// and a negative initial time2 fails the level straight away.
void TimeRequiredScript::update() {
    if (!islevelfailed) {
        time -= world().time().deltaTime;
        // The previous frame's whole seconds: the label lags one frame.
        minutes = time2 / 60;
        seconds = time2 % 60;
    }
    if (time2 >= 0) {
        // The countdown raises this flag with time2 already negative, so it is set here only when
        // raised from elsewhere; clock and label then stand still.
        if (islevelfailed) return;
        time2 = wholeSeconds(time);
        if (timerLabel) timerLabel->setText(formatLabel(minutes, seconds));
        // Turning negative falls through, so the failure is scheduled in this same frame.
        if (time2 >= 0) return;
    }
    // The time is up (it has reached -1: 0:00 stayed up for two seconds).
    if (!islevelfailed) {
        // Raised before scheduling, so later frames neither move the clock nor schedule a second
        // failure.
        islevelfailed = true;
        invoke("LevelFailed", kFailPanelDelay);
    }
}

void TimeRequiredScript::LevelFailed() {
    world().setTimeScale(0);
    canvas1->setActive(false);
    Canvas2->setActive(false);
    levelfailed->setActive(true);
    reportLevelOutcome(world(), SavedProgress::of(world()).storedLevelSelected(),
                       LevelEnd::TimeOut);
}

void TimeRequiredScript::WinLevel() {
    world().setTimeScale(0);
    SavedProgress progress = SavedProgress::of(world());
    // The win is recorded in the saved progress before the panels change and the outcome is
    // reported.
    progress.winLevelLoaderLevel();
    WinPanel->setActive(true);
    canvas1->setActive(false);
    Canvas2->setActive(false);
    reportLevelOutcome(world(), progress.storedLevelSelected(), LevelEnd::Finale);
}

engine::Object& winThroughTimer(engine::World& world) {
    return winThroughWinObject(world);
}

void WinsThroughTimer::WonGame() {
    temp = &winThroughTimer(world());
}

// ---- the hooks around it ------------------------------------------------------------

void StartTime::start() {
    StartTimer();
}

void StartTime::StartTimer() {
    TimeRequiredScript& timer = levelTimer(world(), "start the countdown of");
    temp = &timer.object();
    timer.setEnabled(true);
}

void GameEnd::start() {
    WonGame();
}

void Granny::start() {
    // The call is looked up by name, so this string must match the operation registered for Granny
    // below.
    invoke("WonGame", kGrannyWinDelay);
}

// ---- level dressing ------------------------------------------------------------------

void TvSystem::start() {
    if (Tvs.size() < static_cast<std::size_t>(kScreens))
        world().log().errorf(
            "{}: \"Tvs\" has {} entries, the screens taking turns need {}; the missing ones show "
            "nothing",
            describe(), Tvs.size(), kScreens);
}

void TvSystem::update() {
    time += world().time().deltaTime;
    if (time <= kTvSeconds) return;
    // This covers entries past the first four too: they go dark at the first turn and are not lit
    // again here.
    for (const auto& tv : Tvs)
        if (engine::Object* o = tv.get()) o->setActive(false);
    // With fewer than four entries the missing indices still take their turn, leaving all screens
    // dark for it.
    if (static_cast<std::size_t>(tvIndex) < Tvs.size())
        if (engine::Object* o = Tvs[static_cast<std::size_t>(tvIndex)].get()) o->setActive(true);
    ++tvIndex;
    if (tvIndex == kScreens) tvIndex = 0;
    // Time beyond the 2 s is dropped, so a turn lasts slightly longer than 2 s, by up to a frame.
    time = 0;
}

void ThingsRequiredOnDifferentLevels::start() {
    for (std::size_t i = 0; i < things.size(); ++i) {
        engine::Object* thing = things[i].get();
        // An empty entry stops the loop: objects before it are already on, those after it stay as
        // they were.
        if (!thing)
            throw engine::NullReference(
                fmt::format("{}: \"things\" entry {} is no object", describe(), i));
        thing->setActive(true);
    }
}

void registerLevelTimerTypes() {
    engine::Registry& r = engine::Registry::get();
    // LevelFailed is scheduled by name from update, so its operation name here and the string
    // there must change together.
    r.add<TimeRequiredScript>("TimeRequiredScript")
        .state("islevelfailed", &TimeRequiredScript::islevelfailed)
        .state("timerLabel", &TimeRequiredScript::timerLabel)
        .required("levelfailed", &TimeRequiredScript::levelfailed)
        .required("WinPanel", &TimeRequiredScript::WinPanel)
        .required("canvas1", &TimeRequiredScript::canvas1)
        .required("Canvas2", &TimeRequiredScript::Canvas2)
        .field("time", &TimeRequiredScript::time)
        .atLeast(0)
        .state("minutes", &TimeRequiredScript::minutes)
        .state("seconds", &TimeRequiredScript::seconds)
        .field("time2", &TimeRequiredScript::time2)
        .op("WinLevel", &TimeRequiredScript::WinLevel)
        .op("LevelFailed", &TimeRequiredScript::LevelFailed);
    r.add<StartTime>("StartTime");
    r.add<GameEnd>("GameEnd").op("WonGame", WinsThroughTimer::wonGameOperation());
    r.add<Granny>("Granny").op("WonGame", WinsThroughTimer::wonGameOperation());
    r.add<TvSystem>("TvSystem")
        .field("Tvs", &TvSystem::Tvs)
        .state("tvIndex", &TvSystem::tvIndex)
        .state("time", &TvSystem::time);
    r.add<ThingsRequiredOnDifferentLevels>("ThingsRequiredOnDifferentLevels")
        .field("things", &ThingsRequiredOnDifferentLevels::things);
}

}  // namespace game
