#include "game/services/ad_network_manager.h"

#include <fmt/format.h>

#include <stdexcept>

#include "engine/content/build.h"
#include "engine/content/content_library.h"
#include "engine/core/world.h"
#include "game/services/add_ids.h"

namespace game {

engine::Ref<AdNetworkManager> AdNetworkManager::_Instance;

engine::Ref<AdNetworkManager> AdNetworkManager::Instance() {
    return _Instance;
}

void AdNetworkManager::awake() {
    // A manager left from an unloaded scene reads as none and gives way; a
    // second live one stays out of the slot but is left alone.
    if (!_Instance) _Instance = this;
}

void AdNetworkManager::start() {
    LoadSettings();
    GetIds();
    Init();
}

engine::AdSdk& AdNetworkManager::sdk() {
    return world().service<engine::AdService>().sdk();
}

// The SDK's own lines (loaded, load failed) go to the log whatever ShowDebug
// says: they are what tells a tester why no ad appears.
void AdNetworkManager::info(const std::string& line) {
    world().log().info(line);
}

void AdNetworkManager::LoadSettings() {
    const engine::Build* build = world().build();
    if (!build) return;
    try {
        AddIds::load(build->settings);
    } catch (const std::invalid_argument& e) {
        world().log().error(fmt::format("{}: {}; the ad settings stay as they were",
                                        build->file.string(), e.what()));
    }
}

void AdNetworkManager::GetIds() {
    bannerAdUnitId = AddIds::BannerUnitId;
    adUnitId = AddIds::InterstitialUnitId;
    RewardedadUnitId = AddIds::RewardedUnitId;
    mrecAdUnitId = AddIds::NativeBannerUnitId;
}

void AdNetworkManager::Init() {
    engine::AdSdk& ads = sdk();
    // Every manager that starts adds its own handler and asks again: the SDK
    // answers each request, so a reloaded scene's manager gets its own event.
    ads.onInitialized.add(*this, [this](const engine::SdkConfiguration&) {
        InitializeInterstitialAds();
        InitializeRewardedAds();
    });
    ads.setSdkKey(AddIds::SdkKey);
    ads.initialize();
}

// ---- banner and MREC --------------------------------------------------------------

void AdNetworkManager::ShowBanner() {
    engine::AdSdk& ads = sdk();
    ads.hideBanner(bannerAdUnitId);
    ads.createBanner(bannerAdUnitId, engine::BannerPosition::TopCenter);
    // Added on every show, like the view itself: a banner shown n times
    // reports its events n times.
    engine::AdViewEvents& ev = ads.banner;
    ev.loaded.add(*this,
                  [this](const std::string&, const engine::AdInfo&) { info("Loaded Banner"); });
    ev.loadFailed.add(*this,
                      [this](const std::string&, const engine::ErrorInfo& e) { info(e.text()); });
    ev.clicked.add(*this, [](const std::string&, const engine::AdInfo&) {});
    ev.revenuePaid.add(*this, [](const std::string&, const engine::AdInfo&) {});
    ev.expanded.add(*this, [](const std::string&, const engine::AdInfo&) {});
    ev.collapsed.add(*this, [](const std::string&, const engine::AdInfo&) {});
    ads.showBanner(bannerAdUnitId);
}

void AdNetworkManager::HideBanner() {
    sdk().hideBanner(bannerAdUnitId);
}

void AdNetworkManager::ShowNativeBanner() {
    engine::AdSdk& ads = sdk();
    ads.hideMRec(mrecAdUnitId);
    ads.createMRec(mrecAdUnitId, engine::AdViewPosition::CenterLeft);
    engine::AdViewEvents& ev = ads.mrec;
    ev.loaded.add(*this,
                  [this](const std::string&, const engine::AdInfo&) { Logger("Loaded MREC"); });
    ev.loadFailed.add(*this,
                      [this](const std::string&, const engine::ErrorInfo& e) { info(e.text()); });
    ev.clicked.add(*this, [](const std::string&, const engine::AdInfo&) {});
    ev.revenuePaid.add(*this, [](const std::string&, const engine::AdInfo&) {});
    ev.expanded.add(*this, [](const std::string&, const engine::AdInfo&) {});
    ev.collapsed.add(*this, [](const std::string&, const engine::AdInfo&) {});
    ads.showMRec(mrecAdUnitId);
}

void AdNetworkManager::HideNativeBanner() {
    sdk().hideMRec(mrecAdUnitId);
}

// ---- interstitial -----------------------------------------------------------------

void AdNetworkManager::InitializeInterstitialAds() {
    engine::FullscreenAdEvents& ev = sdk().interstitial;
    ev.loaded.add(*this,
                  [this](const std::string&, const engine::AdInfo&) { info("Loaded Inter"); });
    ev.loadFailed.add(*this,
                      [this](const std::string&, const engine::ErrorInfo& e) { info(e.text()); });
    ev.displayed.add(*this, [](const std::string&, const engine::AdInfo&) {});
    ev.clicked.add(*this, [](const std::string&, const engine::AdInfo&) {});
    ev.hidden.add(*this, [this](const std::string&, const engine::AdInfo&) { LoadAds(); });
    ev.displayFailed.add(*this, [this](const std::string&, const engine::ErrorInfo&,
                                       const engine::AdInfo&) { LoadAds(); });
    LoadInterstitial();
}

void AdNetworkManager::LoadInterstitial() {
    if (!sdk().isInterstitialReady(adUnitId)) sdk().loadInterstitial(adUnitId);
}

bool AdNetworkManager::isInterstitialLoaded() {
    return sdk().isInterstitialReady(adUnitId);
}

void AdNetworkManager::ShowInterstitial() {
    if (isInterstitialLoaded()) sdk().showInterstitial(adUnitId);
    LoadInterstitial();
}

// ---- rewarded video ---------------------------------------------------------------

void AdNetworkManager::InitializeRewardedAds() {
    engine::RewardedAdEvents& ev = sdk().rewarded;
    ev.loaded.add(*this,
                  [this](const std::string&, const engine::AdInfo&) { info("Loaded Rewarded"); });
    ev.loadFailed.add(*this,
                      [this](const std::string&, const engine::ErrorInfo& e) { info(e.text()); });
    ev.displayed.add(*this, [](const std::string&, const engine::AdInfo&) {});
    ev.clicked.add(*this, [](const std::string&, const engine::AdInfo&) {});
    ev.revenuePaid.add(*this, [](const std::string&, const engine::AdInfo&) {});
    ev.hidden.add(*this, [this](const std::string&, const engine::AdInfo&) { LoadAds(); });
    ev.displayFailed.add(*this, [this](const std::string&, const engine::ErrorInfo&,
                                       const engine::AdInfo&) { LoadAds(); });
    // Watching to the end earns nothing here: no game reward hangs on it.
    ev.receivedReward.add(
        *this, [](const std::string&, const engine::RewardInfo&, const engine::AdInfo&) {});
    LoadRewardedAd();
}

bool AdNetworkManager::isRewardedLoaded() {
    return sdk().isRewardedAdReady(RewardedadUnitId);
}

void AdNetworkManager::LoadRewardedAd() {
    if (!sdk().isRewardedAdReady(RewardedadUnitId)) sdk().loadRewardedAd(RewardedadUnitId);
}

void AdNetworkManager::ShowRewardedAd() {
    if (isRewardedLoaded()) sdk().showRewardedAd(RewardedadUnitId);
    LoadRewardedAd();
}

// ---- the rest ---------------------------------------------------------------------

void AdNetworkManager::OpenDebugger() {
    sdk().showMediationDebugger();
}

void AdNetworkManager::LoadAds() {
    // Restarting (not queueing) means a burst of closes loads once, a second
    // after the last of them.
    if (loadingAds_) stopRoutine(loadingAds_);
    loadingAds_ = 0;
    loadingAds_ = startRoutine(LoadingAds());
}

engine::Routine AdNetworkManager::LoadingAds() {
    ClearMemory();
    co_await engine::wait::seconds(1);
    if (!isInterstitialLoaded()) LoadInterstitial();
    if (!isRewardedLoaded()) LoadRewardedAd();
    loadingAds_ = 0;
}

void AdNetworkManager::Logger(std::string str) {
    if (ShowDebug) world().log().info(str);
}

void AdNetworkManager::ClearMemory() {
    // A full-screen ad is about to take memory: drop what no scene holds.
    const std::size_t unloaded = world().content().unloadUnused();
    world().trace().emit("memory", {{"state", "cleared"}, {"unloaded", unloaded}});
}

}  // namespace game
