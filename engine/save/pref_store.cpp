#include "engine/save/pref_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "engine/save/file_kind.h"

namespace fs = std::filesystem;

namespace engine {

void detail::SqliteCloser::operator()(sqlite3* db) const noexcept {
    sqlite3_close_v2(db);
}
void detail::SqliteFinalizer::operator()(sqlite3_stmt* stmt) const noexcept {
    sqlite3_finalize(stmt);
}
detail::SaveLock::~SaveLock() {
    release();
}
void detail::SaveLock::release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

namespace {

constexpr std::string_view kMemoryPath = ":memory:";

// Long enough to ride out another connection's commit, short enough that a
// second game instance holding a write lock shows up as an error, not a hang.
constexpr int kBusyTimeoutMs = 1000;

constexpr uint64_t kMaxBehind = PrefStore::kMaxFramesBehind;

// Files SQLite keeps next to the database. They belong to it: a damaged store
// takes them along when it is moved aside (to the names SQLite looks for next
// to the new name, so the moved copy opens as it was), and a fresh store must
// never find a stale log from its predecessor and replay it.
constexpr std::array<std::string_view, 3> kCompanionSuffixes{"-wal", "-shm", "-journal"};

std::string inQuotes(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '\'';
    out += s;
    out += '\'';
    return out;
}

std::string describe(sqlite3* db, int rc) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return text + " (SQLite code " + std::to_string(rc) + ")";
}

// SQLite's word that the bytes themselves are bad. Every other failure (a
// lock, a permission, an I/O error, a full disk) is about the surroundings:
// moving the file aside would not help, and would take a good save away.
bool isDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// What to do about an environment failure, for the message.
std::string adviceFor(int rc) {
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "Another program holds it (is familyday already running on it?); close that "
                   "program and try again";
        case SQLITE_FULL:
            return "The disk is full; make room and try again";
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
        case SQLITE_AUTH:
            return "Make it readable and writable for this user, or give another save path";
        default:
            return "Check the disk and try again, or give another save path";
    }
}

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Root may write any file whatever its mode says. A save whose owner took
// every write permission away is meant to stay as it is, for root as well,
// so the mode bits count besides what access() answers.
bool mayWrite(const std::string& p, const struct stat& st, int how) {
    return ::access(p.c_str(), how) == 0 && (st.st_mode & 0222) != 0;
}

std::string folderOf(const std::string& p) {
    fs::path parent = fs::path(p).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

bool pathTaken(const std::string& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// SQLite reads a name starting with "file:" as a URI whose options (mode,
// vfs, another path) would change what is opened; "./" keeps it a plain file
// name, the one inspect() looked at.
std::string sqliteName(const std::string& path) {
    return path.rfind("file:", 0) == 0 ? "./" + path : path;
}

// Who holds a flock on the file `fd` is open on, from the kernel's list of
// locks (Linux: /proc/locks); 0 when that cannot be known.
long lockHolder(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return 0;
    std::ifstream in("/proc/locks");
    std::string line;
    while (std::getline(in, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->".
        std::istringstream f(line);
        std::string id, kind, advisory, mode, device;
        long pid = 0;
        f >> id >> kind;
        if (kind != "FLOCK") continue;
        f >> advisory >> mode >> pid >> device;
        unsigned maj = 0, mnr = 0;
        unsigned long inode = 0;
        if (std::sscanf(device.c_str(), "%x:%x:%lu", &maj, &mnr, &inode) != 3) continue;
        if (maj == major(st.st_dev) && mnr == minor(st.st_dev) && inode == st.st_ino) return pid;
    }
    return 0;
}

std::string_view columnText(sqlite3_stmt* stmt, int col) {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    if (!text) return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col))};
}

// What a value that is not an int32 looks like, for the recovery message.
std::string describeValue(sqlite3_stmt* stmt, int col) {
    switch (sqlite3_column_type(stmt, col)) {
        case SQLITE_INTEGER:
            return "the integer " + std::to_string(sqlite3_column_int64(stmt, col)) +
                   " (outside the 32-bit range)";
        case SQLITE_FLOAT:
            return "the real number " + std::to_string(sqlite3_column_double(stmt, col));
        case SQLITE_TEXT: {
            std::string_view text = columnText(stmt, col);
            constexpr std::size_t kShown = 40;
            return "the text " + inQuotes(text.substr(0, kShown)) +
                   (text.size() > kShown ? "..." : "");
        }
        case SQLITE_BLOB:
            return "a blob of " + std::to_string(sqlite3_column_bytes(stmt, col)) + " bytes";
        default:
            return "NULL";
    }
}

int bindKey(sqlite3_stmt* stmt, std::string_view key) {
    // A null pointer would bind SQL NULL, and an empty string_view may carry one.
    const char* data = key.data() ? key.data() : "";
    return sqlite3_bind_text64(stmt, 1, data, key.size(), SQLITE_STATIC, SQLITE_UTF8);
}

