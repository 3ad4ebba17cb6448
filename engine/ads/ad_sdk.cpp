/*
 * Answers a game's ad requests with simulated loads, shows, rewards and revenue instead of a real
 * network. A request draws its outcome at once from a generator seeded by the run, then queues the
 * answer by due time. AdService registers a frame system that pumps the current SDK, and pumping
 * delivers what has come due, so handlers run there and not inside the request. Loading a
 * full-screen ad or creating a view before initialize is answered with a failure. Rates and delays
 * come from the build settings, and trace lines record the state changes.
 */
#include "engine/ads/ad_sdk.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/content/build.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace engine {

namespace {

// Longest delay the settings accept, inclusive. Together with the lower bound of 0 it keeps due
// times finite and never before the moment of queueing.
constexpr double kMaxSeconds = 1e6;
// Real time sums float frame steps: a due time computed from the same steps
// may land a hair above the frame it belongs to.
constexpr double kDueTolerance = 1e-7;

// The enum value is the index, so the table must keep the order of BannerPosition and the value
// must lie from 0 to 8. A new position needs its name at the matching place.
const char* positionName(BannerPosition p) {
    static const char* names[] = {"top-left",    "top-center",    "top-right",
                                  "centered",    "center-left",   "center-right",
                                  "bottom-left", "bottom-center", "bottom-right"};
    return names[static_cast<int>(p)];
}

// Revenue per impression: fixed so that traces of the same seed agree.
double revenueOf(AdFormat f) {
    switch (f) {
        case AdFormat::Interstitial:
            return 0.005;
        case AdFormat::Rewarded:
            return 0.01;
        case AdFormat::Banner:
            return 0.0005;
        case AdFormat::MRec:
            return 0.001;
    }
    return 0;
}

// Never returns, which readNumber relies on: past its first check the value is known to be a
// number.
[[noreturn]] void badKey(const std::string& key, std::string_view expected,
                         const nlohmann::json& found) {
    throw std::invalid_argument(fmt::format("settings key ads.simulation.{}: expected {}, found {}",
                                            key, expected, describeJson(found)));
}

// Both bounds are inclusive, so a rate of exactly 0 or 1 passes while 1.01 throws. The key is
// passed along only to name the setting in the message.
double readNumber(const nlohmann::json& j, const std::string& key, double min, double max,
                  std::string_view expected) {
    if (!j.is_number()) badKey(key, expected, j);
    double v = j.get<double>();
    if (!std::isfinite(v) || v < min || v > max) badKey(key, expected, j);
    return v;
}

}  // namespace

const char* adFormatName(AdFormat f) {
    switch (f) {
        case AdFormat::Interstitial:
            return "interstitial";
        case AdFormat::Rewarded:
            return "rewarded";
        case AdFormat::Banner:
            return "banner";
        case AdFormat::MRec:
            return "mrec";
    }
    return "?";
}

// Searches by way of adFormatName, so the two directions cannot disagree about a spelling. The
// match is exact and case-sensitive: "banner" is found, "Banner" gives nullopt. A new format must
// be added to this list as well as to the switch.
std::optional<AdFormat> adFormatFromName(std::string_view name) {
    for (AdFormat f :
         {AdFormat::Interstitial, AdFormat::Rewarded, AdFormat::Banner, AdFormat::MRec})
        if (name == adFormatName(f)) return f;
    return std::nullopt;
}

std::string ErrorInfo::text() const {
    return fmt::format("{} (code {})", message, code);
}

// The owner may be null; the message then reads "Ad event handler stopped: ..." without the " of
// ..." part.
void reportHandlerError(Log& log, const Component* owner, const std::exception& e) {
    log.error(fmt::format("Ad event handler{} stopped: {}",
                          owner ? " of " + owner->describe() : std::string(), e.what()));
}

// ---- settings ---------------------------------------------------------------------

double SimulatedAdSettings::fillRate(AdFormat f) const {
    switch (f) {
        case AdFormat::Interstitial:
            return interstitialFillRate;
        case AdFormat::Rewarded:
            return rewardedFillRate;
        case AdFormat::Banner:
            return bannerFillRate;
        case AdFormat::MRec:
            return mrecFillRate;
    }
    return 0;
}

