/*
 * One table ties JSON keys to the static string fields, and both loading and resetting walk it.
 * Loading runs in two phases: it first collects the checked values in locals, throwing on the
 * first wrong one, then moves them into the fields. The integer bundle number travels beside the
 * table because the table holds only strings.
 */
#include "game/services/add_ids.h"

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/core/registry.h"

namespace game {

std::string AddIds::BannerUnitId;
std::string AddIds::InterstitialUnitId;
std::string AddIds::NativeBannerUnitId;
std::string AddIds::RewardedUnitId;
std::string AddIds::NetworkAppId;
std::string AddIds::propertyID = "------";
std::string AddIds::AppName = "Android";
std::string AddIds::Package;
std::string AddIds::Version = "1.1";
int AddIds::Bundle = 1;
std::string AddIds::KeyPass;
std::string AddIds::KeyPath;
std::string AddIds::AppleAppID;
std::string AddIds::SdkKey;
std::string AddIds::StoreUrlPrefix;
std::string AddIds::DeveloperPage;
std::string AddIds::PrivacyPolicy;

namespace {

constexpr std::size_t kSdkKeyLength = 86;

struct TextKey {
    const char* key;
    std::string* field;
};

// A row here makes a field both loadable and cleared by reset(). A field whose default is not
// empty also needs its default put back there, after the clearing loop.
const TextKey kTextKeys[] = {
    {"sdkKey", &AddIds::SdkKey},
    {"bannerUnitId", &AddIds::BannerUnitId},
    {"interstitialUnitId", &AddIds::InterstitialUnitId},
    {"nativeBannerUnitId", &AddIds::NativeBannerUnitId},
    {"rewardedUnitId", &AddIds::RewardedUnitId},
    {"networkAppId", &AddIds::NetworkAppId},
    {"storeUrlPrefix", &AddIds::StoreUrlPrefix},
    {"developerPage", &AddIds::DeveloperPage},
    {"privacyPolicy", &AddIds::PrivacyPolicy},
    {"package", &AddIds::Package},
    {"propertyId", &AddIds::propertyID},
    {"appName", &AddIds::AppName},
    {"version", &AddIds::Version},
    {"appleAppId", &AddIds::AppleAppID},
};

// Tests bytes against ASCII ranges, so the locale plays no part and a two-byte UTF-8 letter counts
// as two bad characters.
bool isKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

[[noreturn]] void badKey(std::string_view key, std::string_view expected, std::string_view found) {
    throw std::invalid_argument(
        fmt::format("settings key {}: expected {}, found {}", key, expected, found));
}

}  // namespace

void AddIds::load(const nlohmann::json& settings) {
    if (!settings.is_object()) badKey("settings", "an object", engine::describeJson(settings));

    // Everything is checked before anything is assigned, so a bad file
    // leaves the previous values whole.
    std::vector<std::pair<std::string*, std::string>> texts;
    for (const TextKey& k : kTextKeys) {
        auto it = settings.find(k.key);
        if (it == settings.end()) continue;
        if (!it->is_string()) badKey(k.key, "a string", engine::describeJson(*it));
        texts.emplace_back(k.field, it->get<std::string>());
    }
    // The loop above has already refused an sdkKey that is not a string, which get_ref relies on.
    // An 86-character key with one space in it is reported as "86 characters, 1 of them not
    // allowed".
    if (auto key = settings.find("sdkKey"); key != settings.end()) {
        // Describe the token by its shape only: it is a secret of the build.
        const std::string& v = key->get_ref<const std::string&>();
        std::size_t bad = 0;
        for (char c : v) bad += isKeyChar(c) ? 0 : 1;
        if (v.size() != kSdkKeyLength || bad != 0)
            badKey("sdkKey",
                   fmt::format("a token of {} letters, digits, '-' or '_'", kSdkKeyLength),
                   fmt::format("{} characters, {} of them not allowed", v.size(), bad));
    }
    std::optional<int> bundle;
    if (auto it = settings.find("bundle"); it != settings.end()) {
        // The type test must come first: get on a string value would throw the JSON library's own
        // exception instead of std::invalid_argument.
        const bool fits = it->is_number_integer() &&
                          it->get<int64_t>() >= std::numeric_limits<int>::min() &&
                          it->get<int64_t>() <= std::numeric_limits<int>::max();
        if (!fits) badKey("bundle", "an integer", engine::describeJson(*it));
        bundle = static_cast<int>(it->get<int64_t>());
    }

    // Nothing from here on throws, since moving strings and copying an int cannot fail.
    for (auto& [field, value] : texts) *field = std::move(value);
    if (bundle) Bundle = *bundle;
}

void AddIds::reset() {
    // This also empties propertyID, AppName and Version, so their defaults must be assigned after
    // it.
    for (const TextKey& k : kTextKeys) k.field->clear();
    propertyID = "------";
    AppName = "Android";
    Version = "1.1";
    Bundle = 1;
    KeyPass.clear();
    KeyPath.clear();
}

}  // namespace game
