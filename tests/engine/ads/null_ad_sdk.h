#pragma once
// An ad SDK that does nothing, standing in for "some other network's
// adapter" where a test needs one that is not the simulation.
#include <string>

#include "engine/ads/ad_sdk.h"

namespace adstest {

struct NullAdSdk final : engine::AdSdk {
    bool initialised = false;
    bool interstitialReady = false;
    int pumps = 0;

    void setSdkKey(const std::string&) override {}
    void initialize() override {}
    bool isInitialized() const override { return initialised; }
    void createBanner(const std::string&, engine::BannerPosition) override {}
    void showBanner(const std::string&) override {}
    void hideBanner(const std::string&) override {}
    void createMRec(const std::string&, engine::AdViewPosition) override {}
    void showMRec(const std::string&) override {}
    void hideMRec(const std::string&) override {}
    void loadInterstitial(const std::string&) override {}
    bool isInterstitialReady(const std::string&) const override { return interstitialReady; }
    void showInterstitial(const std::string&) override {}
    void loadRewardedAd(const std::string&) override {}
    bool isRewardedAdReady(const std::string&) const override { return false; }
    void showRewardedAd(const std::string&) override {}
    void showMediationDebugger() override {}
    void pump() override { ++pumps; }
};

}  // namespace adstest