// A missing "ads" or "simulation" object leaves the defaults, but one of the wrong type, an
// unknown key or a value out of range throws std::invalid_argument. With fillRate 0.5 and
// bannerFillRate 1, banners get 1 and the other three formats 0.5.
SimulatedAdSettings SimulatedAdSettings::fromBuildSettings(const nlohmann::json& buildSettings) {
    SimulatedAdSettings s;
    if (!buildSettings.is_object()) return s;
    auto ads = buildSettings.find("ads");
    if (ads == buildSettings.end()) return s;
    if (!ads->is_object())
        throw std::invalid_argument(
            fmt::format("settings key ads: expected an object, found {}", describeJson(*ads)));
    auto sim = ads->find("simulation");
    if (sim == ads->end()) return s;
    if (!sim->is_object())
        throw std::invalid_argument(fmt::format(
            "settings key ads.simulation: expected an object, found {}", describeJson(*sim)));

    const std::string seconds = fmt::format("a number of seconds from 0 to {}", kMaxSeconds);
    const std::string rate = "a number from 0 to 1";
    struct Key {
        const char* name;
        double SimulatedAdSettings::*member;
        bool isRate;
    };
    // Adding a setting takes one row here: the row drives the lookup, the range check and the list
    // of known keys in the error message.
    static const Key keys[] = {
        {"initDelay", &SimulatedAdSettings::initDelay, false},
        {"loadLatency", &SimulatedAdSettings::loadLatency, false},
        {"adLength", &SimulatedAdSettings::adLength, false},
        {"displayFailRate", &SimulatedAdSettings::displayFailRate, true},
        {"interstitialFillRate", &SimulatedAdSettings::interstitialFillRate, true},
        {"rewardedFillRate", &SimulatedAdSettings::rewardedFillRate, true},
        {"bannerFillRate", &SimulatedAdSettings::bannerFillRate, true},
        {"mrecFillRate", &SimulatedAdSettings::mrecFillRate, true},
    };
    // fillRate first, so that the per-format keys override it whatever the
    // order in the file.
    if (auto all = sim->find("fillRate"); all != sim->end()) {
        double v = readNumber(*all, "fillRate", 0, 1, rate);
        s.interstitialFillRate = s.rewardedFillRate = s.bannerFillRate = s.mrecFillRate = v;
    }
    for (auto it = sim->begin(); it != sim->end(); ++it) {
        if (it.key() == "fillRate") continue;
        const Key* k = nullptr;
        for (const Key& c : keys)
            if (it.key() == c.name) k = &c;
        // A misspelt key is an error rather than being skipped, since otherwise the default would
        // silently stay in force.
        if (!k) {
            std::string known = "fillRate";
            for (const Key& c : keys) known += std::string(", ") + c.name;
            throw std::invalid_argument(fmt::format(
                "settings key ads.simulation.{}: unknown key (known keys: {})", it.key(), known));
        }
        s.*(k->member) = k->isRate ? readNumber(*it, it.key(), 0, 1, rate)
                                   : readNumber(*it, it.key(), 0, kMaxSeconds, seconds);
    }
    return s;
}

// ---- the simulation ----------------------------------------------------------------

SimulatedAdSdk::SimulatedAdSdk(World& world, SimulatedAdSettings settings)
    : world_(world), settings_(settings) {}

double SimulatedAdSdk::now() const {
    return world_.time().realTime;
}

// Returns a value from 0 up to but not including 1. Callers test roll() < rate, so a rate of 1
// always succeeds and a rate of 0 never does.
double SimulatedAdSdk::roll() {
    // Seeded late, from the run's generator: the draw happens at the same
    // point of every run with the same seed, and merely creating the service
    // (a script check does) changes nothing.
    if (!random_) random_.emplace(world_.random()());
    // 53 random bits: the same value on every standard library, unlike
    // std::uniform_real_distribution.
    return static_cast<double>((*random_)() >> 11) * 0x1.0p-53;
}

// The key is the due time and then a rising counter, so events due at the same time are delivered
// in the order they were queued. At time 10 a delay of 0.5 is due at 10.5 and goes out with the
// first pump that reaches it.
void SimulatedAdSdk::after(double seconds, std::function<void()> deliver) {
    queue_.emplace(std::make_pair(now() + seconds, nextOrder_++), std::move(deliver));
}

