#include "game/mission/level_timers.h"

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace game {

void TimeRequiredScript::WinLevel() {}

engine::Object& winThroughTimer(engine::World& world) {
    engine::Object* win = world.findWithTag("Win");
    if (!win)
        throw engine::NullReference("no active object tagged \"Win\" to win the level through");
    auto* timer = win->getComponent<TimeRequiredScript>();
    if (!timer)
        throw engine::NullReference(win->path() +
                                    " has no TimeRequiredScript to win the level through");
    timer->WinLevel();
    return *win;
}

void registerLevelTimerTypes() {}

}  // namespace game
