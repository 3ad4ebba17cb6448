/*
 * Keeps int32 values in a map sorted by key and tells the observer of each change once the map
 * already holds it.
 */
#include "engine/core/prefs.h"

namespace engine {

int32_t MemoryPrefs::getInt(std::string_view key, int32_t fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

bool MemoryPrefs::hasKey(std::string_view key) const {
    return values_.find(key) != values_.end();
}

void MemoryPrefs::setInt(std::string_view key, int32_t value) {
    // One search serves both cases: it finds the key or gives the place to insert it.
    auto it = values_.lower_bound(key);
    if (it != values_.end() && it->first == key) {
        if (it->second == value) return;
        it->second = value;
    } else {
        values_.emplace_hint(it, key, value);
    }
    notify(key, value);
}

void MemoryPrefs::deleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    notify(key, std::nullopt);
}

void MemoryPrefs::deleteAll() {
    // Emptying the map first means the observer finds no old keys, and may write new ones without
    // disturbing the loop over the removed entries.
    auto removed = std::move(values_);
    values_.clear();
    for (const auto& entry : removed) notify(entry.first, std::nullopt);
}

std::vector<std::pair<std::string, int32_t>> MemoryPrefs::entries() const {
    return {values_.begin(), values_.end()};
}

void MemoryPrefs::notify(std::string_view key, std::optional<int32_t> value) {
    if (!observer_) return;
    // Called through a copy so that an observer may replace itself.
    Observer fn = observer_;
    fn(key, value);
}

}  // namespace engine