void SimulatedAdSdk::pump() {
    // Only what is due now; events queued by the handlers wait for the next
    // frame even at zero latency, so a handler that reloads on failure cannot
    // spin within one frame.
    const double t = now() + kDueTolerance;
    // Due events are taken out of the queue before the first one runs, because handlers may load
    // or show again and so add to the queue.
    std::vector<std::function<void()>> due;
    while (!queue_.empty() && queue_.begin()->first.first <= t) {
        due.push_back(std::move(queue_.begin()->second));
        queue_.erase(queue_.begin());
    }
    for (auto& d : due) d();
}

void SimulatedAdSdk::trace(AdFormat f, const std::string& id, const char* state,
                           const ErrorInfo* error) {
    Trace& tr = world_.trace();
    if (!tr.enabled()) return;
    nlohmann::ordered_json fields = {{"format", adFormatName(f)}, {"unit", id}, {"state", state}};
    if (error) fields["error"] = error->text();
    tr.emit("ad", std::move(fields));
}

// Each call counts up a new creative id, sim-1, then sim-2 and so on. Events that belong to one
// impression must therefore share a single AdInfo rather than call this again.
AdInfo SimulatedAdSdk::info(AdFormat f, const std::string& id) {
    AdInfo i;
    i.adUnitId = id;
    i.format = f;
    i.networkName = "Simulated";
    i.creativeId = fmt::format("sim-{}", ++creatives_);
    i.revenue = revenueOf(f);
    return i;
}

// The trace gets only the length of the key, not the key itself.
void SimulatedAdSdk::setSdkKey(const std::string& key) {
    sdkKey_ = key;
    world_.trace().emit("ad-sdk", {{"state", "key-set"}, {"length", key.size()}});
}

// An empty key only causes a warning. The initialising_ flag set here is what load and createView
// test, so requests are accepted from this call on, without waiting for initDelay to pass.
void SimulatedAdSdk::initialize() {
    if (sdkKey_.empty()) world_.log().warning("Ad SDK initialised without an SDK key");
    initialising_ = true;
    world_.trace().emit("ad-sdk", {{"state", "initialising"}});
    after(settings_.initDelay, [this] {
        initialised_ = true;
        world_.trace().emit("ad-sdk", {{"state", "initialised"}});
        SdkConfiguration config;
        config.countryCode = "ZZ";
        config.testMode = true;
        onInitialized.fire(world_.log(), config);
    });
}

void SimulatedAdSdk::showMediationDebugger() {
    ++debuggerOpenings_;
    world_.trace().emit("ad-debugger", {{"state", "opened"}});
}

// Without a format, every ad recorded so far is marked. Ads shown later start unchecked again.
void SimulatedAdSdk::markChecked(std::optional<AdFormat> format) {
    for (ShownAd& s : shown_)
        if (!format || s.format == *format) s.checked = true;
}

// ---- interstitials and rewarded videos ---------------------------------------------

bool SimulatedAdSdk::ready(AdFormat f, const std::string& id) const {
    auto it = fullscreen_.find({f, id});
    return it != fullscreen_.end() && it->second.ready;
}

void SimulatedAdSdk::load(AdFormat f, const std::string& id) {
    if (!initialising_) {
        ErrorInfo e{kAdNotInitialised, "The SDK is not initialised"};
        trace(f, id, "load-failed", &e);
        after(0, [this, f, id, e] { fullscreenEvents(f).loadFailed.fire(world_.log(), id, e); });
        return;
    }
    FullscreenUnit& u = fullscreen_[{f, id}];
    // A repeated load while one is pending or an ad is ready does nothing: no event, no trace line
    // and no draw from the generator.
    if (u.loading || u.ready) return;
    u.loading = true;
    trace(f, id, "requested");
    // Drawn at the request and not at delivery, so the order of draws follows the order of calls,
    // whatever the latency is.
    const bool filled = roll() < settings_.fillRate(f);
    after(settings_.loadLatency, [this, f, id, filled] {
        FullscreenUnit& unit = fullscreen_[{f, id}];
        // Cleared before the events fire, so that a loadFailed handler can call load again without
        // being taken for a duplicate.
        unit.loading = false;
        if (filled) {
            // Set before the loaded event, so that its handler can show the ad straight away.
            unit.ready = true;
            trace(f, id, "loaded");
            fullscreenEvents(f).loaded.fire(world_.log(), id, info(f, id));
        } else {
            ErrorInfo e{kAdNoFill, "No fill"};
            trace(f, id, "load-failed", &e);
            fullscreenEvents(f).loadFailed.fire(world_.log(), id, e);
        }
    });
}

