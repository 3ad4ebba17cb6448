#pragma once
// The save in a browser: the same key -> int32 store the game uses natively,
// kept in one entry of the page's persistent storage (localStorage, one
// entry per build) as a JSON object. Reads come from memory; a frame's
// writes are written at its end as one replacement of the whole entry, so
// the stored save is always the state at the end of some frame: all of a
// frame's writes or none of them.
//
// Storage that is full, blocked or gone does not stop the game: the writes
// stay in memory, the failure is kept for the page to show, and every later
// frame with writes tries again. A save that cannot be read is never
// written over.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/prefs.h"

namespace familyday::web {

// Where the entry lives: the page's localStorage in the browser, a string in
// the tests.
class SaveStorage {
public:
    virtual ~SaveStorage() = default;
    // The stored text; nullopt when there is none. Throws std::runtime_error
    // (saying why) when the storage cannot be read at all.
    virtual std::optional<std::string> read() = 0;
    // Replaces the stored text in one step; an empty string on success, else
    // why it failed (the stored text is then unchanged).
    virtual std::string write(const std::string& text) = 0;
    virtual std::string remove() = 0;
    // Keeps a damaged save's text in an entry of its own beside the save, so
    // that starting afresh loses nothing; an empty string on success.
    virtual std::string keepAside(const std::string& text) = 0;
    // Where the save is, for messages ("this browser's storage, entry ...").
    virtual std::string describe() const = 0;
};

class BrowserPrefs final : public engine::Prefs {
public:
    // Reads the stored save. Text that is not a save (not a JSON object of
    // integer values in int32's range) is kept aside as it was (see
    // SaveStorage::keepAside) and the game starts afresh; message() says so.
    explicit BrowserPrefs(std::unique_ptr<SaveStorage> storage);

    using Prefs::getInt;
    int32_t getInt(std::string_view key, int32_t fallback) const override {
        return values_.getInt(key, fallback);
    }
    bool hasKey(std::string_view key) const override { return values_.hasKey(key); }
    void setInt(std::string_view key, int32_t value) override;
    void deleteKey(std::string_view key) override;
    void deleteAll() override;
    // The end of a frame: stores this frame's writes, if any, as one entry.
    // Never throws: a failure is kept in message() and the game goes on.
    void endFrame() override;
    void flush() override { endFrame(); }
    std::vector<std::pair<std::string, int32_t>> entries() const override {
        return values_.entries();
    }
    void setObserver(Observer fn) override { values_.setObserver(std::move(fn)); }

    // Set when the stored save could not be read or was damaged (what
    // message() said then), for the game's log.
    const std::optional<std::string>& recoveryMessage() const override { return recovery_; }

    // Writes made but not stored yet (the last store failed, or none since).
    bool pending() const { return dirty_; }
    // What the player should be told about the save now: empty when all is
    // well. Set by a failed read or write, cleared by the next good write.
    const std::string& message() const { return message_; }
    // Forgets every saved value and removes the stored entry (also one that
    // could not be read).
    void reset();

    // The text stored for these values (a JSON object, keys in order).
    static std::string encode(const std::vector<std::pair<std::string, int32_t>>& values);
    // The values in a stored text; nullopt with `why` set when it is not a save.
    static std::optional<std::vector<std::pair<std::string, int32_t>>> decode(std::string_view text,
                                                                              std::string& why);

private:
    std::unique_ptr<SaveStorage> storage_;
    engine::MemoryPrefs values_;
    bool dirty_ = false;
    bool writable_ = true;  // false when the stored save could not be read
    std::string message_;
    std::optional<std::string> recovery_;
};

}  // namespace familyday::web
