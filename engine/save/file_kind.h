#pragma once
// What stands at a path, in the words an error message uses ("a folder", "a
// named pipe (FIFO)", "a regular file" where a folder was wanted): shared by
// the save, which refuses anything but a file, and by every other file or
// folder a run writes.
#include <sys/types.h>

#include <string>

namespace engine {

// `mode` as stat() or lstat() gives it; "not a regular file" for a kind
// without a name of its own.
std::string fileKindOf(mode_t mode);

}  // namespace engine