// The trace line is written at once, while the event waits for the next pump. That way the game's
// handler does not run inside its own show call.
void SimulatedAdSdk::failDisplay(AdFormat f, const std::string& id, ErrorInfo error) {
    trace(f, id, "display-failed", &error);
    after(0, [this, f, id, error] {
        fullscreenEvents(f).displayFailed.fire(world_.log(), id, error, info(f, id));
    });
}

void SimulatedAdSdk::showFullscreen(AdFormat f, const std::string& id) {
    // As a real SDK does, a show that cannot happen is answered with a
    // display failure rather than silence: the game's reload logic hangs on it.
    if (onScreen_)
        return failDisplay(f, id, {kAdAlreadyShowing, "Another full-screen ad is on screen"});
    // Reached only when nothing is on screen, so a show refused for that reason leaves a loaded ad
    // ready for later.
    FullscreenUnit& u = fullscreen_[{f, id}];
    if (!u.ready) return failDisplay(f, id, {kAdNotReady, "No ad is ready for this ad unit"});
    u.ready = false;  // a failed display uses the ad up too
    if (roll() < settings_.displayFailRate)
        return failDisplay(f, id, {kAdDisplayFailed, "The ad could not be displayed"});

    // Holds the screen until the hidden step below; until then another full-screen show of either
    // format is refused, and click accepts only this ad.
    onScreen_ = Key{f, id};
    shown_.push_back({f, id, now(), false});
    trace(f, id, "shown");
    const AdInfo shownInfo = info(f, id);
    // Queued before the closing step, so that even with an adLength of 0 the displayed and revenue
    // events come ahead of the reward and hidden ones.
    after(0, [this, f, id, shownInfo] {
        fullscreenEvents(f).displayed.fire(world_.log(), id, shownInfo);
        fullscreenEvents(f).revenuePaid.fire(world_.log(), id, shownInfo);
    });
    after(settings_.adLength, [this, f, id, shownInfo] {
        if (f == AdFormat::Rewarded) {
            trace(f, id, "reward");
            rewarded.receivedReward.fire(world_.log(), id, RewardInfo{"reward", 1}, shownInfo);
        }
        // Released after the reward but before the hidden event: a hidden handler can show the
        // next ad, whereas a show from the reward handler is still refused.
        onScreen_.reset();
        trace(f, id, "hidden");
        fullscreenEvents(f).hidden.fire(world_.log(), id, shownInfo);
    });
}

// ---- banners and MRECs --------------------------------------------------------------

void SimulatedAdSdk::createBanner(const std::string& id, BannerPosition p) {
    createView(AdFormat::Banner, id, positionName(p));
}

// The cast requires both position enums to number their positions alike.
void SimulatedAdSdk::createMRec(const std::string& id, AdViewPosition p) {
    createView(AdFormat::MRec, id, positionName(static_cast<BannerPosition>(p)));
}

// Creating a view again under the same id starts it over: hidden, not loaded and with a new
// request, so it has to be shown again.
void SimulatedAdSdk::createView(AdFormat f, const std::string& id, std::string position) {
    if (!initialising_) {
        ErrorInfo e{kAdNotInitialised, "The SDK is not initialised"};
        trace(f, id, "load-failed", &e);
        after(0, [this, f, id, e] { viewEvents(f).loadFailed.fire(world_.log(), id, e); });
        return;
    }
    View& v = views_[{f, id}];
    if (v.visible) trace(f, id, "hidden");
    v.visible = false;
    v.loaded = false;
    // Tells a late answer to an earlier creation from the current one. If a view is created twice
    // within loadLatency, the first answer carries 1, finds 2 in the view and is dropped, so only
    // the second request is reported.
    const uint64_t generation = ++v.generation;
    if (world_.trace().enabled())
        world_.trace().emit("ad", {{"format", adFormatName(f)},
                                   {"unit", id},
                                   {"state", "created"},
                                   {"position", position}});
    trace(f, id, "requested");
    const bool filled = roll() < settings_.fillRate(f);
    after(settings_.loadLatency, [this, f, id, filled, generation] {
        View& view = views_[{f, id}];
        if (view.generation != generation) return;  // created again since
        if (!filled) {
            ErrorInfo e{kAdNoFill, "No fill"};
            trace(f, id, "load-failed", &e);
            viewEvents(f).loadFailed.fire(world_.log(), id, e);
            return;
        }
        view.loaded = true;
        trace(f, id, "loaded");
        viewEvents(f).loaded.fire(world_.log(), id, info(f, id));
        if (view.visible) viewOnScreen(f, id, true);
    });
}