void createParentFolders(const std::string& path) {
    fs::path parent = fs::path(path).parent_path();
    if (parent.empty()) return;
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) {
        throw PrefStoreError("cannot create folder " + inQuotes(parent.string()) +
                             " for prefs store " + inQuotes(path) + ": " + ec.message());
    }
}

// Renames path (and its companions) to the first free <path>.corrupt-<N>.
// Returns the new name and, in `companions`, which companion files went along.
std::string moveAside(const std::string& path, std::string& companions) {
    constexpr unsigned kMaxAttempts = 10000;  // a folder we cannot even stat
    std::string target;
    for (unsigned n = 1;; ++n) {
        if (n > kMaxAttempts) {
            throw PrefStoreError("prefs store " + inQuotes(path) +
                                 " is damaged and no free name was found to move it aside");
        }
        target = path + ".corrupt-" + std::to_string(n);
        bool free = !pathTaken(target);
        for (std::string_view suffix : kCompanionSuffixes) {
            free = free && !pathTaken(target + std::string(suffix));
        }
        if (free) break;
    }
    auto rename = [&](const std::string& from, const std::string& to) {
        std::error_code ec;
        fs::rename(from, to, ec);
        if (ec) {
            throw PrefStoreError("prefs store " + inQuotes(path) + " is damaged but " +
                                 inQuotes(from) + " could not be moved aside to " + inQuotes(to) +
                                 ": " + ec.message());
        }
    };
    rename(path, target);
    for (std::string_view suffix : kCompanionSuffixes) {
        std::string from = path + std::string(suffix);
        if (!pathTaken(from)) continue;
        rename(from, target + std::string(suffix));
        companions += companions.empty() ? "" : ", ";
        companions += suffix;
    }
    return target;
}

fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir) {
        return found->pw_dir;
    }
    throw PrefStoreError(
        "cannot locate the prefs store: XDG_DATA_HOME and HOME are unset and the user has no "
        "home folder");
}

}  // namespace

// ---- the writer thread --------------------------------------------------------------

// Batches go from the main thread to the writer through `queue`, under
// `mutex`; the writer commits the batches at the front outside the lock and
// only then pops them, so a batch is in memory until it is durable. `pending`
// (the frame being made) belongs to the main thread alone.
struct PrefStore::Writer {
    enum Kind { Set, Delete, DeleteAll };
    struct Write {
        Kind kind;
        std::string key;
        int32_t value;
    };
    struct Batch {
        uint64_t number;
        std::vector<Write> writes;
    };

    std::vector<Write> pending;

    std::mutex mutex;
    std::condition_variable work;     // to the writer: a batch, or stop
    std::condition_variable settled;  // to the main thread: batches are durable, or failed
    std::deque<Batch> queue;
    uint64_t handed = 0;
    uint64_t durable = 0;
    std::optional<PrefCommitError> failure;  // sticky: the writer commits nothing after it
    bool stop = false;
    std::thread thread;

    // Hands `pending` over as the next batch (when it holds writes). Waits
    // only while kMaxBehind batches are still to be committed, so that a
    // disk slower than the game holds it back instead of letting memory and
    // the trace's held lines grow. Throws once a commit has failed.
    void hand() {
        std::unique_lock lock(mutex);
        if (failure) throw *failure;
        if (pending.empty()) return;
        settled.wait(lock, [&] { return failure || handed - durable < kMaxBehind; });
        if (failure) throw *failure;
        queue.push_back({++handed, std::move(pending)});
        pending.clear();
        lock.unlock();
        // After unlocking, so that the writer does not wake into a held lock.
        work.notify_one();
    }
    // "keys 'a', 'b', 'c' and 2 more", for a failure.
    static std::string describe(const std::vector<Write>& writes) {
        std::string keys;
        std::size_t shown = 0;
        bool all = false;
        std::vector<std::string_view> seen;  // each key once: a group's frames share keys
        for (const Write& w : writes) {
            if (w.kind == DeleteAll) {
                all = true;
            } else if (std::find(seen.begin(), seen.end(), w.key) == seen.end()) {
                seen.push_back(w.key);
                if (++shown <= 3) keys += (keys.empty() ? "" : ", ") + inQuotes(w.key);
            }
        }
        if (shown > 3) keys += " and " + std::to_string(shown - 3) + " more";
        if (all) keys += keys.empty() ? "deleting every key" : ", deleting every key";
        return (shown ? "keys " : "") + keys;
    }
    // Waits until batch `number` is durable; throws if a commit failed.
    void waitFor(uint64_t number) {
        std::unique_lock lock(mutex);
        settled.wait(lock, [&] { return failure || durable >= number; });
        if (failure) throw *failure;
    }
};

