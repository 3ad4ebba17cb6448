#pragma once
// The game's saved progress: a persistent map from string keys to int32 values,
// kept in one SQLite file. Reads never touch the disk (everything is cached at
// open). Writes are durable (committed with an fsync) either before setInt
// returns, or, so that no frame waits on the disk, soon after the frame that
// made them, in the background (see Commit).
//
// One PrefStore per file and per process: the cache assumes nobody else writes
// the file while it is open. Not thread-safe; use it from one thread (its
// writer thread, if any, is its own business).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/prefs.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// Thrown when the store cannot be used at all, or when a write fails. The
// message names the path, says what stands there and what to do about it.
// Whatever stands at the path is left exactly as it was.
class PrefStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A frame's writes that could not be committed: which keys, and why in the
// system's words (a full disk: "No space left on device").
class PrefCommitError : public PrefStoreError {
public:
    PrefCommitError(const std::string& message, std::vector<std::string> keys, std::string reason)
        : PrefStoreError(message), keys(std::move(keys)), reason(std::move(reason)) {}
    std::vector<std::string> keys;
    std::string reason;
};

namespace detail {
struct SqliteCloser {
    void operator()(sqlite3* db) const noexcept;
};
struct SqliteFinalizer {
    void operator()(sqlite3_stmt* stmt) const noexcept;
};
// The descriptor that holds the session's lock on the save; closed last.
struct SaveLock {
    SaveLock() = default;
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;
    ~SaveLock();
    void release();
    int fd = -1;
};
}  // namespace detail

class PrefStore final : public Prefs {
public:
    enum class OnDamage {
        MoveAside,  // rename a damaged save to <path>.corrupt-N and start afresh
        Refuse,     // leave it where it is and throw (QA runs that must not recover)
    };

    enum class Commit {
        // Each write is its own transaction, durable when setInt returns.
        EachWrite,
        // A writer thread commits the writes in order, each frame's whole
        // (one transaction for all the frames handed while the commit before
        // was syncing); endFrame() hands a frame's writes over and does not
        // wait for the disk. framesDurable() tells how far the file has got.
        // The main thread waits only in flush(), on leaving, and when the
        // disk is so slow that many frames' writes are still to be committed.
        Behind,
    };
    // Frames whose writes may wait for the writer before the game waits for
    // it. A commit takes every batch queued while the one before was syncing,
    // so on a sound disk the queue seldom holds more than one; the bound is
    // for a disk that stalls, or a game that writes on every frame faster
    // than the disk syncs.
    static constexpr uint64_t kMaxFramesBehind = 64;

    // path: a file path (always a plain name, never an SQLite URI), or
    // ":memory:" for a store that lives only as long as the object. Parent
    // folders are created, and a missing file is created; a path that names
    // a folder ("saves/", "saves/..") throws and creates nothing.
    //
    // Only a regular file, directly at path, whose content is damaged (SQLite
    // reports it corrupt or not a database, or our own table holds rows that
    // no store writes) is moved aside, and only with OnDamage::MoveAside; see
    // recoveryMessage. Anything else throws PrefStoreError and changes
    // nothing: a folder, device, FIFO or socket at path; a read-only file or
    // folder (by the mode bits too, so that root, who may write anyway, also
    // leaves a save its owner made read-only alone); a file of another user;
    // a locked file; an SQLite database that is not a save.
    //
    // The save is locked (an advisory flock on the file) for as long as the
    // store is open: a second store on it, in this process or another, throws
    // "the save is in use by another familyday (pid N)". Before each commit
    // the store compares the file it has open with what stands at the path:
    // a save removed (its folder too) or renamed while it is open is written
    // back whole at its path and play goes on there (writeBackNotice says
    // so); when something else stands at the path now, the commit fails.
    //
    // A symbolic link is followed to a regular file, which is then used as
    // the save (SQLite keeps its log files beside the target). If that file
    // is damaged the open fails instead: a file somewhere else is never
    // renamed through a link, and renaming the link would leave the damaged
    // target where the player keeps it. A link to anything else, or to
    // nothing, fails too; no save is ever created through a link.
    static std::unique_ptr<PrefStore> open(const std::string& path,
                                           OnDamage onDamage = OnDamage::MoveAside,
                                           Commit commit = Commit::EachWrite);

    ~PrefStore();
    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;

    int32_t getInt(std::string_view key) const { return getInt(key, 0); }
    int32_t getInt(std::string_view key, int32_t fallback) const override {
        auto it = cache_.find(key);
        return it == cache_.end() ? fallback : it->second;
    }
    bool hasKey(std::string_view key) const override { return cache_.find(key) != cache_.end(); }