void SimulatedAdSdk::showView(AdFormat f, const std::string& id) {
    auto it = views_.find({f, id});
    if (it == views_.end()) {
        world_.log().warning(
            fmt::format("Ad SDK: show {} \"{}\": no {} was created for that ad unit",
                        adFormatName(f), id, adFormatName(f)));
        return;
    }
    if (it->second.visible) return;
    // A view that has not loaded yet is only marked here; the load's delivery then puts it on
    // screen.
    it->second.visible = true;
    if (it->second.loaded) viewOnScreen(f, id, false);
}

// The view stays loaded, so a later show needs no new request and counts as another impression
// with its own revenue.
void SimulatedAdSdk::hideView(AdFormat f, const std::string& id) {
    // Hiding what was never created is harmless (the game hides before it
    // creates).
    auto it = views_.find({f, id});
    if (it == views_.end() || !it->second.visible) return;
    it->second.visible = false;
    trace(f, id, "hidden");
}

// Records an impression. When delivering is true the caller is already running from the pump and
// revenue is reported at once; otherwise it is queued, so that the handler does not run inside the
// game's show call.
void SimulatedAdSdk::viewOnScreen(AdFormat f, const std::string& id, bool delivering) {
    shown_.push_back({f, id, now(), false});
    trace(f, id, "shown");
    const AdInfo i = info(f, id);
    if (delivering)
        viewEvents(f).revenuePaid.fire(world_.log(), id, i);
    else
        after(0, [this, f, id, i] { viewEvents(f).revenuePaid.fire(world_.log(), id, i); });
}

// Returns whether there was something to click: the very full-screen ad now on screen, or a view
// both visible and loaded. On false nothing is queued.
bool SimulatedAdSdk::click(AdFormat f, const std::string& id) {
    if (f == AdFormat::Interstitial || f == AdFormat::Rewarded) {
        if (!onScreen_ || *onScreen_ != Key{f, id}) return false;
        const AdInfo i = info(f, id);
        after(0, [this, f, id, i] { fullscreenEvents(f).clicked.fire(world_.log(), id, i); });
        return true;
    }
    auto it = views_.find({f, id});
    if (it == views_.end() || !it->second.visible || !it->second.loaded) return false;
    const AdInfo i = info(f, id);
    // One queued step fires all three, so no other queued event can come between the click, the
    // expansion and the collapse.
    after(0, [this, f, id, i] {
        viewEvents(f).clicked.fire(world_.log(), id, i);
        viewEvents(f).expanded.fire(world_.log(), id, i);
        viewEvents(f).collapsed.fire(world_.log(), id, i);
    });
    return true;
}

// ---- the service --------------------------------------------------------------------

AdService::AdService(World& world) {
    SimulatedAdSettings settings;
    if (const Build* b = world.build()) {
        try {
            // When this throws, the assignment does not happen, so one bad key discards the valid
            // ones too and the defaults stay whole.
            settings = SimulatedAdSettings::fromBuildSettings(b->settings);
        } catch (const std::invalid_argument& e) {
            world.log().error(fmt::format("{}: {}; the ad simulation uses its defaults",
                                          b->file.string(), e.what()));
        }
    }
    auto sim = std::make_unique<SimulatedAdSdk>(world, settings);
    // A second, non-owning pointer to the same object, taken before ownership moves to sdk_.
    simulation_ = sim.get();
    sdk_ = std::move(sim);
    // Looks up sdk_ on each call, so an SDK put in place by use is pumped without registering
    // again. It captures this, so the service must stay at its address for as long as the system
    // runs.
    world.addFrameSystem([this] { sdk_->pump(); });
}

// A null SDK is ignored and the current one stays. Replacing it destroys the former SDK; if that
// was the simulation, its undelivered events go with it.
void AdService::use(std::unique_ptr<AdSdk> sdk) {
    if (!sdk) return;
    // Becomes null when the new SDK is not a simulation, so users of simulation_ must check it.
    // The cast has to come before the move, which empties sdk.
    simulation_ = dynamic_cast<SimulatedAdSdk*>(sdk.get());
    sdk_ = std::move(sdk);
}

}  // namespace engine
