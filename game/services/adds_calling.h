#pragma once
// What game screens call for ads: the facade AddsCalling (which full-screen
// format to show, store pages, the rating pause lift), the start-up
// component Adds that shows the first banner, and the placement components
// that swap the banner and the MREC with the panels they sit on.
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "game/services/ad_network_manager.h"

namespace engine {
class World;
}

namespace game {

class AddsCalling : public engine::Component {
public:
    // Taken from AdNetworkManager::Instance() on the first frame, never again.
    engine::Ref<AdNetworkManager> _AdsManager;

    static engine::Ref<AddsCalling> Instance();
    // The app's store page: the build's store URL prefix followed by the
    // package identifier the platform reports.
    static std::string storePage(engine::World& world);

    void awake() override;
    void start() override;

    void ShowBanner();
    void ShowNativeAd();
    // Interstitial first, then rewarded video, else a reload; shows nothing
    // and tells the caller nothing when neither is ready.
    void ShowAds();
    // The same with the rewarded video first.
    void ShowRewardedAds();
    void ShowRating();
    void MoreGames();
    void RateAtAppstore();
    void RateHere();

    // Lifts a paused time scale to 1 for half a real second, then puts the
    // old scale back.
    engine::Routine SetTime();

private:
    static engine::Ref<AddsCalling> _Instance;
};

// Keeps its object (and so the ad objects on it) alive across scene loads
// and shows the first banner 8 s of game time after its first frame.
class Adds : public engine::Component {
public:
    static engine::Ref<Adds> Instance();
    void awake() override;
    void start() override;

private:
    engine::Routine Start();
    static engine::Ref<Adds> _Instance;
};

// On panels the banner must not cover.
class HideBanner : public engine::Component {
public:
    void onEnable() override;
    void onDisable() override;
};

// On panels that show the MREC in place of the banner.
class NativeAdsController : public engine::Component {
public:
    void onEnable() override;
    void onDisable() override;
};

// Marks where the banner sits on a screen; it does nothing itself.
class bannerHolder : public engine::Component {};

}  // namespace game
