#pragma once
// The game's saved progress: a persistent map from string keys to int32 values,
// kept in one SQLite file. Reads never touch the disk (everything is cached at
// open); every write is committed before it returns, so a crash right after a
// setInt loses nothing.
//
// One PrefStore per file and per process: the cache assumes nobody else writes
// the file while it is open. Not thread-safe; use it from one thread.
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

// Thrown when the store cannot be used at all (no fresh store can be created,
// the file is locked by another process) or when a write fails. The message
// names the file and the SQLite error.
class PrefStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {
struct SqliteCloser {
    void operator()(sqlite3* db) const noexcept;
};
struct SqliteFinalizer {
    void operator()(sqlite3_stmt* stmt) const noexcept;
};
}  // namespace detail

class PrefStore final : public Prefs {
public:
    // path: a file path, or ":memory:" for a store that lives only as long as
    // the object. Parent folders are created. A damaged or unreadable file is
    // moved aside (see recoveryMessage) instead of failing the open.
    static std::unique_ptr<PrefStore> open(const std::string& path);

    ~PrefStore();
    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;

    int32_t getInt(std::string_view key) const { return getInt(key, 0); }
    int32_t getInt(std::string_view key, int32_t fallback) const override {
        auto it = cache_.find(key);
        return it == cache_.end() ? fallback : it->second;
    }
    bool hasKey(std::string_view key) const override { return cache_.find(key) != cache_.end(); }

    // Committed when they return; throw PrefStoreError (store unchanged) if the
    // write fails. Writes that would change nothing are skipped and not observed.
    void setInt(std::string_view key, int32_t value) override;
    void deleteKey(std::string_view key) override;
    void deleteAll() override;
    // Writes are already durable; kept so callers can mark save points.
    void flush() override {}

    std::vector<std::pair<std::string, int32_t>> entries() const override;  // sorted by key
    const std::string& path() const { return path_; }

    // Set when open() had to move a damaged file aside: names the file, where
    // it went and why. The caller should report it as an error.
    const std::optional<std::string>& recoveryMessage() const { return recoveryMessage_; }

    // Called after each write or delete that changed the store (nullopt for a
    // deleted key; deleteAll reports every removed key). Setting replaces it.
    void setObserver(Observer fn) override { observer_ = std::move(fn); }

private:
    explicit PrefStore(std::string path) : path_(std::move(path)) {}
    using Statement = std::unique_ptr<sqlite3_stmt, detail::SqliteFinalizer>;
    // Opens path_ and fills the cache. Returns why the file is unusable, or
    // nullopt on success; throws for problems that are not the file's fault.
    std::optional<std::string> load();
    void close();
    // Binds what stmt takes (key, then value), runs it as its own transaction.
    void commit(sqlite3_stmt* stmt, std::string_view key, std::optional<int32_t> value,
                std::string_view action);
    void notify(std::string_view key, std::optional<int32_t> value);

    std::string path_;
    std::optional<std::string> recoveryMessage_;
    // std::less<> gives string_view lookups without building a std::string.
    std::map<std::string, int32_t, std::less<>> cache_;
    Observer observer_;
    std::unique_ptr<sqlite3, detail::SqliteCloser> db_;  // declared before the
    Statement upsert_;                                   // statements so that it
    Statement deleteOne_;                                // is closed after them
    Statement deleteEvery_;
};

// $XDG_DATA_HOME/familyday/<buildName>/prefs.sqlite, or
// ~/.local/share/familyday/<buildName>/prefs.sqlite when XDG_DATA_HOME is unset,
// empty or relative. Throws std::invalid_argument for a build name that is not
// a single path component, PrefStoreError when no home folder can be found.
std::string defaultPrefsPath(std::string_view buildName);

}  // namespace engine
