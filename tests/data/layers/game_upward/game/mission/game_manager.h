#pragma once
#include "game/progress/saved_progress.h"
