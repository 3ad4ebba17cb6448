#include "engine/core/world.h"
#include "app/options.h"
