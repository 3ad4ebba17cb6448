#pragma once
// The ad-mediation SDK as game code sees it: an abstract AdSdk (a real
// network's adapter can take its place) and SimulatedAdSdk, the stand-in used
// headless and in tests. Game code reaches the active SDK through the world:
//
//     engine::AdSdk& ads = world().service<engine::AdService>().sdk();
//     ads.interstitial.hidden.add(*this, [this](const std::string&, const engine::AdInfo&) { ...
//     }); ads.loadInterstitial(unitId);
//
// Every event reaches its handlers on the main thread, between the frame's
// routines and its late updates, never from inside the call that caused it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace engine {

class World;
class Log;

enum class AdFormat { Interstitial, Rewarded, Banner, MRec };
// "interstitial", "rewarded", "banner", "mrec": the names of traces and scripts.
const char* adFormatName(AdFormat format);
std::optional<AdFormat> adFormatFromName(std::string_view name);

enum class BannerPosition {
    TopLeft,
    TopCenter,
    TopRight,
    Centered,
    CenterLeft,
    CenterRight,
    BottomLeft,
    BottomCenter,
    BottomRight
};
enum class AdViewPosition {
    TopLeft,
    TopCenter,
    TopRight,
    Centered,
    CenterLeft,
    CenterRight,
    BottomLeft,
    BottomCenter,
    BottomRight
};

// Handed to the initialised handlers. Nothing in it is needed to show ads.
struct SdkConfiguration {
    std::string countryCode;
    bool testMode = false;
};

struct AdInfo {
    std::string adUnitId;
    AdFormat format = AdFormat::Interstitial;
    std::string networkName;
    std::string placement;  // empty: none was given
    std::string creativeId;
    double revenue = 0;  // in dollars, per impression
};

// Error codes of the simulation. A real adapter passes its network's codes on.
enum AdErrorCode : int {
    kAdNoFill = 204,            // the network had no ad for the request
    kAdNotInitialised = -5601,  // requested before initialize()
    kAdAlreadyShowing = -23,    // another full-screen ad is on screen
    kAdNotReady = -24,          // shown with no ad loaded for that ad unit
    kAdDisplayFailed = -4205,   // loaded, but it could not be put on screen
};

struct ErrorInfo {
    int code = 0;
    std::string message;
    // "No fill (code 204)": what a handler writes to the debug log.
    std::string text() const;
};

struct RewardInfo {
    std::string label;
    int amount = 0;
};

// Logs a handler that threw; the SDK goes on to the next one.
void reportHandlerError(Log& log, const Component* owner, const std::exception& e);

// A list of handlers for one SDK event. Handlers run in the order they were
// added; adding the same handler twice makes it run twice (the SDK never
// de-duplicates). A handler added with an owner is skipped once the owner is
// destroyed, so a lambda capturing the component never dangles.
template <class... A>
class SdkEvent {
public:
    using Handler = std::function<void(const A&...)>;
    void add(Handler h) { handlers_.push_back({Handle{}, false, std::move(h)}); }
    void add(const Component& owner, Handler h) {
        handlers_.push_back({owner.handle(), true, std::move(h)});
    }
    void clear() { handlers_.clear(); }
    std::size_t size() const { return handlers_.size(); }

    // A handler that throws (a missing scene object) is logged; the others
    // still run. Handlers added while firing wait for the next delivery.
    void fire(Log& log, const A&... args) const {
        const std::vector<Entry> now = handlers_;
        for (const Entry& e : now) {
            const Component* owner = nullptr;
            if (e.owned) {
                owner = static_cast<const Component*>(HandleTable::resolve(e.owner));
                if (!owner) continue;
            }
            try {
                e.fn(args...);
            } catch (const std::exception& ex) {
                reportHandlerError(log, owner, ex);
            }
        }
    }

private:
    struct Entry {
        Handle owner;
        bool owned = false;
        Handler fn;
    };
    std::vector<Entry> handlers_;
};

// Banners and medium rectangles: views that stay on screen until hidden.
struct AdViewEvents {
    SdkEvent<std::string, AdInfo> loaded;
    SdkEvent<std::string, ErrorInfo> loadFailed;
    SdkEvent<std::string, AdInfo> clicked;
    SdkEvent<std::string, AdInfo> revenuePaid;
    SdkEvent<std::string, AdInfo> expanded;   // its landing page opened over the game
    SdkEvent<std::string, AdInfo> collapsed;  // and closed again
};

// Interstitials and rewarded videos: they cover the game until closed.
struct FullscreenAdEvents {
    SdkEvent<std::string, AdInfo> loaded;
    SdkEvent<std::string, ErrorInfo> loadFailed;
    SdkEvent<std::string, AdInfo> displayed;
    SdkEvent<std::string, AdInfo> clicked;
    SdkEvent<std::string, AdInfo> revenuePaid;
    SdkEvent<std::string, AdInfo> hidden;  // closed: the game has the screen again
    SdkEvent<std::string, ErrorInfo, AdInfo> displayFailed;
};