namespace {

// What stands at a save path, once it has passed the checks below.
enum class Standing {
    Nothing,     // a fresh store will be created
    File,        // a regular file of this user, writable, in a writable folder
    LinkToFile,  // a symbolic link to such a file
};

[[noreturn]] void refuse(const std::string& path, const std::string& what) {
    throw PrefStoreError("prefs store " + inQuotes(path) + " " + what);
}

// Checks the regular file `file` (path itself, or a link's target) and its
// folder; `path` is what the caller named, for the message.
void checkFile(const std::string& path, const std::string& file, const struct stat& st,
               const std::string& via) {
    if (st.st_uid != ::geteuid()) {
        refuse(path, via + "belongs to another user (uid " + std::to_string(st.st_uid) +
                         "; this is uid " + std::to_string(::geteuid()) +
                         "); it was left as it is. Play it as its owner, or copy it and give "
                         "the copy");
    }
    if (!mayWrite(file, st, R_OK | W_OK)) {
        refuse(path, via + "is read-only (mode " + octal(st.st_mode) +
                         "); it was left as it is and nothing was written. Make it writable "
                         "(chmod u+rw) to play on it, or give another save path");
    }
    const std::string folder = folderOf(file);
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0 || !mayWrite(folder, dir, W_OK | X_OK)) {
        refuse(path, via + "is in the read-only folder " + inQuotes(folder) + " (mode " +
                         octal(dir.st_mode) +
                         "), where SQLite must keep its log files; it was left as it is. Make "
                         "the folder writable, or give a save path in a writable folder");
    }
}

Standing inspect(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            refuse(path, std::string("cannot be looked at: ") + std::strerror(errno) +
                             "; nothing was changed");
        }
        const std::string folder = folderOf(path);
        struct stat dir {};
        if (::stat(folder.c_str(), &dir) == 0 && !mayWrite(folder, dir, W_OK | X_OK)) {
            refuse(path, "cannot be created: its folder " + inQuotes(folder) +
                             " is read-only (mode " + octal(dir.st_mode) +
                             "). Make the folder writable, or give a save path in a writable "
                             "folder");
        }
        return Standing::Nothing;
    }
    if (S_ISREG(st.st_mode)) {
        checkFile(path, path, st, "");
        return Standing::File;
    }
    if (!S_ISLNK(st.st_mode)) {
        refuse(path, "is " + fileKindOf(st.st_mode) +
                         ", not a save file; it was left as it is. Give the path of a save file "
                         "(a new one is made where nothing stands)");
    }
    std::error_code ec;
    const fs::path target = fs::read_symlink(path, ec);
    const std::string shown = ec ? std::string("its target") : inQuotes(target.string());
    if (::stat(path.c_str(), &st) != 0) {
        refuse(path, "is a symbolic link to " + shown + ", where nothing usable stands (" +
                         std::strerror(errno) +
                         "); no save is created through a link, and the link was left as it "
                         "is. Point it at a save file, or remove it");
    }
    if (!S_ISREG(st.st_mode)) {
        refuse(path, "is a symbolic link to " + shown + ", which is " + fileKindOf(st.st_mode) +
                         ", not a save file; both were left as they are. Point the link at a "
                         "save file, or remove it");
    }
    // The folder that counts is the target's: SQLite resolves the link and
    // keeps its log files beside the file itself.
    const fs::path resolved = fs::canonical(path, ec);
    checkFile(path, ec ? path : resolved.string(), st,
              "is a symbolic link to " + shown + ", which ");
    return Standing::LinkToFile;
}

}  // namespace

std::unique_ptr<PrefStore> PrefStore::open(const std::string& path, OnDamage onDamage,
                                           Commit commit) {
    std::unique_ptr<PrefStore> store = openFile(path, onDamage);
    // A store in memory has nothing to wait for.
    if (commit == Commit::Behind && path != kMemoryPath) {
        store->writer_ = std::make_unique<Writer>();
        store->writer_->thread = std::thread([s = store.get()] { s->writeBatches(); });
    }
    return store;
}

