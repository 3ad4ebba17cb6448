#pragma once
// Front end and progression: splash, menus, loading screens, level selection.
#include "game/frontend/level_selection.h"
#include "game/frontend/scene_flow.h"

namespace game {
// Splash, MainMenu, Menu, LevelLoader, LevelSelection, My_LevelSelection,
// LevelsManagingTrick, LevelUnlockSystem, Button_Container.
void registerFrontendTypes();
}  // namespace game
