#pragma once
#include "engine/input/input.h"
