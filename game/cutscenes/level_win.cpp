/*
 * Looks up the tagged object, then the LevelWinner on it, and wins the level through that
 * interface, without knowing the class behind it.
 */
#include "game/cutscenes/level_win.h"

#include <fmt/format.h>

#include "engine/core/object.h"
#include "engine/core/require.h"
#include "engine/core/world.h"

namespace game {

namespace {
constexpr const char* kWinTag = "Win";
}

engine::Object& winThroughWinObject(engine::World& world) {
    engine::Object* win = world.findWithTag(kWinTag);
    if (!win)
        throw engine::NullReference(
            fmt::format("no active object tagged \"{}\" to win the level through", kWinTag));
    LevelWinner* winner = win->getComponent<LevelWinner>();
    // The one winner there is: the words a missing component gets.
    if (!winner) engine::throwMissing(*win, "TimeRequiredScript");
    // Both lookups are checked first, so a failed one throws before anything is won.
    winner->WinLevel();
    return *win;
}

}  // namespace game
