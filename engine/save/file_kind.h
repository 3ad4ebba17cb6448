#pragma once
// What stands at a path that is not a regular file, in the words an error
// message uses ("a folder", "a named pipe (FIFO)"): shared by the save, which
// refuses such a path, and by every other file a run writes.
#include <sys/types.h>

#include <string>

namespace engine {

// `mode` as stat() or lstat() gives it; "not a regular file" for a kind
// without a name of its own.
std::string fileKindOf(mode_t mode);

}  // namespace engine