std::unique_ptr<PrefStore> PrefStore::openFile(const std::string& path, OnDamage onDamage) {
    std::unique_ptr<PrefStore> store(new PrefStore(path));
    if (path == kMemoryPath) {
        if (std::optional<Unusable> problem = store->load(SQLITE_OPEN_CREATE)) {
            throw PrefStoreError("cannot create a prefs store in memory: " + problem->why);
        }
        return store;
    }
    // SQLite would open an empty name as a private temporary file, gone at exit.
    if (path.empty()) throw PrefStoreError("the prefs store path is empty; give a file path");
    // "saves/" or "saves/..": the folders would be made, and then refused.
    if (const fs::path name = fs::path(path).filename();
        name.empty() || name == "." || name == "..")
        throw PrefStoreError(
            "the prefs store path " + inQuotes(path) +
            " names a folder, not a file; nothing was created. Give a file path "
            "such as " +
            inQuotes((fs::path(path) / "prefs.sqlite").lexically_normal().string()));
    createParentFolders(path);
    const Standing standing = inspect(path);
    // Before anything is read: a save another session has open is not
    // looked into, let alone moved aside.
    store->lock(standing == Standing::Nothing);
    // Not SQLITE_OPEN_NOFOLLOW: it refuses a link anywhere in the path, such
    // as a home folder reached through one; inspect() has judged the last step.
    const int flags = standing == Standing::Nothing ? SQLITE_OPEN_CREATE : 0;

    std::optional<Unusable> problem = store->load(flags);
    if (!problem) return store;
    store->close();
    if (standing == Standing::Nothing) {
        // The empty file the lock made goes again.
        std::error_code ec;
        if (fs::file_size(path, ec) == 0 && !ec) fs::remove(path, ec);
        throw PrefStoreError("cannot create prefs store " + inQuotes(path) + ": " + problem->why);
    }
    if (standing == Standing::LinkToFile) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(path, ec);
        refuse(path, "is a symbolic link to " + inQuotes(ec ? std::string("?") : target.string()) +
                         ", which " + (problem->damaged ? "is damaged" : "is not a save") + " (" +
                         problem->why +
                         "); both were left as they are, since a file elsewhere is never "
                         "moved through a link. Move or repair the target yourself, or point "
                         "the link at a good save");
    }
    if (!problem->damaged) {
        refuse(path, "is an SQLite database but not a save (" + problem->why +
                         "); it was left as it is. Give the path of a familyday save, or of a "
                         "new file");
    }
    if (onDamage == OnDamage::Refuse) {
        refuse(path, "is damaged (" + problem->why +
                         "); it was left as it is, since this run does not recover damaged "
                         "saves. Move it aside or delete it yourself");
    }

    std::string companions;
    std::string movedTo = moveAside(path, companions);
    store->lock(true);
    if (std::optional<Unusable> fresh = store->load(SQLITE_OPEN_CREATE)) {
        store->close();
        throw PrefStoreError("cannot create a fresh prefs store " + inQuotes(path) +
                             " after moving the damaged one to " + inQuotes(movedTo) + ": " +
                             fresh->why);
    }
    std::string message = "prefs store " + inQuotes(path) + " is damaged (" + problem->why +
                          "); moved it to " + inQuotes(movedTo);
    if (!companions.empty()) message += " (with its " + companions + " files)";
    message += " and started a fresh store";
    store->recoveryMessage_ = std::move(message);
    return store;
}

PrefStore::PrefStore(std::string path) : path_(std::move(path)) {}

PrefStore::~PrefStore() {
    if (!writer_) return;
    try {
        writer_->hand();
    } catch (const PrefStoreError&) {
        // A commit failed: nothing more can be written, and flush() said so.
    }
    {
        std::lock_guard lock(writer_->mutex);
        writer_->stop = true;
        writer_->work.notify_one();
    }
    // Commits what is left first: leaving never drops a handed write.
    writer_->thread.join();
}

void PrefStore::close() {
    deleteEvery_.reset();
    deleteOne_.reset();
    upsert_.reset();
    db_.reset();
    cache_.clear();
}

