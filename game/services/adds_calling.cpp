#include "game/services/adds_calling.h"

#include <fmt/format.h>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "game/services/add_ids.h"

namespace game {

engine::Ref<AddsCalling> AddsCalling::_Instance;
engine::Ref<Adds> Adds::_Instance;

// ---- AddsCalling ------------------------------------------------------------------

engine::Ref<AddsCalling> AddsCalling::Instance() {
    return _Instance;
}

std::string AddsCalling::storePage(engine::World& world) {
    return AddIds::StoreUrlPrefix + world.platform().packageIdentifier;
}

void AddsCalling::awake() {
    if (!_Instance) _Instance = this;
}

void AddsCalling::start() {
    _AdsManager = AdNetworkManager::Instance();
}

void AddsCalling::ShowBanner() {
    _AdsManager->ShowBanner();
}

void AddsCalling::ShowNativeAd() {
    _AdsManager->ShowNativeBanner();
}

void AddsCalling::ShowAds() {
    if (_AdsManager->isInterstitialLoaded()) {
        _AdsManager->ShowInterstitial();
    } else if (_AdsManager->isRewardedLoaded()) {
        _AdsManager->ShowRewardedAd();
    } else {
        _AdsManager->LoadAds();
    }
}

void AddsCalling::ShowRewardedAds() {
    if (_AdsManager->isRewardedLoaded()) {
        _AdsManager->ShowRewardedAd();
    } else if (_AdsManager->isInterstitialLoaded()) {
        _AdsManager->ShowInterstitial();
    } else {
        _AdsManager->LoadAds();
    }
}

void AddsCalling::ShowRating() {
    startRoutine(SetTime());
    world().openUrl(storePage(world()));
}

void AddsCalling::MoreGames() {
    world().openUrl(storePage(world()));
}

void AddsCalling::RateAtAppstore() {}

void AddsCalling::RateHere() {}

engine::Routine AddsCalling::SetTime() {
    // A paused game would otherwise hold the frame that hands over to the
    // store page; real time, because game time does not move at scale 0.
    const float previous = world().timeScale();
    if (previous < 1) world().setTimeScale(1);
    co_await engine::wait::realSeconds(0.5);
    world().setTimeScale(previous);
}

// ---- Adds -------------------------------------------------------------------------

engine::Ref<Adds> Adds::Instance() {
    return _Instance;
}

void Adds::awake() {
    if (!_Instance) _Instance = this;
}

void Adds::start() {
    startRoutine(Start());
}

engine::Routine Adds::Start() {
    world().platform().sleepTimeout = engine::Platform::kNeverSleep;
    world().keepAlive(&object());
    co_await engine::wait::seconds(8);
    AddsCalling::Instance()->ShowBanner();
}

// ---- placements -------------------------------------------------------------------

namespace {
// A scene started on its own (tests, QA scripts that skip the splash) has no
// ad objects: the placements then leave the ads alone and say so, instead of
// stopping their panel's hook with an error.
bool adsPresent(const engine::Component& placement) {
    if (AdNetworkManager::Instance() && AddsCalling::Instance()) return true;
    placement.world().log().warning(
        fmt::format("{}: no ad manager or ad facade in this run; the ads are left as they are",
                    placement.describe()));
    return false;
}
}  // namespace

void HideBanner::onEnable() {
    if (adsPresent(*this)) AdNetworkManager::Instance()->HideBanner();
}

// Shows a fresh banner even if none was up when the panel opened.
void HideBanner::onDisable() {
    if (adsPresent(*this)) AddsCalling::Instance()->ShowBanner();
}

void NativeAdsController::onEnable() {
    if (!adsPresent(*this)) return;
    AdNetworkManager::Instance()->HideBanner();
    AddsCalling::Instance()->ShowNativeAd();
}

void NativeAdsController::onDisable() {
    if (!adsPresent(*this)) return;
    AddsCalling::Instance()->ShowBanner();
    AdNetworkManager::Instance()->HideNativeBanner();
}

}  // namespace game
