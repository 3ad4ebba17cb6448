// Script conditions on the platform services: the simulated ad SDK and the
// analytics clients.
//
//   ad FORMAT       FORMAT is interstitial, rewarded, banner or mrec. Holds when
//                   an ad of that format was put on screen since the last check
//                   of it. The check consumes the ads of that format it saw
//                   (whether it held or not), so `expect ad interstitial` twice
//                   in a row needs two interstitials; ads of other formats are
//                   left for their own checks.
//   no-ad           Holds when no ad of any format was put on screen since the
//                   last checks; it consumes every ad recorded so far.
//   analytics "NAME"  Holds when either client (the events SDK or the web
//                   client) sent NAME at any time since the run began.
//
// Consuming makes `until ad rewarded` after an earlier rewarded ad wait for a
// new one instead of holding at once.
#include <fmt/format.h>

#include "engine/ads/ad_sdk.h"
#include "engine/analytics/analytics.h"
#include "engine/content/build.h"
#include "engine/core/world.h"
#include "engine/headless/builtin_commands.h"
#include "engine/headless/runner.h"
#include "engine/headless/script.h"

namespace engine::headless {

namespace {

// At most this many items in a failure message.
constexpr std::size_t kListed = 5;

std::string describeShown(const ShownAd& s) {
    return fmt::format("{} {} at {:.3f} s", adFormatName(s.format), quoteText(s.adUnitId),
                       s.realTime);
}

// The unchecked ads of a format (all formats: nullopt), listed.
std::string listUnchecked(const std::vector<ShownAd>& shown, std::optional<AdFormat> format,
                          std::size_t& count) {
    std::string out;
    count = 0;
    for (const ShownAd& s : shown) {
        if (s.checked || (format && s.format != *format)) continue;
        if (count < kListed) out += (out.empty() ? "" : ", ") + describeShown(s);
        ++count;
    }
    if (count > kListed) out += fmt::format(" and {} more", count - kListed);
    return out;
}

SimulatedAdSdk* simulationOf(RunContext& run) {
    return run.world().service<AdService>().simulation();
}

const char* kNotSimulated = "the ad SDK in use is not the simulation: nothing shown is recorded";
const char* kAdsNotStarted =
    "the ad services were never started in this run (the ad SDK was not initialised), so no ad can "
    "be shown "
    "and the check would test nothing";
const char* kNoAnalytics =
    "no analytics client is running in this run (nothing was reported to the analytics SDK and the "
    "build "
    "leaves out the web analytics client), so the check would test nothing";

// An analytics client is there: the SDK has been used, or the build has a
// web client (its settings leave it in).
bool analyticsRunning(const World& world) {
    if (world.findService<AnalyticsSdk>()) return true;
    if (const WebAnalytics* web = world.findService<WebAnalytics>()) return web->present();
    const Build* build = world.build();
    try {
        return build && AnalyticsSettings::fromBuildSettings(build->settings).web;
    } catch (const std::invalid_argument&) {
        return false;  // reported when the run opened the build
    }
}

}  // namespace

void registerServiceCommands(ScriptCommands& t) {
    t.addCondition(
        {"ad", "ad interstitial|rewarded|banner|mrec", [](ArgReader& r) {
             const int column = r.peek() ? r.peek()->column : r.endColumn();
             const std::string name =
                 r.word("an ad format (interstitial, rewarded, banner or mrec)");
             const std::optional<AdFormat> format = adFormatFromName(name);
             if (!format)
                 r.failAt(column,
                          fmt::format("expected an ad format (interstitial, rewarded, banner or "
                                      "mrec), found \"{}\"",
                                      name));
             const AdFormat f = *format;
             return makeCondition(std::string("ad ") + adFormatName(f), [f](RunContext& run) {
                 SimulatedAdSdk* sim = simulationOf(run);
                 if (!sim) return ConditionResult::brokenBecause(kNotSimulated);
                 if (!sim->started()) return ConditionResult::brokenBecause(kAdsNotStarted);
                 std::size_t mine = 0, others = 0;
                 const std::string shown = listUnchecked(sim->shown(), f, mine);
                 std::string elsewhere = listUnchecked(sim->shown(), std::nullopt, others);
                 sim->markChecked(f);
                 if (mine > 0) return ConditionResult::of(true, "shown: " + shown);
                 std::string found =
                     fmt::format("no {} shown since the last check", adFormatName(f));
                 if (others > 0) found += " (shown: " + elsewhere + ")";
                 return ConditionResult::of(false, found);
             });
         }});
    t.addCondition(
        {"no-ad", "no-ad", [](ArgReader&) {
             return makeCondition("no-ad", [](RunContext& run) {
                 SimulatedAdSdk* sim = simulationOf(run);
                 if (!sim) return ConditionResult::brokenBecause(kNotSimulated);
                 if (!sim->started()) return ConditionResult::brokenBecause(kAdsNotStarted);
                 std::size_t count = 0;
                 const std::string shown = listUnchecked(sim->shown(), std::nullopt, count);
                 sim->markChecked(std::nullopt);
                 if (count == 0)
                     return ConditionResult::of(true, "no ad shown since the last check");
                 return ConditionResult::of(false, "shown: " + shown);
             });
         }});
    t.addCondition({"analytics", "analytics \"NAME\"", [](ArgReader& r) {
                        const std::string name = r.text("an analytics event name in quotes");
                        return makeCondition(
                            "analytics " + quoteText(name), [name](RunContext& run) {
                                if (!analyticsRunning(run.world()))
                                    return ConditionResult::brokenBecause(kNoAnalytics);
                                const auto& sent = run.world().service<AnalyticsLog>().sent();
                                std::string list;
                                std::size_t listed = 0;
                                for (const AnalyticsRecord& a : sent) {
                                    if (a.name == name)
                                        return ConditionResult::of(true, "sent (" + a.sdk + ")");
                                    if (listed++ < kListed)
                                        list += (list.empty() ? "" : ", ") + quoteText(a.name);
                                }
                                if (sent.empty())
                                    return ConditionResult::of(false, "no analytics event sent");
                                if (sent.size() > kListed)
                                    list += fmt::format(" and {} more", sent.size() - kListed);
                                return ConditionResult::of(false, "not sent (sent: " + list + ")");
                            });
                    }});
}

}  // namespace engine::headless
