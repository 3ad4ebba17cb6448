/*
 * Keeps a list of the files a run has spoken for and refuses a path that meets one of them or lies
 * in the content folder. The constructor seeds the list with the scripts; claimSave and claim
 * check a path against it and append only once the path is allowed, so the earlier claim wins.
 * Paths are compared after resolved() has followed their links. Refusals come back as text, which
 * require turns into an exception. writeWholeFile looks at no claims, so its caller has to claim
 * the path first.
 */
#include "engine/headless/output_guard.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>

#include "engine/save/file_kind.h"

namespace engine::headless {

namespace fs = std::filesystem;

namespace {

// Links followed in one path before giving up, as the kernel does (ELOOP).
constexpr int kMostLinks = 40;

const char* const kSaveLogs[] = {"-wal", "-shm", "-journal"};

}  // namespace

// Walks the path part by part, `real` holding what is settled and `rest` what is still to come. A
// missing part is no link, so it is kept by name. With /a/l linking to ../b, /a/l/x becomes /a,
// then .., b and x are walked, giving /b/x.
fs::path OutputGuard::resolved(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    std::deque<fs::path> rest;
    for (const fs::path& part : ec ? path : absolute) rest.push_back(part);
    fs::path real = absolute.root_path();
    if (!rest.empty() && rest.front() == real.root_name()) rest.pop_front();
    if (!rest.empty() && rest.front() == real.root_directory()) rest.pop_front();
    int links = 0;
    while (!rest.empty()) {
        const fs::path part = rest.front();
        rest.pop_front();
        // A trailing slash yields an empty last part; appending it would make the same folder
        // compare unequal.
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // `real` has no links left in it, so its parent is the real parent.
            real = real.parent_path();
            continue;
        }
        const fs::path next = real / part;
        // Past the limit a link is kept as a plain name, so a link to itself still ends the loop.
        if (links < kMostLinks && fs::is_symlink(fs::symlink_status(next, ec))) {
            ++links;
            const fs::path target = fs::read_symlink(next, ec);
            if (!ec) {
                std::vector<fs::path> parts(target.begin(), target.end());
                if (target.is_absolute()) {
                    real = target.root_path();
                    // An absolute target starts over from its root, so the root parts are dropped:
                    // /b/c leaves b and c. A relative one goes on from `real`, the folder holding
                    // the link.
                    parts.erase(parts.begin(), parts.begin() + (target.has_root_name() ? 1 : 0) +
                                                   (target.has_root_directory() ? 1 : 0));
                }
                // The target's parts go ahead of the remaining ones, so links inside the target
                // are followed too.
                rest.insert(rest.begin(), parts.begin(), parts.end());
                continue;
            }
        }
        real = next;
    }
    return real;
}

OutputGuard::OutputGuard(fs::path contentDir, std::vector<fs::path> scripts)
    : contentDir_(std::move(contentDir)) {
    for (fs::path& s : scripts)
        claimed_.push_back({s, resolved(s), "a script of this run", {}, true});
}

// The pointer returned points into claimed_ and is good only until the next claim is appended.
const OutputGuard::Claimed* OutputGuard::holder(const fs::path& file, const fs::path& real) const {
    for (const Claimed& c : claimed_) {
        // equivalent needs files that exist; for one not yet made it sets `ec` and gives false,
        // and the resolved paths alone decide.
        std::error_code ec;
        // Another spelling, a link, or a hard link to the same file.
        if (c.real == real || fs::equivalent(c.file, file, ec)) return &c;
    }
    return nullptr;
}

std::optional<std::string> OutputGuard::inContent(std::string_view use, const fs::path& file,
                                                  const std::string& advice) const {
    if (contentDir_.empty()) return std::nullopt;
    const fs::path root = resolved(contentDir_);
    const fs::path p = resolved(file);
    // Compares whole parts, not characters: /g/content2 is outside /g/content, while the content
    // folder itself counts as inside.
    if (std::mismatch(root.begin(), root.end(), p.begin(), p.end()).first != root.end())
        return std::nullopt;
    return fmt::format("{} '{}' is in the content folder '{}', {}", use, file.string(),
                       contentDir_.string(), advice);
}

std::optional<std::string> OutputGuard::claimSave(const std::string& prefsPath) {
    if (prefsPath == ":memory:") return std::nullopt;
    const fs::path file = prefsPath;
    if (const Claimed* c = holder(file, resolved(file))) {
        if (c->input)
            return fmt::format(
                "--prefs '{}' is the script '{}', not a save; it was left as it is. Give the path "
                "of a save file (a new one is made where nothing stands)",
                prefsPath, c->file.string());
        return fmt::format(
            "--prefs '{}' is also {} ('{}'); a save there would be written over. Give another "
            "save path",
            prefsPath, c->what, c->file.string());
    }
    if (auto why = inContent("--prefs", file,
                             "where saves never go; nothing was changed. Give a save path "
                             "outside it"))
        return why;
    // Marked as input with an empty use, so a later claim on the save under a named use is
    // refused, not taken for a repeat.
    claimed_.push_back({file, resolved(file), "the save", {}, true});
    for (const char* log : kSaveLogs) {
        // The suffix is added to the whole name: game.db gives game.db-wal. The logs are claimed
        // even before they exist.
        const fs::path f = prefsPath + log;
        claimed_.push_back(
            {f, resolved(f), fmt::format("a log file of the save '{}'", prefsPath), {}, true});
    }
    return std::nullopt;
}