std::optional<PrefStore::Unusable> PrefStore::load(int openFlags) {
    cache_.clear();
    sqlite3* raw = nullptr;
    const std::string name = sqliteName(path_);
    int rc = sqlite3_open_v2(name.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | openFlags, nullptr);
    db_.reset(raw);  // handed back even on failure, and must be closed then too
    sqlite3* db = db_.get();

    // Damage, if SQLite says the bytes are bad; otherwise the store cannot be
    // opened at all, and the file stays as it is.
    auto problem = [&](std::string_view what, int code) -> Unusable {
        std::string text = std::string(what) + ": " + describe(db, code);
        if (!isDamage(code)) {
            throw PrefStoreError("cannot open prefs store " + inQuotes(path_) + ": " + text +
                                 "; it was left as it is. " + adviceFor(code));
        }
        return {true, std::move(text)};
    };
    auto damaged = [](std::string why) { return Unusable{true, std::move(why)}; };
    auto notASave = [](std::string why) { return Unusable{false, std::move(why)}; };
    auto prepare = [&](const char* sql, Statement& out) {
        sqlite3_stmt* stmt = nullptr;
        int code = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        out.reset(stmt);
        return code;
    };
    auto execute = [&](const char* sql) {
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    };

    if (rc != SQLITE_OK) return problem("cannot open it", rc);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Until the file has passed the checks below nothing may change it, so that
    // a file moved aside keeps its exact bytes; closing a WAL database would
    // otherwise checkpoint the log into it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (sqlite3_db_readonly(db, "main") == 1) {
        throw PrefStoreError("cannot open prefs store " + inQuotes(path_) +
                             ": SQLite can open it only read-only; it was left as it is. Make "
                             "it and its folder writable, or give another save path");
    }

    Statement stmt;
    if ((rc = prepare("PRAGMA quick_check", stmt)) != SQLITE_OK) {
        return problem("cannot read it", rc);
    }
    std::string firstIssue;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        std::string_view row = columnText(stmt.get(), 0);
        if (row != "ok" && firstIssue.empty()) firstIssue = row;
    }
    if (rc != SQLITE_DONE) return problem("cannot read it", rc);
    if (!firstIssue.empty()) return damaged("PRAGMA quick_check reports " + inQuotes(firstIssue));

    // An empty file is a new store; anything else must hold our table.
    if ((rc = prepare("SELECT type, name FROM sqlite_master", stmt)) != SQLITE_OK) {
        return problem("cannot read its schema", rc);
    }
    bool empty = true;
    bool hasTable = false;
    std::string tables;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        empty = false;
        if (columnText(stmt.get(), 0) != "table") continue;
        std::string_view name = columnText(stmt.get(), 1);
        hasTable = hasTable || name == "prefs";
        tables += tables.empty() ? "" : ", ";
        tables += name;
    }
    if (rc != SQLITE_DONE) return problem("cannot read its schema", rc);
    if (!empty && !hasTable) {
        return notASave("it has no 'prefs' table" +
                        (tables.empty() ? "" : " (tables: " + tables + ")"));
    }

    if (hasTable) {
        // Columns are checked by name, declared type and key; each stored value
        // is checked below, so NOT NULL is not required of files made by hand.
        if ((rc = prepare("SELECT name, type, pk FROM pragma_table_info('prefs')", stmt)) !=
            SQLITE_OK) {
            return problem("cannot read its schema", rc);
        }
        bool keyOk = false;
        bool valueOk = false;
        int columns = 0;
        std::string found;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            ++columns;
            std::string name(columnText(stmt.get(), 0));
            std::string type(columnText(stmt.get(), 1));
            const bool pk = sqlite3_column_int(stmt.get(), 2) != 0;
            keyOk = keyOk || (name == "key" && sqlite3_stricmp(type.c_str(), "TEXT") == 0 && pk);
            valueOk = valueOk ||
                      (name == "value" && sqlite3_stricmp(type.c_str(), "INTEGER") == 0 && !pk);
            found += found.empty() ? "" : ", ";
            found += name + (type.empty() ? "" : " " + type) + (pk ? " PRIMARY KEY" : "");
        }
        if (rc != SQLITE_DONE) return problem("cannot read its schema", rc);
        if (columns != 2 || !keyOk || !valueOk) {
            return notASave("table 'prefs' has columns (" + found +
                            "), expected (key TEXT PRIMARY KEY, value INTEGER)");
        }

        if ((rc = prepare("SELECT key, value FROM prefs", stmt)) != SQLITE_OK) {
            return problem("cannot read its table", rc);
        }
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            if (sqlite3_column_type(stmt.get(), 0) != SQLITE_TEXT) {
                return damaged("a key is stored as " + describeValue(stmt.get(), 0) +
                               ", expected text");
            }
            std::string_view key = columnText(stmt.get(), 0);
            const bool isInt = sqlite3_column_type(stmt.get(), 1) == SQLITE_INTEGER;
            const sqlite3_int64 value = sqlite3_column_int64(stmt.get(), 1);
            if (!isInt || value < std::numeric_limits<int32_t>::min() ||
                value > std::numeric_limits<int32_t>::max()) {
                return damaged("key " + inQuotes(key) + " holds " + describeValue(stmt.get(), 1) +
                               ", expected an integer in the 32-bit range");
            }
            // quick_check does not compare the key index with the rows, so a
            // damaged index can still hand out a key twice.
            if (!cache_.emplace(std::string(key), static_cast<int32_t>(value)).second) {
                return damaged("key " + inQuotes(key) + " is stored twice");
            }
        }
        if (rc != SQLITE_DONE) return problem("cannot read its table", rc);
    }
    stmt.reset();
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);

    // Durability. A committed write (when setInt returns, or by the end of
    // the next frame with the writer thread) survives the process being
    // killed. Any committed SQLite transaction already does: its write()
    // calls are complete before the commit returns, and the kernel's page
    // cache outlives the process. We ask for more, synchronous=FULL, which
    // fsyncs the log on every commit so that a commit also survives a power
    // cut or a kernel crash; saved progress is what a player least forgives
    // losing, it is written on rare events (a mission done, a setting
    // changed), and the fsync is paid on the writer thread, not in a frame.
    // WAL rather than a rollback journal: a commit is one append and one
    // fsync instead of rewriting the journal and the file with several
    // fsyncs, and a torn write never touches the committed pages. (NORMAL in
    // WAL mode would also survive SIGKILL, but may drop the latest commits on
    // power loss.) The journal mode is stored in the file; synchronous is per
    // connection and set on every open. A filesystem that refuses WAL leaves
    // the default rollback journal, which FULL makes just as durable.
    //
    // A new save holds nothing to lose yet, so it is made without waiting for
    // the disk (synchronous=OFF: the switch to WAL and the table cost half a
    // dozen fsyncs otherwise, paid by the game before its first frame). The
    // file and its folder are synced once, before the first commit (see
    // syncCreation): a log synced on top of a file that never reached the
    // disk would be thrown away with it after a power cut.
    if ((rc = execute(empty ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=FULL")) != SQLITE_OK) {
        return problem("cannot set how it syncs", rc);
    }
    if ((rc = execute("PRAGMA journal_mode=WAL")) != SQLITE_OK) {
        return problem("cannot switch it to WAL mode", rc);
    }
    if (empty) {
        // WITHOUT ROWID: the key is the only lookup, so the table is its index.
        rc = execute(
            "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) "
            "WITHOUT ROWID");
        if (rc != SQLITE_OK) return problem("cannot create its table", rc);
        if ((rc = execute("PRAGMA synchronous=FULL")) != SQLITE_OK) {
            return problem("cannot set synchronous=FULL", rc);
        }
        creationUnsynced_ = true;
    }

    if ((rc = prepareStatements()) != SQLITE_OK)
        return problem("cannot prepare its statements", rc);
    return std::nullopt;
}

int PrefStore::prepareStatements() {
    auto prepare = [&](const char* sql, Statement& out) {
        sqlite3_stmt* stmt = nullptr;
        int code =
            sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        out.reset(stmt);
        return code;
    };
    int rc = SQLITE_OK;
    if ((rc = prepare("INSERT INTO prefs(key, value) VALUES(?1, ?2) "
                      "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                      upsert_)) != SQLITE_OK ||
        (rc = prepare("DELETE FROM prefs WHERE key = ?1", deleteOne_)) != SQLITE_OK ||
        (rc = prepare("DELETE FROM prefs", deleteEvery_)) != SQLITE_OK)
        return rc;
    return SQLITE_OK;
}

void PrefStore::lock(bool create) {
    lock_.release();
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
    if (fd < 0)
        refuse(path_, std::string("cannot be opened to lock it: ") + std::strerror(errno) +
                          "; nothing was changed");
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        const long holder = why == EWOULDBLOCK ? lockHolder(fd) : 0;
        ::close(fd);
        if (why == EWOULDBLOCK)
            throw PrefStoreError("prefs store " + inQuotes(path_) +
                                 ": the save is in use by another familyday" +
                                 (holder > 0 ? " (pid " + std::to_string(holder) + ")" : "") +
                                 "; it was left as it is. Close that game first, or give another "
                                 "save path");
        refuse(path_,
               std::string("cannot be locked: ") + std::strerror(why) + "; nothing was changed");
    }
    lock_.fd = fd;
}

std::optional<std::string> PrefStore::takeWriteBackNotice() {
    std::unique_lock<std::mutex> lock;
    if (writer_) lock = std::unique_lock(writer_->mutex);
    std::optional<std::string> notice = std::move(writeBackNotice_);
    writeBackNotice_.reset();
    return notice;
}

std::optional<std::string> PrefStore::syncCreation() {
    if (!creationUnsynced_ || lock_.fd < 0) return std::nullopt;
    if (::fdatasync(lock_.fd) != 0)
        return std::string("cannot sync the new save: ") + std::strerror(errno);
    const fs::path folder = fs::path(path_).parent_path();
    const int dir =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0) {
        const int why = errno;
        if (dir >= 0) ::close(dir);
        return "cannot sync the folder of the new save: " + std::string(std::strerror(why));
    }
    ::close(dir);
    creationUnsynced_ = false;
    return std::nullopt;
}

std::optional<std::string> PrefStore::keepAtPath() {
    if (lock_.fd < 0) return std::nullopt;  // in memory
    struct stat open {
    }, there{};
    if (::fstat(lock_.fd, &open) != 0) return std::nullopt;
    const bool stands = ::stat(path_.c_str(), &there) == 0;
    if (stands && there.st_dev == open.st_dev && there.st_ino == open.st_ino) return std::nullopt;
    const std::string what = open.st_nlink == 0 ? "was removed" : "was moved away";
    if (stands)
        return "the save " + what +
               " while the game ran and another file stands at its path now; that file is not "
               "written over, and nothing more is saved";
    // Written whole beside the path first, so that the path only ever holds
    // a complete save.
    try {
        createParentFolders(path_);
    } catch (const PrefStoreError& e) {
        return "the save " + what + " while the game ran and cannot be written back: " + e.what();
    }
    const std::string temp = path_ + ".restore-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db_.get(), "VACUUM INTO ?1", -1, &raw, nullptr);
    Statement vacuum(raw);
    if (rc == SQLITE_OK) rc = sqlite3_bind_text(raw, 1, temp.c_str(), -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK) rc = sqlite3_step(raw);
    vacuum.reset();
    if (rc == SQLITE_OK || rc == SQLITE_DONE) {
        const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) rc = SQLITE_IOERR;
        if (fd >= 0) ::close(fd);
    }
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        ::unlink(temp.c_str());
        return "the save " + what +
               " while the game ran and cannot be written back: " + describe(db_.get(), rc);
    }
    // The old file's log files stand at the path's names, where the new save
    // must find none of its predecessor's. They go with the old file when it
    // was moved (SQLite will not merge them into a file that moved), so that
    // the moved copy opens whole; else they go.
    std::error_code ec;
    const fs::path now = fs::read_symlink("/proc/self/fd/" + std::to_string(lock_.fd), ec);
    const bool movedCopy = !ec && open.st_nlink > 0 && now.is_absolute();
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string log = path_ + suffix;
        if (!pathTaken(log)) continue;
        const std::string beside = now.string() + suffix;
        if (!movedCopy || pathTaken(beside) || (fs::rename(log, beside, ec), ec))
            ::unlink(log.c_str());
    }
    // The connection on the old file goes.
    deleteEvery_.reset();
    deleteOne_.reset();
    upsert_.reset();
    db_.reset();
    // link() refuses to replace a file that appeared meanwhile.
    const bool placed = ::link(temp.c_str(), path_.c_str()) == 0;
    const int why = errno;
    ::unlink(temp.c_str());
    std::string failure;
    if (!placed) failure = std::string("cannot put it back at its path: ") + std::strerror(why);
    if (failure.empty()) {
        sqlite3* db = nullptr;
        rc = sqlite3_open_v2(sqliteName(path_).c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        db_.reset(db);
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(db, 1);
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        }
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = prepareStatements();
        if (rc != SQLITE_OK) failure = "cannot open it again: " + describe(db, rc);
    }
    if (failure.empty()) {
        try {
            lock(false);
        } catch (const PrefStoreError& e) {
            failure = e.what();
        }
    }
    if (!failure.empty())
        return "the save " + what + " while the game ran and was written back whole, but " +
               failure + "; nothing more is saved";
    std::string notice = "prefs store " + inQuotes(path_) + ": the save " + what +
                         " while the game ran; it was written back whole at its path, and the "
                         "game saves there";
    if (writer_) {
        std::lock_guard guard(writer_->mutex);
        writeBackNotice_ = std::move(notice);
    } else {
        writeBackNotice_ = std::move(notice);
    }
    return std::nullopt;
}

