#include "engine/ui/button.h"
#include "engine/input/input.h"  // below core, so below ui too
#include <string>
#include "game/mission/game_manager.h"