std::optional<std::string> OutputGuard::claim(std::string_view use, const fs::path& file,
                                              std::string_view advice) {
    const auto advise = [advice](std::string said) {
        return advice.empty() ? said : std::string(advice);
    };
    const fs::path real = resolved(file);
    if (const Claimed* c = holder(file, real)) {
        // A repeat by the same use passes here without a second entry or the checks below.
        if (c->use == use) return std::nullopt;
        if (c->input)
            return fmt::format(
                "{} '{}' is {} ('{}'), which writing it would wipe out; it was left "
                "as it is. {}",
                use, file.string(), c->what, c->file.string(),
                advise(fmt::format("Give another {} file", use)));
        return fmt::format(
            "{} '{}' is also {} ('{}'); two outputs on one file would lose what one of them "
            "writes. {}",
            use, file.string(), c->what, c->file.string(),
            advise(fmt::format("Give another {} file", use)));
    }
    if (auto why = inContent(use, file,
                             fmt::format("where the run writes nothing; nothing was changed. {}",
                                         advise(fmt::format("Give a {} file outside it", use)))))
        return why;
    struct stat st {};
    // stat follows links and opens nothing, so a FIFO is recognised without waiting on it. Where
    // stat fails, as for a file not yet made, the claim goes through.
    if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return fmt::format("{} '{}' is {}, not a regular file; nothing was written to it. {}", use,
                           file.string(), fileKindOf(st.st_mode),
                           advise("Give the path of a file"));
    claimed_.push_back(
        {file, real, fmt::format("the run's {} file", use), std::string(use), false});
    return std::nullopt;
}

void OutputGuard::require(std::string_view use, const fs::path& file) {
    if (auto why = claim(use, file)) throw OutputRefused(*why);
}

// Adds nothing to the list, so a folder may be asked about repeatedly.
std::optional<std::string> OutputGuard::claimFolder(std::string_view use, const fs::path& dir) {
    if (auto why = inContent(use, dir,
                             fmt::format("where the run writes nothing; nothing was changed. Give "
                                         "a {} folder outside it",
                                         use)))
        return why;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        return fmt::format("{} '{}' is {}, not a folder; nothing was written. Give a folder", use,
                           dir.string(), fileKindOf(st.st_mode));
    // A folder is made where none stands, but never at the end of a link:
    // the person meant the link to lead to a folder that is gone.
    std::error_code ec;
    // stat fails on a dangling link, so the check above lets it through and it has to be caught
    // here.
    if (fs::is_symlink(fs::symlink_status(dir, ec)) && !fs::exists(dir, ec))
        return fmt::format(
            "{} '{}' is a link to '{}', where nothing stands; nothing was written. Make that "
            "folder, or give another",
            use, dir.string(), fs::read_symlink(dir, ec).string());
    // Catches a path claimed for a file that has not been created yet, which the checks on disk
    // cannot see.
    if (const Claimed* c = holder(dir, resolved(dir)))
        return fmt::format("{} '{}' is {} ('{}'), not a folder. Give a folder", use, dir.string(),
                           c->what, c->file.string());
    return std::nullopt;
}

std::optional<std::string> writeWholeFile(const fs::path& file, std::string_view bytes) {
    std::error_code ec;
    // Renaming over a link would replace the link itself, so its end is found first.
    const fs::path target =
        fs::is_symlink(fs::symlink_status(file, ec)) ? OutputGuard::resolved(file) : file;
    // Kept in the target's own folder because a rename cannot cross file systems. For process 123,
    // shot.png is written as .shot.png.tmp-123.
    const fs::path temp =
        target.parent_path() / fmt::format(".{}.tmp-{}", target.filename().string(), ::getpid());
    errno = 0;
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may reach the disk only on close, so a full disk can show up here; the stream
    // is tested afterwards, before the rename.
    if (out) out.close();
    // Saved before remove can change errno.
    const int why = errno;
    if (!out) {
        fs::remove(temp, ec);
        return why != 0 ? std::strerror(why) : "it could not be written";
    }
    fs::rename(temp, target, ec);
    if (!ec) return std::nullopt;
    // Taken before the clean-up, which reuses `ec` and would overwrite the rename's error.
    const std::string message = ec.message();
    fs::remove(temp, ec);
    return message;
}

}  // namespace engine::headless
