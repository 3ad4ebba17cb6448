#pragma once
// The save store as the world and the game see it: a map from string keys to
// int32 values. engine/save implements it on an SQLite file (PrefStore); a
// world that was given no store keeps one in memory (MemoryPrefs); the web
// build keeps it in the browser's storage.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Prefs {
public:
    using Observer = std::function<void(std::string_view key, std::optional<int32_t> value)>;

    virtual ~Prefs() = default;

    int32_t getInt(std::string_view key) const { return getInt(key, 0); }
    virtual int32_t getInt(std::string_view key, int32_t fallback) const = 0;
    virtual bool hasKey(std::string_view key) const = 0;

    // Writes that would change nothing are skipped and not observed.
    virtual void setInt(std::string_view key, int32_t value) = 0;
    virtual void deleteKey(std::string_view key) = 0;
    virtual void deleteAll() = 0;
    // Returns once every write so far is on disk.
    virtual void flush() = 0;
    // A save point the game marks: the writes so far are to be saved now,
    // before the frame ends. A store that saves behind the game hands them on
    // without waiting for the disk; the others save them as flush() does.
    virtual void savePoint() { flush(); }

    // What a session (engine/headless/session.h) asks of the save it plays
    // on, for a store whose writes are committed behind the game; a store
    // that writes at once keeps these defaults.
    // The end of a frame: hands its writes over. Throws (naming the writes
    // not saved) once a commit has failed.
    virtual void endFrame() {}
    // Batches of writes handed over so far, and how many of them are durable,
    // in order (the first n). A write made before the n-th batch was handed
    // is durable once framesDurable() reaches n.
    virtual uint64_t framesHanded() const { return 0; }
    virtual uint64_t framesDurable() const { return 0; }
    // Set when opening had to put a damaged save aside: what happened, for
    // an error line.
    virtual const std::optional<std::string>& recoveryMessage() const {
        static const std::optional<std::string> none;
        return none;
    }
    // Once after something out of the store's control happened to the save
    // and the store mended it: what, for a warning. Empty otherwise.
    virtual std::optional<std::string> takeWriteBackNotice() { return std::nullopt; }

    virtual std::vector<std::pair<std::string, int32_t>> entries() const = 0;  // sorted by key

    // Called after each write or delete that changed the store (nullopt for a
    // deleted key; deleteAll reports every removed key, in key order).
    // Setting replaces it.
    virtual void setObserver(Observer fn) = 0;
};

// Lives as long as the object; for worlds that were given no store.
class MemoryPrefs final : public Prefs {
public:
    using Prefs::getInt;
    int32_t getInt(std::string_view key, int32_t fallback) const override;
    bool hasKey(std::string_view key) const override;
    void setInt(std::string_view key, int32_t value) override;
    void deleteKey(std::string_view key) override;
    void deleteAll() override;
    void flush() override {}
    std::vector<std::pair<std::string, int32_t>> entries() const override;
    void setObserver(Observer fn) override { observer_ = std::move(fn); }

private:
    void notify(std::string_view key, std::optional<int32_t> value);

    std::map<std::string, int32_t, std::less<>> values_;
    Observer observer_;
};

}  // namespace engine