int PrefStore::run(sqlite3_stmt* stmt, std::string_view key, std::optional<int32_t> value) {
    int rc = SQLITE_OK;
    if (sqlite3_bind_parameter_count(stmt) >= 1) rc = bindKey(stmt, key);
    if (rc == SQLITE_OK && value) rc = sqlite3_bind_int(stmt, 2, *value);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc;
}

void PrefStore::commit(Statement PrefStore::*which, std::string_view key,
                       std::optional<int32_t> value, std::string_view action) {
    std::optional<std::string> lost = keepAtPath();
    if (!lost) lost = syncCreation();
    if (lost)
        throw PrefStoreError("prefs store " + inQuotes(path_) + ": cannot " + std::string(action) +
                             ": " + *lost);
    // Looked up after the check: a write-back prepares the statements again.
    sqlite3_stmt* stmt = (this->*which).get();
    // Outside BEGIN...COMMIT each statement is its own transaction, committed
    // (with the fsync chosen in load) before sqlite3_step returns.
    const int rc = run(stmt, key, value);
    if (rc != SQLITE_DONE) {
        throw PrefStoreError(
            "prefs store " + inQuotes(path_) + ": cannot " + std::string(action) +
            (sqlite3_bind_parameter_count(stmt) >= 1 ? " key " + inQuotes(key) : "") + ": " +
            describe(db_.get(), rc));
    }
}

