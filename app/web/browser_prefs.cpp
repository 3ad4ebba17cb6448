/*
 * Keeps the saved values in memory and mirrors them to one stored entry. The constructor loads the
 * entry once; after that reads and writes work on values_, and a change just sets dirty_. endFrame
 * turns all the values into one JSON text and replaces the entry, clearing dirty_ when the storage
 * reports success. A failed first read switches writable_ off, which holds endFrame back until
 * reset.
 */
#include "app/web/browser_prefs.h"

#include <fmt/format.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace familyday::web {

BrowserPrefs::BrowserPrefs(std::unique_ptr<SaveStorage> storage) : storage_(std::move(storage)) {
    std::optional<std::string> text;
    try {
        text = storage_->read();
    } catch (const std::exception& e) {
        // Writing now could replace a save that is only out of reach.
        writable_ = false;
        message_ = fmt::format(
            "Progress cannot be read from {} ({}); this game starts afresh and saves nothing, so "
            "that the saved progress stays as it is.",
            storage_->describe(), e.what());
        recovery_ = message_;
        return;
    }
    if (!text) return;
    std::string why;
    auto values = decode(*text, why);
    if (!values) {
        // Set aside before play begins, because writable_ stays true here and the first endFrame
        // after a change replaces the damaged entry.
        const std::string failed = storage_->keepAside(*text);
        message_ = failed.empty()
                       ? fmt::format(
                             "The saved progress in {} is damaged ({}); it was kept aside and "
                             "this game starts afresh.",
                             storage_->describe(), why)
                       : fmt::format(
                             "The saved progress in {} is damaged ({}) and could not be kept "
                             "aside ({}); this game starts afresh.",
                             storage_->describe(), why, failed);
        // A copy of its own: the next good write clears message_, and recoveryMessage() must still
        // tell what happened at the start.
        recovery_ = message_;
        return;
    }
    // Goes to values_ directly, so loading does not set dirty_ and cause a write of what was just
    // read.
    for (const auto& [key, value] : *values) values_.setInt(key, value);
}

void BrowserPrefs::setInt(std::string_view key, int32_t value) {
    if (values_.hasKey(key) && values_.getInt(key) == value) return;
    values_.setInt(key, value);
    dirty_ = true;
}

void BrowserPrefs::deleteKey(std::string_view key) {
    if (!values_.hasKey(key)) return;
    values_.deleteKey(key);
    dirty_ = true;
}

void BrowserPrefs::deleteAll() {
    if (values_.entries().empty()) return;
    values_.deleteAll();
    dirty_ = true;
}

void BrowserPrefs::endFrame() {
    if (!dirty_ || !writable_) return;
    const std::string failed = storage_->write(encode(values_.entries()));
    if (!failed.empty()) {
        message_ = fmt::format(
            "Progress could not be saved in {} ({}); the game goes on and saves again at the next "
            "change.",
            storage_->describe(), failed);
        // dirty_ stays set, so the next endFrame tries again.
        return;
    }
    dirty_ = false;
    message_.clear();
}

void BrowserPrefs::reset() {
    values_.deleteAll();
    dirty_ = false;
    // Lifts the ban set by a failed read, so later changes are saved again.
    writable_ = true;
    const std::string failed = storage_->remove();
    message_ = failed.empty() ? std::string()
                              : fmt::format("The saved progress in {} could not be removed ({}).",
                                            storage_->describe(), failed);
}

std::string BrowserPrefs::encode(const std::vector<std::pair<std::string, int32_t>>& values) {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    for (const auto& [key, value] : values) o[key] = value;
    return o.dump();
}

std::optional<std::vector<std::pair<std::string, int32_t>>> BrowserPrefs::decode(
    std::string_view text, std::string& why) {
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        why = "expected a JSON object of saved values";
        return std::nullopt;
    }
    std::vector<std::pair<std::string, int32_t>> out;
    for (const auto& [key, value] : j.items()) {
        // An unsigned value above int64's range turns negative in get<int64_t>:
        // 18446744073709551615 becomes -1 and passes both signed tests, so it is compared once
        // more as uint64_t. 3000000000 already fails the signed test. One bad key refuses the
        // whole save.
        if (key.empty() || !value.is_number_integer() ||
            value.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
            value.get<int64_t>() > std::numeric_limits<int32_t>::max() ||
            (value.is_number_unsigned() &&
             value.get<uint64_t>() > uint64_t(std::numeric_limits<int32_t>::max()))) {
            why = fmt::format("key \"{}\": expected a whole number from {} to {}, found {}", key,
                              std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max(), value.dump());
            return std::nullopt;
        }
        out.emplace_back(key, static_cast<int32_t>(value.get<int64_t>()));
    }
    return out;
}

}  // namespace familyday::web