struct RewardedAdEvents : FullscreenAdEvents {
    // Before hidden, when the video was watched to its end.
    SdkEvent<std::string, RewardInfo, AdInfo> receivedReward;
};

class AdSdk {
public:
    virtual ~AdSdk() = default;

    SdkEvent<SdkConfiguration> onInitialized;
    AdViewEvents banner;
    AdViewEvents mrec;
    FullscreenAdEvents interstitial;
    RewardedAdEvents rewarded;

    // The key is a secret of the build: implementations never log it.
    virtual void setSdkKey(const std::string& key) = 0;
    // Fires onInitialized when done; each call fires it once more.
    virtual void initialize() = 0;
    virtual bool isInitialized() const = 0;

    // Creating loads the view; it appears once shown and loaded. Creating an
    // ad unit again replaces its view (hidden, loading anew).
    virtual void createBanner(const std::string& adUnitId, BannerPosition position) = 0;
    virtual void showBanner(const std::string& adUnitId) = 0;
    virtual void hideBanner(const std::string& adUnitId) = 0;
    virtual void createMRec(const std::string& adUnitId, AdViewPosition position) = 0;
    virtual void showMRec(const std::string& adUnitId) = 0;
    virtual void hideMRec(const std::string& adUnitId) = 0;

    // One ad is kept ready per ad unit; showing uses it up. A request while
    // one is loading or ready is ignored.
    virtual void loadInterstitial(const std::string& adUnitId) = 0;
    virtual bool isInterstitialReady(const std::string& adUnitId) const = 0;
    virtual void showInterstitial(const std::string& adUnitId) = 0;
    virtual void loadRewardedAd(const std::string& adUnitId) = 0;
    virtual bool isRewardedAdReady(const std::string& adUnitId) const = 0;
    virtual void showRewardedAd(const std::string& adUnitId) = 0;

    virtual void showMediationDebugger() = 0;

    // Delivers the events that are due. The AdService calls it once a frame.
    virtual void pump() {}
};

// How the simulation behaves. All times are real (unscaled) seconds, so a
// paused game (time scale 0) still sees its ads load and close.
struct SimulatedAdSettings {
    double initDelay = 1.0;    // initialize() to the initialised event
    double loadLatency = 0.5;  // a load request to loaded / load failed
    double adLength = 5.0;     // an interstitial or rewarded video on screen, displayed to hidden
    double interstitialFillRate = 1.0;  // chance that a load is filled, 0..1
    double rewardedFillRate = 1.0;
    double bannerFillRate = 1.0;
    double mrecFillRate = 1.0;
    double displayFailRate = 0.0;  // chance that showing a ready full-screen ad fails

    double fillRate(AdFormat format) const;

    // Reads buildSettings["ads"]["simulation"] when present (defaults
    // otherwise). Keys: initDelay, loadLatency, adLength (seconds, 0 to 1e6),
    // fillRate (all four formats), interstitialFillRate, rewardedFillRate,
    // bannerFillRate, mrecFillRate, displayFailRate (0 to 1; the per-format
    // keys win over fillRate). Throws std::invalid_argument naming the key
    // ("settings key ads.simulation.fillRate: expected ...") for a wrong
    // value or an unknown key.
    static SimulatedAdSettings fromBuildSettings(const nlohmann::json& buildSettings);
};

// An ad put on screen, as the simulation recorded it.
struct ShownAd {
    AdFormat format = AdFormat::Interstitial;
    std::string adUnitId;
    double realTime = 0;
    bool checked = false;  // seen by a script's `ad` / `no-ad` check
};

// No network, no user: every request is answered after the configured
// latency, filled by chance (the run's seed decides), and a full-screen ad
// closes by itself after adLength. Trace events:
//   "ad-sdk" {"state": "key-set", "length": N} (never the key), "initialising", "initialised"
//   "ad" {"format", "unit", "state"} with state requested, loaded, load-failed,
//        created, shown, hidden, display-failed, reward ("error" on failures)
//   "ad-debugger" {"state": "opened"}
class SimulatedAdSdk final : public AdSdk {
public:
    // The random numbers are drawn from a generator seeded from
    // world.random() at the first request that needs one.
    SimulatedAdSdk(World& world, SimulatedAdSettings settings);