    // Seen by reads at once. EachWrite: committed when they return; throw
    // PrefStoreError (store unchanged) if the write fails. Behind: kept
    // for the frame's batch; a failed commit shows in endFrame() or flush().
    // Writes that would change nothing are skipped and not observed.
    void setInt(std::string_view key, int32_t value) override;
    void deleteKey(std::string_view key) override;
    void deleteAll() override;

    // The end of a frame (Behind; nothing to do otherwise): hands the writes
    // made since the last call to the writer, as the next frame's batch
    // (counted by framesHanded() when it holds any). Waits only while many
    // batches are not yet durable. Throws PrefStoreError, naming the writes
    // not saved, once a commit has failed; the file then holds every write
    // before them.
    void endFrame() override;
    // A save point the game marks: hands the writes so far over at once,
    // without waiting for the disk (EachWrite: they are durable already).
    void savePoint() override;
    // Waits until every write made so far is durable (throws as endFrame).
    // The destructor does the same, but cannot report a failure.
    void flush() override;
    // Batches handed to the writer so far, and how many of them are durable
    // (in order: batch n durable means every batch before it is too). Both
    // stay 0 for a store that commits each write at once.
    uint64_t framesHanded() const override;
    uint64_t framesDurable() const override;

    std::vector<std::pair<std::string, int32_t>> entries() const override;  // sorted by key
    const std::string& path() const { return path_; }

    // Set when open() had to move a damaged file aside: names the file, where
    // it went and why. The caller should report it as an error.
    const std::optional<std::string>& recoveryMessage() const override { return recoveryMessage_; }
    // Once after the save was written back at its path (see open): what
    // happened, for a warning. Empty otherwise.
    std::optional<std::string> takeWriteBackNotice() override;

    // Called after each write or delete that changed the store (nullopt for a
    // deleted key; deleteAll reports every removed key). Setting replaces it.
    void setObserver(Observer fn) override { observer_ = std::move(fn); }

private:
    explicit PrefStore(std::string path);
    static std::unique_ptr<PrefStore> openFile(const std::string& path, OnDamage onDamage);
    using Statement = std::unique_ptr<sqlite3_stmt, detail::SqliteFinalizer>;
    struct Unusable {
        bool damaged;  // false: a sound database, but not a save
        std::string why;
    };
    // Opens path_ (openFlags added to read-write) and fills the cache.
    // Returns why the file cannot serve as the save, or nullopt on success;
    // throws PrefStoreError for problems that are not the content's fault
    // (locks, permissions, I/O).
    std::optional<Unusable> load(int openFlags);
    void close();
    // Binds what stmt takes (key, then value) and runs it; the SQLite result.
    int run(sqlite3_stmt* stmt, std::string_view key, std::optional<int32_t> value);
    // Runs stmt as its own transaction; throws PrefStoreError if it fails.
    void commit(Statement PrefStore::*stmt, std::string_view key, std::optional<int32_t> value,
                std::string_view action);
    struct Writer;
    // Adds a write to the frame's batch (Behind).
    void queue(int kind, std::string_view key, int32_t value);
    // The writer thread: commits batches in order, those queued together in one
    // transaction.
    void writeBatches();
    void notify(std::string_view key, std::optional<int32_t> value);
    // Locks the save at path_ (creating an empty file when `create`), or
    // throws naming who holds it.
    void lock(bool create);
    // Before a commit: the open file still stands at the path, or the whole
    // save has been written back there. Throws PrefStoreError when neither.
    std::optional<std::string> keepAtPath();
    // Before the first commit to a save made by this store: syncs the file
    // and its folder. Why not, in the system's words, when that fails.
    std::optional<std::string> syncCreation();
    // The connection's statements, prepared again after a write-back.
    int prepareStatements();

    std::string path_;
    std::optional<std::string> recoveryMessage_;
    // std::less<> gives string_view lookups without building a std::string.
    std::map<std::string, int32_t, std::less<>> cache_;
    Observer observer_;
    detail::SaveLock lock_;                       // released after the database is closed
    bool creationUnsynced_ = false;               // a new save, not yet synced (see syncCreation)
    std::optional<std::string> writeBackNotice_;  // guarded by the writer's mutex when it runs
    std::unique_ptr<sqlite3, detail::SqliteCloser> db_;  // declared before the
    Statement upsert_;                                   // statements so that it
    Statement deleteOne_;                                // is closed after them
    Statement deleteEvery_;
    std::unique_ptr<Writer> writer_;  // last: stopped before the statements go
};

// $XDG_DATA_HOME/familyday/<buildName>/prefs.sqlite, or
// ~/.local/share/familyday/<buildName>/prefs.sqlite when XDG_DATA_HOME is unset,
// empty or relative. Throws std::invalid_argument for a build name that is not
// a single path component, PrefStoreError when no home folder can be found.
std::string defaultPrefsPath(std::string_view buildName);

}  // namespace engine
