#pragma once
// [a comment; with what CMake lists treat specially]

#include "engine/ui/ui.h"