    void setSdkKey(const std::string& key) override;
    void initialize() override;
    bool isInitialized() const override { return initialised_; }
    // initialize() was called (the ad services were started), done or not.
    bool started() const { return initialising_ || initialised_; }
    void createBanner(const std::string& adUnitId, BannerPosition position) override;
    void showBanner(const std::string& adUnitId) override { showView(AdFormat::Banner, adUnitId); }
    void hideBanner(const std::string& adUnitId) override { hideView(AdFormat::Banner, adUnitId); }
    void createMRec(const std::string& adUnitId, AdViewPosition position) override;
    void showMRec(const std::string& adUnitId) override { showView(AdFormat::MRec, adUnitId); }
    void hideMRec(const std::string& adUnitId) override { hideView(AdFormat::MRec, adUnitId); }
    void loadInterstitial(const std::string& adUnitId) override {
        load(AdFormat::Interstitial, adUnitId);
    }
    bool isInterstitialReady(const std::string& adUnitId) const override {
        return ready(AdFormat::Interstitial, adUnitId);
    }
    void showInterstitial(const std::string& adUnitId) override {
        showFullscreen(AdFormat::Interstitial, adUnitId);
    }
    void loadRewardedAd(const std::string& adUnitId) override {
        load(AdFormat::Rewarded, adUnitId);
    }
    bool isRewardedAdReady(const std::string& adUnitId) const override {
        return ready(AdFormat::Rewarded, adUnitId);
    }
    void showRewardedAd(const std::string& adUnitId) override {
        showFullscreen(AdFormat::Rewarded, adUnitId);
    }
    void showMediationDebugger() override;
    void pump() override;

    // ---- for checks -------------------------------------------------------
    const SimulatedAdSettings& settings() const { return settings_; }
    void setSettings(const SimulatedAdSettings& s) { settings_ = s; }
    bool hasSdkKey() const { return !sdkKey_.empty(); }
    // Every ad put on screen, in order.
    const std::vector<ShownAd>& shown() const { return shown_; }
    // Marks the recorded ads of that format (all formats: nullopt) as checked.
    void markChecked(std::optional<AdFormat> format);
    // The full-screen ad on screen, if any.
    std::optional<std::pair<AdFormat, std::string>> onScreen() const { return onScreen_; }
    int debuggerOpenings() const { return debuggerOpenings_; }
    std::size_t pendingEvents() const { return queue_.size(); }
    // The player taps the ad of that unit that is on screen: clicked (and
    // for banners and MRECs expanded, then collapsed). False if none is.
    bool click(AdFormat format, const std::string& adUnitId);

private:
    struct FullscreenUnit {
        bool loading = false;
        bool ready = false;
    };
    struct View {
        uint64_t generation = 0;  // a newer create makes older loads stale
        bool visible = false;
        bool loaded = false;
    };
    using Key = std::pair<AdFormat, std::string>;

    void load(AdFormat format, const std::string& id);
    bool ready(AdFormat format, const std::string& id) const;
    void showFullscreen(AdFormat format, const std::string& id);
    void failDisplay(AdFormat format, const std::string& id, ErrorInfo error);
    void createView(AdFormat format, const std::string& id, std::string position);
    void showView(AdFormat format, const std::string& id);
    void hideView(AdFormat format, const std::string& id);
    // From a load's delivery the revenue event fires at once, else next frame.
    void viewOnScreen(AdFormat format, const std::string& id, bool delivering);
    AdViewEvents& viewEvents(AdFormat format) { return format == AdFormat::Banner ? banner : mrec; }
    FullscreenAdEvents& fullscreenEvents(AdFormat format) {
        return format == AdFormat::Rewarded ? static_cast<FullscreenAdEvents&>(rewarded)
                                            : interstitial;
    }
    AdInfo info(AdFormat format, const std::string& id);
    double roll();  // uniform in [0, 1)
    void after(double seconds, std::function<void()> deliver);
    void trace(AdFormat format, const std::string& id, const char* state,
               const ErrorInfo* error = nullptr);
    double now() const;

    World& world_;
    SimulatedAdSettings settings_;
    std::string sdkKey_;
    bool initialising_ = false;
    bool initialised_ = false;
    std::optional<std::mt19937_64> random_;
    std::map<Key, FullscreenUnit> fullscreen_;
    std::map<Key, View> views_;
    std::optional<Key> onScreen_;
    std::vector<ShownAd> shown_;
    int debuggerOpenings_ = 0;
    uint64_t creatives_ = 0;
    // Due events by (real time, order of request): ties keep request order.
    uint64_t nextOrder_ = 0;
    std::map<std::pair<double, uint64_t>, std::function<void()>> queue_;
};

// The world's ad SDK: the simulation (with the build's "ads.simulation"
// settings) unless an adapter was put in its place.
class AdService {
public:
    explicit AdService(World& world);
    AdSdk& sdk() { return *sdk_; }
    // Null when another SDK is in use.
    SimulatedAdSdk* simulation() { return simulation_; }
    // Handlers added to the previous SDK stay with it: swap before anything
    // registers.
    void use(std::unique_ptr<AdSdk> sdk);

private:
    std::unique_ptr<AdSdk> sdk_;
    SimulatedAdSdk* simulation_ = nullptr;
};

}  // namespace engine
