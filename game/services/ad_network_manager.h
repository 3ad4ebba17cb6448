#pragma once
// The one component that talks to the ad-mediation SDK: it starts the SDK,
// keeps one interstitial and one rewarded video loaded, shows the banner
// (top centre) and the MREC (centre left) and reloads after a full-screen ad
// closes or fails. Screens go through AddsCalling rather than calling here.
#include <string>

#include "engine/ads/ad_sdk.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"

namespace game {

class AdNetworkManager : public engine::Component {
public:
    bool ShowDebug = false;  // lets Logger lines through to the debug log
    std::string bannerAdUnitId;
    std::string adUnitId;  // the interstitial's unit
    std::string RewardedadUnitId;
    std::string mrecAdUnitId;

    // The first manager created; none once it has been destroyed.
    static engine::Ref<AdNetworkManager> Instance();

    void awake() override;
    void start() override;

    // Reads AddIds from the running build's settings (a bad value is logged
    // with the build file and the key, and the ids stay as they were).
    void LoadSettings();
    void GetIds();
    void Init();

    void ShowBanner();
    void HideBanner();
    void ShowNativeBanner();
    void HideNativeBanner();

    void InitializeInterstitialAds();
    void LoadInterstitial();
    bool isInterstitialLoaded();
    void ShowInterstitial();

    void InitializeRewardedAds();
    bool isRewardedLoaded();
    void LoadRewardedAd();
    void ShowRewardedAd();

    void OpenDebugger();
    void LoadAds();
    void Logger(std::string str);
    void ClearMemory();

private:
    friend void registerServiceTypes();
    engine::AdSdk& sdk();
    void info(const std::string& line);
    engine::Routine LoadingAds();

    engine::RoutineId loadingAds_ = 0;  // the running reload, or 0
    static engine::Ref<AdNetworkManager> _Instance;
};

}  // namespace game
