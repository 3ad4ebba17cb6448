#pragma once
// The story day's level clock and the hooks that end a level: the countdown
// on the object tagged "Win", the start of that countdown, the finales that
// win a level through it, and two helpers that dress a level (television
// screens taking turns, objects a level needs switched on).
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/cutscenes/level_win.h"

namespace engine {
class Object;
class Text;
class World;
}  // namespace engine

namespace game {

// On the object tagged "Win", disabled in the scene until StartTime enables
// it. Counts down in whole seconds, shows the time on the text tagged "Timr"
// and opens the fail panel half a second after the time has run out.
class TimeRequiredScript : public engine::Component, public LevelWinner {
public:
    // ---- set in the scene --------------------------------------------------
    engine::Ref<engine::Object> levelfailed;  // fail panel
    engine::Ref<engine::Object> WinPanel;
    engine::Ref<engine::Object> canvas1;  // the two in-level canvases, hidden at the end
    engine::Ref<engine::Object> Canvas2;
    float time = 0;  // seconds left

    // ---- state ---------------------------------------------------------------
    bool islevelfailed = false;
    engine::Ref<engine::Text> timerLabel;  // found by the tag "Timr"
    int minutes = 0;
    int seconds = 0;
    // Whole seconds left as of the previous frame: the label lags one frame
    // behind the clock, and a negative value means the time is up.
    int time2 = 0;

    void start() override;
    void update() override;

    // Ends the level as won: the won marker of the level, the win panel.
    void WinLevel() override;

    // The label text for whole seconds: "2:05", "0:00".
    static std::string formatLabel(int minutes, int seconds);

private:
    friend void registerLevelTimerTypes();
    // Run only as a call scheduled by this name, after the time ran out.
    void LevelFailed();
};

// Finds the active object tagged "Win" and performs WinLevel on its
// TimeRequiredScript; returns that object (callers keep it in their `temp`
// field). A missing object or timer throws engine::NullReference, which stops
// only the caller's step.
engine::Object& winThroughTimer(engine::World& world);

// Base of every script that ends its level by winning through the level
// timer: its `WonGame` (called by name, often scheduled after a
// closing cutscene) wins and keeps the object it went through in `temp`.
class WinsThroughTimer : public engine::Component {
public:
    engine::Ref<engine::Object> temp;

    // The member each derived type's registration lists as its "WonGame"
    // operation: the call stays reachable by name only, and this layer
    // needs to know nothing of the registrations above it.
    static constexpr auto wonGameOperation() { return &WinsThroughTimer::WonGame; }

protected:
    void WonGame();
};

// Starts the level's countdown on its first frame.
class StartTime : public engine::Component {
public:
    void start() override;

private:
    void StartTimer();
    engine::Ref<engine::Object> temp;  // the object tagged "Win"
};

// Wins the level on its first frame: placed on an object that a level's
// last step switches on.
class GameEnd : public WinsThroughTimer {
public:
    void start() override;
};

// Wins the level 10 s after its object first becomes active.
class Granny : public WinsThroughTimer {
public:
    void start() override;
};

// Television screens taking turns: the first four entries of `Tvs`, one
// every 2 s of game time, starting after the first 2 s.
class TvSystem : public engine::Component {
public:
    static constexpr int kScreens = 4;
    std::vector<engine::Ref<engine::Object>> Tvs;
    int tvIndex = 0;
    float time = 0;

    void start() override;
    void update() override;
};

// Switches on, on its first frame, the objects a level needs.
class ThingsRequiredOnDifferentLevels : public engine::Component {
public:
    std::vector<engine::Ref<engine::Object>> things;
    void start() override;
};

void registerLevelTimerTypes();

}  // namespace game
