#pragma once
// A world whose ad SDK is a recorder: every call the game makes is kept as
// one line ("showBanner B") with the game time it came at, and readiness is
// whatever the test says. The ad objects sit together on one root object, as
// the start-up scene has them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ads/ad_sdk.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "game/game.h"
#include "game/services/services.h"

namespace servicestest {

constexpr float kFrame = 0.25f;  // exact in binary: game times compare exactly

struct SdkCall {
    std::string what;
    double gameTime = 0;
};

class RecordingAdSdk final : public engine::AdSdk {
public:
    explicit RecordingAdSdk(const engine::World& world) : world_(world) {}

    bool interstitialReady = false;
    bool rewardedReady = false;
    std::vector<SdkCall> calls;

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const SdkCall& c : calls) out.push_back(c.what);
        return out;
    }
    std::vector<SdkCall> callsOf(const std::string& what) const {
        std::vector<SdkCall> out;
        for (const SdkCall& c : calls)
            if (c.what == what) out.push_back(c);
        return out;
    }

    void setSdkKey(const std::string& key) override {
        note("setSdkKey " + std::to_string(key.size()));
    }
    void initialize() override { note("initialize"); }
    bool isInitialized() const override { return false; }
    void createBanner(const std::string& id, engine::BannerPosition p) override {
        note("createBanner " + id +
             (p == engine::BannerPosition::TopCenter ? " top-center" : " elsewhere"));
    }
    void showBanner(const std::string& id) override { note("showBanner " + id); }
    void hideBanner(const std::string& id) override { note("hideBanner " + id); }
    void createMRec(const std::string& id, engine::AdViewPosition p) override {
        note("createMRec " + id +
             (p == engine::AdViewPosition::CenterLeft ? " center-left" : " elsewhere"));
    }
    void showMRec(const std::string& id) override { note("showMRec " + id); }
    void hideMRec(const std::string& id) override { note("hideMRec " + id); }
    void loadInterstitial(const std::string& id) override { note("loadInterstitial " + id); }
    bool isInterstitialReady(const std::string&) const override { return interstitialReady; }
    void showInterstitial(const std::string& id) override {
        note("showInterstitial " + id);
        interstitialReady = false;  // showing uses the ad up
    }
    void loadRewardedAd(const std::string& id) override { note("loadRewardedAd " + id); }
    bool isRewardedAdReady(const std::string&) const override { return rewardedReady; }
    void showRewardedAd(const std::string& id) override {
        note("showRewardedAd " + id);
        rewardedReady = false;
    }
    void showMediationDebugger() override { note("showMediationDebugger"); }

private:
    void note(std::string what) { calls.push_back({std::move(what), world_.time().gameTime}); }
    const engine::World& world_;
};

struct LogLine {
    engine::LogLevel level;
    std::string text;
};

// Unit ids "B" (banner), "I" (interstitial), "R" (rewarded), "M" (MREC).
class AdsStage {
public:
    explicit AdsStage(const std::string& sdkKey = "") {
        engine::registerEngineTypes();
        game::registerGameTypes();
        game::AddIds::reset();
        game::AddIds::SdkKey = sdkKey;
        game::AddIds::BannerUnitId = "B";
        game::AddIds::InterstitialUnitId = "I";
        game::AddIds::RewardedUnitId = "R";
        game::AddIds::NativeBannerUnitId = "M";
        game::AddIds::StoreUrlPrefix = "https://store.example/details?id=";
        auto fake = std::make_unique<RecordingAdSdk>(world);
        sdk = fake.get();
        world.service<engine::AdService>().use(std::move(fake));
        world.log().addSink([this](engine::LogLevel l, std::string_view m) {
            log.push_back({l, std::string(m)});
        });
        world.trace().addSink([this](const engine::TraceEvent& e) {
            if (e.event == "memory") ++memoryClears;
        });
        ads = world.createObject("Ads");
        manager = ads->addComponent<game::AdNetworkManager>();
        facade = ads->addComponent<game::AddsCalling>();
        world.step(kFrame);  // first frames: ids, SDK start, the facade takes the manager
    }
    ~AdsStage() { game::AddIds::reset(); }

    void initialiseSdk() { sdk->onInitialized.fire(world.log(), engine::SdkConfiguration{}); }
    void run(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += kFrame) world.step(kFrame);
    }
    bool logged(std::string_view text) const {
        for (const LogLine& l : log)
            if (l.text == text) return true;
        return false;
    }
    // Forgets what set-up did, so a case sees only its own calls.
    void clear() {
        sdk->calls.clear();
        log.clear();
        memoryClears = 0;
    }

    engine::World world;
    RecordingAdSdk* sdk = nullptr;
    std::vector<LogLine> log;
    int memoryClears = 0;
    engine::Object* ads = nullptr;
    game::AdNetworkManager* manager = nullptr;
    game::AddsCalling* facade = nullptr;
};

}  // namespace servicestest