void PrefStore::queue(int kind, std::string_view key, int32_t value) {
    writer_->pending.push_back({static_cast<Writer::Kind>(kind), std::string(key), value});
}

void PrefStore::writeBatches() {
    Writer& w = *writer_;
    sqlite3* db = db_.get();
    auto exec = [&](const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); };
    std::vector<const Writer::Batch*> group;
    std::unique_lock lock(w.mutex);
    for (;;) {
        w.work.wait(lock, [&] { return w.stop || (!w.queue.empty() && !w.failure); });
        if (w.queue.empty() || w.failure) return;  // stopping: everything is durable, or cannot be
        // Every batch queued so far goes into one transaction: while the last
        // commit synced, the game went on, and one sync now serves all the
        // frames it made meanwhile. Each frame stays whole: the group is.
        // (A deque keeps its elements in place while the main thread appends.)
        group.clear();
        for (const Writer::Batch& batch : w.queue) group.push_back(&batch);
        lock.unlock();

        // A save removed or moved away is written back first (a new connection).
        std::optional<std::string> lost = keepAtPath();
        if (!lost) lost = syncCreation();
        db = db_.get();
        // IMMEDIATE takes the write lock first, so that a busy file fails
        // here (after the busy timeout), not halfway through the group.
        int rc = lost ? SQLITE_CANTOPEN : exec("BEGIN IMMEDIATE");
        for (const Writer::Batch* batch : group) {
            for (std::size_t i = 0; rc == SQLITE_OK && i < batch->writes.size(); ++i) {
                const Writer::Write& write = batch->writes[i];
                switch (write.kind) {
                    case Writer::Set:
                        rc = run(upsert_.get(), write.key, write.value);
                        break;
                    case Writer::Delete:
                        rc = run(deleteOne_.get(), write.key, std::nullopt);
                        break;
                    case Writer::DeleteAll:
                        rc = run(deleteEvery_.get(), {}, std::nullopt);
                        break;
                }
                if (rc == SQLITE_DONE) rc = SQLITE_OK;
            }
        }
        // COMMIT returns once the log is fsynced (synchronous=FULL).
        if (rc == SQLITE_OK) rc = exec("COMMIT");
        std::optional<PrefCommitError> failure;
        if (rc != SQLITE_OK) {
            // SQLite clears the errno of a full disk; the system's words are still these.
            const int sysErr = lost                         ? 0
                               : (rc & 0xff) == SQLITE_FULL ? ENOSPC
                                                            : sqlite3_system_errno(db);
            std::string reason = lost ? *lost : describe(db, rc);
            if (sysErr != 0) reason += ": " + std::string(std::strerror(sysErr));
            std::vector<Writer::Write> writes;
            for (const Writer::Batch* batch : group)
                writes.insert(writes.end(), batch->writes.begin(), batch->writes.end());
            // Each key once, in the order first written: frames of a group
            // often write the same key.
            std::vector<std::string> keys;
            for (const Writer::Write& write : writes)
                if (write.kind != Writer::DeleteAll &&
                    std::find(keys.begin(), keys.end(), write.key) == keys.end())
                    keys.push_back(write.key);
            failure.emplace(
                "prefs store " + inQuotes(path_) + ": cannot save " +
                    (group.size() == 1 ? std::string("a frame's writes")
                                       : std::to_string(group.size()) + " frames' writes") +
                    " (" + Writer::describe(writes) + "): " + reason +
                    "; the file holds every write before them",
                std::move(keys), reason);
            if (db && !sqlite3_get_autocommit(db)) exec("ROLLBACK");
        }

        lock.lock();
        if (failure) {
            w.failure = std::move(failure);
        } else {
            w.durable = group.back()->number;
            w.queue.erase(w.queue.begin(),
                          w.queue.begin() + static_cast<std::ptrdiff_t>(group.size()));
        }
        w.settled.notify_all();
    }
}

