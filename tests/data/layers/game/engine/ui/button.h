#pragma once
#include "engine/core/world.h"
