/*
 * Ties the ad, analytics and tracking classes to the engine's shared type registry. Each class is
 * added under a string spelled like its own name, and the chained calls bind further strings to
 * pointers to its members. The strings are written out by hand, so renaming a class or member in
 * C++ leaves the text it is looked up by unchanged. Run this before anything asks the registry for
 * one of these types by name.
 */
#include "game/services/services.h"

#include "engine/core/registry.h"

namespace game {

void registerServiceTypes() {
    // Bound as a reference so that the types land in the shared registry and not in a local copy.
    auto& r = engine::Registry::get();
    r.add<AdNetworkManager>("AdNetworkManager")
        .field("ShowDebug", &AdNetworkManager::ShowDebug)
        .field("bannerAdUnitId", &AdNetworkManager::bannerAdUnitId)
        .field("adUnitId", &AdNetworkManager::adUnitId)
        .field("RewardedadUnitId", &AdNetworkManager::RewardedadUnitId)
        .field("mrecAdUnitId", &AdNetworkManager::mrecAdUnitId)
        .op("GetIds", &AdNetworkManager::GetIds)
        .op("Init", &AdNetworkManager::Init)
        .op("ShowBanner", &AdNetworkManager::ShowBanner)
        .op("HideBanner", &AdNetworkManager::HideBanner)
        .op("InitializeInterstitialAds", &AdNetworkManager::InitializeInterstitialAds)
        .op("LoadInterstitial", &AdNetworkManager::LoadInterstitial)
        .op("ShowInterstitial", &AdNetworkManager::ShowInterstitial)
        .op("InitializeRewardedAds", &AdNetworkManager::InitializeRewardedAds)
        .op("LoadRewardedAd", &AdNetworkManager::LoadRewardedAd)
        .op("ShowRewardedAd", &AdNetworkManager::ShowRewardedAd)
        .op("ShowNativeBanner", &AdNetworkManager::ShowNativeBanner)
        .op("HideNativeBanner", &AdNetworkManager::HideNativeBanner)
        .op("OpenDebugger", &AdNetworkManager::OpenDebugger)
        .op("LoadAds", &AdNetworkManager::LoadAds)
        .op("Logger", &AdNetworkManager::Logger)
        .op("ClearMemory", &AdNetworkManager::ClearMemory);
    r.add<AddIds>("AddIds");

    r.add<AddsCalling>("AddsCalling")
        .field("_AdsManager", &AddsCalling::_AdsManager)
        .op("ShowBanner", &AddsCalling::ShowBanner)
        .op("ShowNativeAd", &AddsCalling::ShowNativeAd)
        .op("ShowAds", &AddsCalling::ShowAds)
        .op("ShowRewardedAds", &AddsCalling::ShowRewardedAds)
        .op("ShowRating", &AddsCalling::ShowRating)
        .op("MoreGames", &AddsCalling::MoreGames)
        .op("RateAtAppstore", &AddsCalling::RateAtAppstore)
        .op("RateHere", &AddsCalling::RateHere)
        .op("SetTime", &AddsCalling::SetTime);
    r.add<Adds>("Adds");
    r.add<HideBanner>("HideBanner");
    r.add<NativeAdsController>("NativeAdsController");
    r.add<bannerHolder>("bannerHolder");

    r.add<AnalyticsReporter>("AnalyticsReporter").op("LogScreen", &AnalyticsReporter::LogScreen);
    // Start is left out, being private and run by start() itself. ShowTracking is bound, so a
    // component with Manual set true can still have its step started by name.
    r.add<AppTracking>("AppTracking")
        .field("DelayInTracking", &AppTracking::DelayInTracking)
        .field("Manual", &AppTracking::Manual)
        .op("ShowTracking", &AppTracking::ShowTracking);
}

}  // namespace game
