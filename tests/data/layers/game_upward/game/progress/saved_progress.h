#pragma once
#include "engine/core/prefs.h"
#include "game/progress/saved_progress.h"
#include "game/mission/game_manager.h"
