/*
 * Maps a mode's file type to a ready phrase through the POSIX test macros; permission bits play no
 * part.
 */
#include "engine/save/file_kind.h"

#include <sys/stat.h>

namespace engine {

std::string fileKindOf(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    // Matches only a mode from lstat(), since stat() follows the link.
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a regular file";
}

}  // namespace engine