void PrefStore::endFrame() {
    if (!writer_) return;
    writer_->hand();
}

void PrefStore::savePoint() {
    if (writer_) writer_->hand();
}

void PrefStore::flush() {
    if (!writer_) return;
    writer_->hand();
    // `handed` changes only on the main thread, so it is read unlocked here.
    writer_->waitFor(writer_->handed);
}

uint64_t PrefStore::framesHanded() const {
    if (!writer_) return 0;
    std::lock_guard lock(writer_->mutex);
    return writer_->handed;
}

uint64_t PrefStore::framesDurable() const {
    if (!writer_) return 0;
    std::lock_guard lock(writer_->mutex);
    return writer_->durable;  // a failed batch never becomes durable
}

void PrefStore::notify(std::string_view key, std::optional<int32_t> value) {
    if (!observer_) return;
    // Called through a copy so that an observer may replace itself.
    Observer fn = observer_;
    fn(key, value);
}

void PrefStore::setInt(std::string_view key, int32_t value) {
    auto it = cache_.lower_bound(key);
    const bool found = it != cache_.end() && it->first == key;
    if (found && it->second == value) return;
    if (writer_) {
        queue(Writer::Set, key, value);
    } else {
        commit(&PrefStore::upsert_, key, value, "write");
    }
    if (found) {
        it->second = value;
    } else {
        cache_.emplace_hint(it, key, value);
    }
    notify(key, value);
}

void PrefStore::deleteKey(std::string_view key) {
    auto it = cache_.find(key);
    if (it == cache_.end()) return;
    if (writer_) {
        queue(Writer::Delete, key, 0);
    } else {
        commit(&PrefStore::deleteOne_, key, std::nullopt, "delete");
    }
    cache_.erase(it);
    notify(key, std::nullopt);
}

void PrefStore::deleteAll() {
    if (cache_.empty()) return;
    if (writer_) {
        queue(Writer::DeleteAll, {}, 0);
    } else {
        commit(&PrefStore::deleteEvery_, {}, std::nullopt, "delete all keys");
    }
    auto removed = std::move(cache_);
    cache_.clear();
    for (const auto& entry : removed) notify(entry.first, std::nullopt);
}

std::vector<std::pair<std::string, int32_t>> PrefStore::entries() const {
    return {cache_.begin(), cache_.end()};
}

std::string defaultPrefsPath(std::string_view buildName) {
    if (buildName.empty() || buildName == "." || buildName == ".." ||
        buildName.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        throw std::invalid_argument("build name " + inQuotes(buildName) +
                                    " must be a single folder name (not empty, '.' or '..', "
                                    "no '/')");
    }
    fs::path base;
    // The XDG rules say a relative XDG_DATA_HOME is invalid and to be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME");
        xdg && *xdg && fs::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        base = homeFolder() / ".local" / "share";
    }
    return (base / "familyday" / std::string(buildName) / "prefs.sqlite").string();
}

}  // namespace engine
