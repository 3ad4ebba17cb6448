/*
 * Reports which files under a folder tree have changed, using Linux inotify. The constructor opens
 * one non-blocking queue and watches the root and the real subfolders below it; folders_ maps
 * watch numbers back to paths. changed() drains the queue without waiting, updates folders_ as
 * folders come and go, and lists a touched file once per call. If setup fails, fd_ is -1, whyNot_
 * holds the reason and changed() returns an empty list.
 */
#include "engine/content/content_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace engine {

namespace {
constexpr uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                 IN_CREATE | IN_DELETE_SELF | IN_ONLYDIR;
}

ContentWatch::ContentWatch(std::filesystem::path root) : root_(std::move(root)) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        whyNot_ = std::strerror(errno);
        return;
    }
    watchTree(root_);
    if (folders_.empty()) {
        whyNot_ = "cannot watch " + root_.string();
        ::close(fd_);
        fd_ = -1;
    }
}

ContentWatch::~ContentWatch() {
    if (fd_ >= 0) ::close(fd_);
}

void ContentWatch::watchTree(const std::filesystem::path& folder) {
    // IN_ONLYDIR is a flag of the call, not an event: it refuses a non-folder.
    const int wd = inotify_add_watch(fd_, folder.c_str(), kFileEvents);
    if (wd < 0) return;
    folders_[wd] = folder;
    std::error_code ec;
    // The watch is set before the listing, so a subfolder made in between still arrives as an
    // event. Symlinks are left out, since a link to a parent would recurse without end.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) watchTree(it->path());
}

std::vector<std::filesystem::path> ContentWatch::changed() {
    std::vector<std::filesystem::path> out;
    if (fd_ < 0) return out;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;  // EAGAIN: nothing more now
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events vary in size, a header plus a padded name; advancing first lets each continue
            // below reach the next one.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            auto folder = folders_.find(e->wd);
            if (folder == folders_.end()) continue;
            // The kernel follows a deletion with IN_IGNORED, which then finds no entry and is
            // skipped above.
            if (e->mask & (IN_DELETE_SELF | IN_IGNORED)) {
                folders_.erase(folder);
                continue;
            }
            if (e->len == 0) continue;
            const std::filesystem::path p = folder->second / e->name;
            if (e->mask & IN_ISDIR) {
                if (e->mask & (IN_CREATE | IN_MOVED_TO)) watchTree(p);
                continue;
            }
            // A file made empty and then written is reported by its close.
            if ((e->mask & IN_CREATE) && !(e->mask & IN_MOVED_TO)) continue;
            if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
        }
    }
    return out;
}

}  // namespace engine
