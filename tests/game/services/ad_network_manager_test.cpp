// The ad network manager and the facade over it, against a recording SDK:
// which format a request shows, what a reload does and when, how banners and
// MRECs are put up and swapped by panels, and which lines reach the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/services/services.h"
#include "tests/game/services/services_fixture.h"

namespace servicestest {
namespace {

using Lines = std::vector<std::string>;

// Drives the ad manager and the facade over it through a recorder that stands in for the SDK, and
// compares the lines of calls they make, order included. Each AdsStage steps one frame in its
// constructor, so start-up is already over when a test begins, and clear() then drops what
// start-up recorded. SDK answers are imitated by firing events on s.sdk, and time moves in frames
// of 0.25 s. The recorder's two readiness flags decide what a show or a reload finds, while
// memoryClears counts "memory" trace events, which shows that a reload began before its loads
// come.
TEST(AdNetworkManagerTest, StartsTheSdkWithTheKeyAndLoadsFullScreenAdsOnlyOnceItIsReady) {
    // The recorder notes only the length of the key, so these 86 characters come back as
    // "setSdkKey 86".
    AdsStage s(std::string(86, 'k'));
    EXPECT_EQ(s.manager->adUnitId, "I");
    EXPECT_EQ(s.manager->RewardedadUnitId, "R");
    EXPECT_EQ(s.manager->bannerAdUnitId, "B");
    EXPECT_EQ(s.manager->mrecAdUnitId, "M");
    EXPECT_EQ(s.facade->_AdsManager.get(), s.manager);
    EXPECT_EQ(game::AdNetworkManager::Instance().get(), s.manager);
    // The key was set before the SDK was started, and nothing was loaded yet.
    EXPECT_EQ(s.sdk->lines(), (Lines{"setSdkKey 86", "initialize"}));

    s.clear();
    // The recorder's initialize() only notes the call. The initialised event comes when a test
    // fires it, which keeps "started" and "ready" apart.
    s.initialiseSdk();
    EXPECT_EQ(s.sdk->lines(), (Lines{"loadInterstitial I", "loadRewardedAd R"}));
}

TEST(AdNetworkManagerTest, ASecondManagerStaysOutOfTheSlotButStartsTheSdkAgain) {
    AdsStage s;
    s.clear();
    engine::Object* again = s.world.createObject("AdsAgain");
    auto* second = again->addComponent<game::AdNetworkManager>();
    s.world.step(kFrame);
    EXPECT_EQ(game::AdNetworkManager::Instance().get(), s.manager);
    // AdsStage without an argument leaves the key empty, hence the length 0.
    EXPECT_EQ(s.sdk->lines(), (Lines{"setSdkKey 0", "initialize"}));
    // Each manager answers the initialised event with its own loads.
    s.clear();
    s.initialiseSdk();
    // Both managers listen to the same SDK object, so one event gives two whole pairs of loads,
    // one manager after the other.
    EXPECT_EQ(s.sdk->lines(), (Lines{"loadInterstitial I", "loadRewardedAd R", "loadInterstitial I",
                                     "loadRewardedAd R"}));
    // Once the first is gone, the next one created takes the slot.
    s.world.destroy(s.ads);
    // destroy() is followed by a frame before the slot is looked at.
    s.world.step(kFrame);
    // The second manager is still alive here, yet it does not move into the emptied slot. Only a
    // newly added one does.
    EXPECT_FALSE(game::AdNetworkManager::Instance());
    auto* third = s.world.createObject("AdsThird")->addComponent<game::AdNetworkManager>();
    // Checked without a step in between: the slot is taken when the component is added, not on its
    // first frame.
    EXPECT_EQ(game::AdNetworkManager::Instance().get(), third);
    EXPECT_NE(second, third);
}

TEST(AddsCallingTest, ShowsTheFirstReadyFormatInItsOrderOrReloads) {
    struct Case {
        const char* name;
        bool rewardedFirst;
        bool interstitialReady, rewardedReady;
        Lines calls;
        int memoryClears;  // 1: the reload routine started
    };
    // With both formats ready the method decides: ShowAds takes the interstitial, ShowRewardedAds
    // the rewarded ad. With one ready, either method falls back to that one.
    const Case cases[] = {
        {"ShowAds, both ready", false, true, true, {"showInterstitial I", "loadInterstitial I"}, 0},
        {"ShowAds, rewarded only", false, false, true, {"showRewardedAd R", "loadRewardedAd R"}, 0},
        {"ShowAds, none", false, false, false, {}, 1},
        {"ShowRewardedAds, both ready",
         true,
         true,
         true,
         {"showRewardedAd R", "loadRewardedAd R"},
         0},
        {"ShowRewardedAds, interstitial only",
         true,
         true,
         false,
         {"showInterstitial I", "loadInterstitial I"},
         0},
        {"ShowRewardedAds, none", true, false, false, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stage for each case, because showing an ad sets its readiness flag back to false
        // in the recorder.
        AdsStage s;
        s.clear();
        s.sdk->interstitialReady = c.interstitialReady;
        s.sdk->rewardedReady = c.rewardedReady;
        if (c.rewardedFirst)
            s.facade->ShowRewardedAds();
        else
            s.facade->ShowAds();
        // No frame is stepped after the call, so this sees immediate effects only. Showing a
        // format loads the same format again at once, while the reload taken when nothing is ready
        // has made no SDK call yet.
        EXPECT_EQ(s.sdk->lines(), c.calls);
        EXPECT_EQ(s.memoryClears, c.memoryClears);
    }
}

TEST(AdNetworkManagerTest, LoadAdsCallsWithinASecondClearEachTimeButLoadOnceAfterTheLast) {
    AdsStage s;
    s.clear();
    const double first = s.world.time().gameTime;
    // Both readiness flags are false by default, so the reload finds both formats missing.
    s.manager->LoadAds();
    s.run(0.25);
    s.manager->LoadAds();
    const double second = s.world.time().gameTime;
    EXPECT_EQ(second - first, 0.25);
    // The clearing is done inside each call and does not wait for the second to pass.
    EXPECT_EQ(s.memoryClears, 2);
    // Long enough for both waits to end, so a pair of loads left over from the first call would
    // show up below.
    s.run(3);
    // An ASSERT, because the next check reads calls[0].
    ASSERT_EQ(s.sdk->lines(), (Lines{"loadInterstitial I", "loadRewardedAd R"}));
    EXPECT_EQ(s.sdk->calls[0].gameTime, second + 1);
    EXPECT_EQ(s.memoryClears, 2);
}

// Readiness is looked up when the wait ends, and only the formats not ready then are loaded,
// whichever format the event came from. With the interstitial gone and the rewarded ad still
// ready, the one call is "loadInterstitial I".
TEST(AdNetworkManagerTest, AClosedOrFailedFullScreenAdReloadsWhatIsMissingASecondLater) {
    struct Case {
        const char* name;
        bool rewardedEvent, displayFailed;
        bool interstitialReady, rewardedReady;  // when the reload looks
        Lines loads;
    };
    const Case cases[] = {
        {"interstitial hidden, rewarded still ready",
         false,
         false,
         false,
         true,
         {"loadInterstitial I"}},
        {"rewarded hidden, interstitial still ready",
         true,
         false,
         true,
         false,
         {"loadRewardedAd R"}},
        {"interstitial display failed, both gone",
         false,
         true,
         false,
         false,
         {"loadInterstitial I", "loadRewardedAd R"}},
        {"rewarded display failed, both ready again", true, true, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdsStage s;
        s.initialiseSdk();
        // Drops the first loads that the initialised event caused, so they are not taken for the
        // reload.
        s.clear();
        s.sdk->interstitialReady = c.interstitialReady;
        s.sdk->rewardedReady = c.rewardedReady;
        // Both event sets are used through their common base, so the same lines below can fire
        // either one.
        engine::FullscreenAdEvents& ev =
            c.rewardedEvent ? static_cast<engine::FullscreenAdEvents&>(s.sdk->rewarded)
                            : s.sdk->interstitial;
        const std::string unit = c.rewardedEvent ? "R" : "I";
        if (c.displayFailed)
            ev.displayFailed.fire(s.world.log(), unit, engine::ErrorInfo{-4205, "x"},
                                  engine::AdInfo{});
        else
            ev.hidden.fire(s.world.log(), unit, engine::AdInfo{});
        // Memory is cleared as the event fires, before any frame passes, even in the case that
        // ends up loading nothing.
        EXPECT_EQ(s.memoryClears, 1);
        // Three frames, one short of the full second.
        s.run(0.75);
        EXPECT_TRUE(s.sdk->calls.empty()) << "loaded before the second was up";
        // Two more frames bring the total to 1.25 s, one frame past the end of the wait.
        s.run(0.5);
        EXPECT_EQ(s.sdk->lines(), c.loads);
    }
}

TEST(AdNetworkManagerTest, ARewardedVideoWatchedToTheEndCallsNothing) {
    AdsStage s;
    s.initialiseSdk();
    s.clear();
    s.sdk->rewarded.receivedReward.fire(s.world.log(), "R", engine::RewardInfo{"coins", 10},
                                        engine::AdInfo{});
    // Twice the one-second reload wait, so a reload started by the reward event would have made
    // its calls by now.
    s.run(2);
    EXPECT_TRUE(s.sdk->calls.empty());
    EXPECT_EQ(s.memoryClears, 0);
}

TEST(AdNetworkManagerTest, EveryShowHidesCreatesAndShowsTheViewAgain) {
    AdsStage s;
    s.clear();
    // The first call has no earlier banner, and it still begins with a hide. The second repeats
    // all three steps, so the code does not skip work for a view that is already up.
    s.manager->ShowBanner();
    s.manager->ShowBanner();
    EXPECT_EQ(s.sdk->lines(), (Lines{"hideBanner B", "createBanner B top-center", "showBanner B",
                                     "hideBanner B", "createBanner B top-center", "showBanner B"}));
    s.clear();
    // Goes through the facade, which ends in the manager's MREC calls and not in the banner's.
    s.facade->ShowNativeAd();
    EXPECT_EQ(s.sdk->lines(), (Lines{"hideMRec M", "createMRec M center-left", "showMRec M"}));
}

TEST(AdPlacementsTest, PanelsSwapTheBannerAndTheMrecWhenOpenedAndClosed) {
    struct Case {
        const char* placement;
        Lines opened, closed;
    };
    // The order inside each list is compared too. When NativeAdsController closes, the banner is
    // back up before the MREC is hidden. The bannerHolder component makes no ad calls either way.
    const Case cases[] = {
        {"HideBanner",
         {"hideBanner B"},
         {"hideBanner B", "createBanner B top-center", "showBanner B"}},
        {"NativeAdsController",
         {"hideBanner B", "hideMRec M", "createMRec M center-left", "showMRec M"},
         {"hideBanner B", "createBanner B top-center", "showBanner B", "hideMRec M"}},
        {"bannerHolder", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        AdsStage s;
        engine::Object* panel = s.world.createObject("Panel");
        // The panel is closed before the placement is added, so the setActive(true) below is a
        // real change from closed to open.
        panel->setActive(false);
        // The component type is looked up by its registered name. The pointer is dereferenced
        // unchecked, so the name must be one that AdsStage has registered by now.
        panel->addComponent(*engine::Registry::get().find(c.placement));
        s.clear();
        panel->setActive(true);
        EXPECT_EQ(s.sdk->lines(), c.opened);
        // Separates the two halves: what follows belongs to the closing alone.
        s.clear();
        panel->setActive(false);
        EXPECT_EQ(s.sdk->lines(), c.closed);
    }
}

TEST(AdPlacementsTest, WithoutAdObjectsPanelsStillOpenAndCloseWithAWarning) {
    // A scene started on its own, as test and QA scripts do, has no ad objects.
    engine::registerEngineTypes();
    // There is no AdsStage here to register the types, and the lookup by name below depends on
    // them.
    game::registerGameTypes();
    engine::World world;
    std::vector<LogLine> log;
    world.log().addSink([&log](engine::LogLevel l, std::string_view m) {
        log.push_back({l, std::string(m)});
    });
    for (const char* placement : {"HideBanner", "NativeAdsController"}) {
        SCOPED_TRACE(placement);
        log.clear();
        engine::Object* panel = world.createObject("Panel");
        panel->setActive(false);
        panel->addComponent(*engine::Registry::get().find(placement));
        panel->setActive(true);
        panel->setActive(false);
        // One line from opening and one from closing. A panel that logged twice on one and stayed
        // silent on the other would also pass this count.
        ASSERT_EQ(log.size(), 2u);
        for (const LogLine& l : log) {
            EXPECT_EQ(l.level, engine::LogLevel::Warning) << l.text;
            EXPECT_NE(l.text.find("no ad manager or ad facade in this run"), std::string::npos)
                << l.text;
        }
    }
}

TEST(AdNetworkManagerTest, OnlyTheMrecLoadedLineDependsOnShowDebug) {
    for (bool showDebug : {false, true}) {
        SCOPED_TRACE(showDebug ? "ShowDebug on" : "ShowDebug off");
        AdsStage s;
        // Set after the manager's first frame, so the flag has to be read later than start-up to
        // have an effect.
        s.manager->ShowDebug = showDebug;
        s.initialiseSdk();
        s.manager->ShowBanner();
        s.manager->ShowNativeBanner();
        // Removes the lines from setting up, so each match below comes from the events fired next.
        s.clear();
        s.sdk->banner.loaded.fire(s.world.log(), "B", engine::AdInfo{});
        s.sdk->mrec.loaded.fire(s.world.log(), "M", engine::AdInfo{});
        s.sdk->interstitial.loaded.fire(s.world.log(), "I", engine::AdInfo{});
        s.sdk->rewarded.loaded.fire(s.world.log(), "R", engine::AdInfo{});
        s.sdk->mrec.loadFailed.fire(s.world.log(), "M", engine::ErrorInfo{204, "No fill"});
        // logged() compares whole lines, so extra text around the message would make this fail.
        EXPECT_TRUE(s.logged("Loaded Banner"));
        EXPECT_TRUE(s.logged("Loaded Inter"));
        EXPECT_TRUE(s.logged("Loaded Rewarded"));
        // The failure line joins the SDK's message and its code, and is expected with the flag off
        // as well.
        EXPECT_TRUE(s.logged("No fill (code 204)"));
        // Covers both directions: the line must be missing when the flag is off and present when
        // it is on.
        EXPECT_EQ(s.logged("Loaded MREC"), showDebug);
    }
}

TEST(AddsCallingTest, TheRatingPageLiftsAPausedTimeScaleForHalfARealSecond) {
    struct Case {
        const char* name;
        bool rating;  // ShowRating; else MoreGames
        float scale;
        float during;
        bool pausedMeanwhile = false;  // the game sets the scale to 0 right after
    };
    // The scale is raised to at least 1 and not lowered: 0 and 0.5 become 1, while 2 stays 2.
    const Case cases[] = {
        {"rating while paused", true, 0.0f, 1.0f},
        {"rating in slow motion", true, 0.5f, 1.0f},
        {"rating at normal speed", true, 1.0f, 1.0f},
        {"rating sped up", true, 2.0f, 2.0f},
        // The half second is real time: a pause in between does not hold it.
        {"rating sped up, paused meanwhile", true, 2.0f, 0.0f, true},
        {"more games while paused", false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdsStage s;
        // The page address is the store prefix set by AdsStage followed by this identifier. Both
        // buttons open the same one.
        s.world.platform().packageIdentifier = "com.example.app";
        s.world.setTimeScale(c.scale);
        if (c.rating)
            s.facade->ShowRating();
        else
            s.facade->MoreGames();
        // Comes after the page was opened, so "during" is 0 in this case although ShowRating had
        // left the scale at 2.
        if (c.pausedMeanwhile) s.world.setTimeScale(0);
        EXPECT_EQ(s.world.platform().openedUrls,
                  (Lines{"https://store.example/details?id=com.example.app"}));
        // 0.25 s real frames: still lifted at 0.25, back at 0.5.
        EXPECT_EQ(s.world.timeScale(), c.during);
        s.world.step(kFrame);
        EXPECT_EQ(s.world.timeScale(), c.during);
        s.world.step(kFrame);
        // The scale from before the call comes back whatever was set in between: in the case
        // paused meanwhile, 0 turns into 2 again. MoreGames never touched the scale, so there it
        // is simply unchanged.
        EXPECT_EQ(s.world.timeScale(), c.scale);
    }
}

TEST(AddsCallingTest, TheDoNothingButtonsDoNothing) {
    AdsStage s;
    s.clear();
    s.facade->RateAtAppstore();
    s.facade->RateHere();
    // Gives delayed work a second to appear, so the checks cover more than the moment of the call.
    s.run(1);
    EXPECT_TRUE(s.sdk->calls.empty());
    EXPECT_TRUE(s.world.platform().openedUrls.empty());
}

}  // namespace
}  // namespace servicestest
