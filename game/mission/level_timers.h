#pragma once
// The story day's level clock and the hooks that end a level: the countdown
// on the object tagged "Win", the start of that countdown, and the finales
// that win a level through it.
#include "engine/core/component.h"

namespace engine {
class Object;
class World;
}  // namespace engine

namespace game {

// On the object tagged "Win", disabled in the scene until the level starts
// its clock. Counts down in whole seconds, shows the time on the text tagged
// "Timr" and opens the fail panel once the time has run out.
class TimeRequiredScript : public engine::Component {
public:
    // Ends the level as won: the win panel, and the won marker of the level.
    void WinLevel();
};

// Finds the active object tagged "Win" and performs WinLevel on its
// TimeRequiredScript; returns that object (callers keep it in their `temp`
// field). A missing object or timer throws engine::NullReference, which stops
// only the caller's step.
engine::Object& winThroughTimer(engine::World& world);

void registerLevelTimerTypes();

}  // namespace game
