#pragma once
// Which content files changed on disk, without reading the tree: the kernel
// (inotify) reports writes, files moved in (how editors save) and removals
// in every folder under the content root; a folder made later is watched
// from then on. Reading what was reported never blocks.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace engine {

class ContentWatch {
public:
    explicit ContentWatch(std::filesystem::path root);
    ~ContentWatch();
    ContentWatch(const ContentWatch&) = delete;
    ContentWatch& operator=(const ContentWatch&) = delete;

    // False when the system gives no watch (then `whyNot` says why).
    bool ok() const { return fd_ >= 0; }
    const std::string& whyNot() const { return whyNot_; }
    const std::filesystem::path& root() const { return root_; }
    // The files written, moved in, or removed since the last call, each
    // once, in the order first reported.
    std::vector<std::filesystem::path> changed();

private:
    void watchTree(const std::filesystem::path& folder);
    std::filesystem::path root_;
    int fd_ = -1;
    std::string whyNot_;
    std::map<int, std::filesystem::path> folders_;
};

}  // namespace engine
