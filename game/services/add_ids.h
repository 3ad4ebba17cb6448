#pragma once
// The build's ad and store settings, held in static fields so that any
// component can read them without a scene reference. The values come from
// the "settings" object of content/builds/<name>.json; nothing is compiled in
// but the fixed identity fields below.
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/component.h"

namespace game {

// A component class only so that a scene may carry it; code never makes one.
class AddIds : public engine::Component {
public:
    static std::string BannerUnitId;
    static std::string InterstitialUnitId;
    static std::string NativeBannerUnitId;  // the MREC's unit
    static std::string RewardedUnitId;
    static std::string NetworkAppId;
    static std::string propertyID;
    static std::string AppName;
    static std::string Package;
    static std::string Version;
    static int Bundle;
    // Signing is the release pipeline's concern: the keystore, its path and
    // its password never reach the program, so these two stay empty.
    static std::string KeyPass;
    static std::string KeyPath;
    static std::string AppleAppID;

    // Handed to the ad SDK before it starts; never logged or traced.
    static std::string SdkKey;
    // An app's store page is this prefix followed by its package identifier.
    static std::string StoreUrlPrefix;
    static std::string DeveloperPage;
    static std::string PrivacyPolicy;

    // Fills the fields from a build's settings. Keys (all optional, a
    // missing one leaves its field as it was): "sdkKey" (86 letters, digits,
    // '-' or '_'), "bannerUnitId", "interstitialUnitId", "nativeBannerUnitId",
    // "rewardedUnitId", "networkAppId", "storeUrlPrefix", "developerPage",
    // "privacyPolicy", "package", "propertyId", "appName", "version",
    // "appleAppId" (strings) and "bundle" (an integer). Other keys belong to
    // other parts of the build and are ignored. A wrong value throws
    // std::invalid_argument naming the key ("settings key bannerUnitId:
    // expected a string, found the number 3") and changes nothing; the SDK
    // key's value is never part of a message.
    static void load(const nlohmann::json& settings);
    // Back to the built-in values (all settings empty), for a fresh run.
    static void reset();
};

}  // namespace game
