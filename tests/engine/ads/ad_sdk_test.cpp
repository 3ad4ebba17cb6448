/*
 * Drives the simulated ad SDK frame by frame and compares the order, and often the exact time, of
 * the events it reports. The fixture owns a world whose trace and log sinks fill vectors, and its
 * helpers advance the clock. Tests that loop over cases build a fresh world for each one, so no
 * loaded ad or pending answer carries over. Answers to requests reach handlers during a later
 * world step, so tests subscribe first, make the request, then step. Further tests cover replacing
 * the simulation with another SDK and reading its settings from a build's JSON.
 */
#include "engine/ads/ad_sdk.h"

#include <gtest/gtest.h>

#include "engine/content/build.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "null_ad_sdk.h"

namespace {

using engine::AdFormat;
using engine::AdInfo;
using engine::AdService;
using engine::ErrorInfo;
using engine::SimulatedAdSdk;
using engine::SimulatedAdSettings;

// Quarter-second frames: real time stays an exact binary fraction, so a
// 0.5 s latency lands on a frame boundary.
constexpr float kStep = 0.25f;

// Records every SDK event as "t=0.75 interstitial loaded u1" and every "ad"
// trace state, so a test compares whole sequences.
class SimulatedAds : public ::testing::Test {
protected:
    void SetUp() override {
        engine::registerEngineTypes();
        // The sinks go in before a test touches the ad service, so the trace of setting the key
        // and initialising is captured too. Other trace events are dropped, which lets tests count
        // the lines exactly.
        world.trace().addSink([this](const engine::TraceEvent& e) {
            if (e.event == "ad" || e.event == "ad-sdk" || e.event == "ad-debugger")
                traced.push_back(e.toJsonLine());
        });
        world.log().addSink(
            [this](engine::LogLevel, std::string_view m) { logged.emplace_back(m); });
    }

    SimulatedAdSdk& sim(SimulatedAdSettings s = {}) {
        // simulation() returns null once another SDK has taken over, so this helper is for use
        // before such a swap.
        SimulatedAdSdk* p = world.service<AdService>().simulation();
        p->setSettings(s);
        return *p;
    }
    // Initialised at once (no delay), as most tests want.
    SimulatedAdSdk& ready(SimulatedAdSettings s = {}) {
        s.initDelay = 0;
        SimulatedAdSdk& ads = sim(s);
        ads.setSdkKey("key");
        ads.initialize();
        // Even a zero delay needs a frame to complete. A test's first request is therefore made at
        // t=0.25, and the expected times below count from there: with a latency of 0.5 s the
        // answer comes at t=0.75.
        step(1);
        return ads;
    }
    void step(int frames) {
        for (int i = 0; i < frames; ++i) world.step(kStep);
    }
    // Rounds to the nearest whole frame: 1.25 s gives 1.25 / 0.25 + 0.5 = 5.5, cut to 5 frames.
    // Without the half, a quotient landing just under a whole number would lose a frame.
    void seconds(double s) { step(static_cast<int>(s / kStep + 0.5)); }

    std::string at() const {
        // std::to_string prints six decimals, so 0.75 becomes "0.750000" and the first four
        // characters are "0.75". That holds below ten seconds; from then on a decimal is lost and
        // quarter-second frames can no longer be told apart.
        return "t=" + std::to_string(world.time().realTime).substr(0, 4) + " ";
    }
    void note(const std::string& what) { events.push_back(at() + what); }
    // Call this before the first request, since events delivered earlier are not recorded. The
    // handlers stay subscribed after it returns, so each takes its own copy of the format name,
    // which would otherwise dangle.
    void recordAll(SimulatedAdSdk& ads) {
        const auto full = [this](engine::FullscreenAdEvents& ev, std::string f) {
            ev.loaded.add(
                [this, f](const std::string& id, const AdInfo&) { note(f + " loaded " + id); });
            ev.loadFailed.add([this, f](const std::string& id, const ErrorInfo& e) {
                note(f + " loadFailed " + id + " " + std::to_string(e.code));
            });
            ev.displayed.add(
                [this, f](const std::string& id, const AdInfo&) { note(f + " displayed " + id); });
            ev.hidden.add(
                [this, f](const std::string& id, const AdInfo&) { note(f + " hidden " + id); });
            ev.displayFailed.add(
                [this, f](const std::string& id, const ErrorInfo& e, const AdInfo&) {
                    note(f + " displayFailed " + id + " " + std::to_string(e.code));
                });
        };
        full(ads.interstitial, "interstitial");
        full(ads.rewarded, "rewarded");
        ads.rewarded.receivedReward.add(
            [this](const std::string& id, const engine::RewardInfo& r, const AdInfo&) {
                note("rewarded reward " + id + " " + std::to_string(r.amount));
            });
        // The failure code is left out of the text here, unlike for fullscreen ads, so expected
        // strings for banners and mrecs end with the unit id.
        const auto view = [this](engine::AdViewEvents& ev, std::string f) {
            ev.loaded.add(
                [this, f](const std::string& id, const AdInfo&) { note(f + " loaded " + id); });
            ev.loadFailed.add([this, f](const std::string& id, const ErrorInfo&) {
                note(f + " loadFailed " + id);
            });
            ev.revenuePaid.add([this, f](const std::string& id, const AdInfo&) {
                note(f + " revenuePaid " + id);
            });
            ev.clicked.add(
                [this, f](const std::string& id, const AdInfo&) { note(f + " clicked " + id); });
            ev.expanded.add(
                [this, f](const std::string& id, const AdInfo&) { note(f + " expanded " + id); });
            ev.collapsed.add(
                [this, f](const std::string& id, const AdInfo&) { note(f + " collapsed " + id); });
        };
        view(ads.banner, "banner");
        view(ads.mrec, "mrec");
    }

    engine::World world;
    std::vector<std::string> events;
    std::vector<std::string> traced;
    std::vector<std::string> logged;
};

// With a delay of 1.0 s, three frames reach 0.75 s and must leave the SDK uninitialised; the
// fourth reaches 1.0 s and completes it.
TEST_F(SimulatedAds, InitialisesAfterItsDelayAndNeverTracesTheKey) {
    SimulatedAdSettings s;
    s.initDelay = 1.0;
    SimulatedAdSdk& ads = sim(s);
    int calls = 0;
    // The same handler twice runs twice: nothing is de-duplicated.
    const auto handler = [&](const engine::SdkConfiguration&) { ++calls; };
    ads.onInitialized.add(handler);
    ads.onInitialized.add(handler);
    const std::string key = "a-secret-key_0123456789";
    ads.setSdkKey(key);
    ads.initialize();
    step(3);  // 0.75 s
    EXPECT_FALSE(ads.isInitialized());
    EXPECT_EQ(calls, 0);
    step(1);  // 1.0 s
    EXPECT_TRUE(ads.isInitialized());
    EXPECT_EQ(calls, 2);
    // Stops the test on a mismatch, because the next lines index the first three entries.
    ASSERT_EQ(traced.size(), 3u);
    // The trace gives the key's length, 23 characters, in place of its text.
    EXPECT_NE(traced[0].find(R"("state":"key-set","length":23)"), std::string::npos) << traced[0];
    EXPECT_NE(traced[1].find(R"("state":"initialising")"), std::string::npos);
    EXPECT_NE(traced[2].find(R"("state":"initialised")"), std::string::npos);
    for (const auto& line : traced) EXPECT_EQ(line.find(key), std::string::npos) << line;
    for (const auto& line : logged) EXPECT_EQ(line.find(key), std::string::npos) << line;
}

// Each case initialises in the first frame and requests at t=0.25. The frame at 0.50 must bring
// nothing and the one at 0.75 the single answer.
TEST_F(SimulatedAds, LoadsAnswerAfterTheLatencyFilledOrNot) {
    struct Case {
        const char* name;
        AdFormat format;
        double fillRate;
        const char* answer;  // at 0.5 s after the request
        bool readyAfter;
    };
    const Case cases[] = {
        {"interstitial filled", AdFormat::Interstitial, 1.0, "interstitial loaded u", true},
        {"interstitial no fill", AdFormat::Interstitial, 0.0, "interstitial loadFailed u 204",
         false},
        {"rewarded filled", AdFormat::Rewarded, 1.0, "rewarded loaded u", true},
        {"rewarded no fill", AdFormat::Rewarded, 0.0, "rewarded loadFailed u 204", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::World fresh;
        SimulatedAdSettings s;
        s.initDelay = 0;
        s.loadLatency = 0.5;
        // Both formats get the same rate, so the case's format alone decides which loader is
        // exercised.
        s.interstitialFillRate = s.rewardedFillRate = c.fillRate;
        SimulatedAdSdk& ads = *fresh.service<AdService>().simulation();
        ads.setSettings(s);
        std::vector<std::string> seen;
        // All four handlers write to one list, so an answer of the wrong kind or for the wrong
        // format breaks the comparison as well as a missing one.
        ads.interstitial.loaded.add([&](const std::string& id, const AdInfo&) {
            seen.push_back("interstitial loaded " + id);
        });
        ads.interstitial.loadFailed.add([&](const std::string& id, const ErrorInfo& e) {
            seen.push_back("interstitial loadFailed " + id + " " + std::to_string(e.code));
        });
        ads.rewarded.loaded.add(
            [&](const std::string& id, const AdInfo&) { seen.push_back("rewarded loaded " + id); });
        ads.rewarded.loadFailed.add([&](const std::string& id, const ErrorInfo& e) {
            seen.push_back("rewarded loadFailed " + id + " " + std::to_string(e.code));
        });
        const auto isReady = [&] {
            return c.format == AdFormat::Interstitial ? ads.isInterstitialReady("u")
                                                      : ads.isRewardedAdReady("u");
        };
        ads.initialize();
        fresh.step(kStep);
        if (c.format == AdFormat::Interstitial)
            ads.loadInterstitial("u");
        else
            ads.loadRewardedAd("u");
        // A second request while loading is ignored: one answer only.
        if (c.format == AdFormat::Interstitial)
            ads.loadInterstitial("u");
        else
            ads.loadRewardedAd("u");
        fresh.step(kStep);
        EXPECT_TRUE(seen.empty());
        EXPECT_FALSE(isReady());
        fresh.step(kStep);
        EXPECT_EQ(seen, std::vector<std::string>{c.answer});
        EXPECT_EQ(isReady(), c.readyAfter);
        // One long frame of 2 s, well past the latency, would bring out a late answer to the
        // ignored second request.
        fresh.step(kStep * 8);
        EXPECT_EQ(seen.size(), 1u);
    }
}

// Both b and a are requested at 0.25 and due at 0.75, and c is requested at 0.50 and due at 1.00.
// Asking for b before a, and across two formats, shows that ties follow the order of the requests
// and not the ids or the format.
TEST_F(SimulatedAds, DueEventsArriveInTimeOrderAndTiesInRequestOrder) {
    SimulatedAdSettings s;
    s.loadLatency = 0.5;
    SimulatedAdSdk& ads = ready(s);
    recordAll(ads);
    ads.loadRewardedAd("b");
    ads.loadInterstitial("a");
    step(1);
    ads.loadInterstitial("c");  // a frame later, due a frame later
    seconds(1);
    const std::vector<std::string> want = {
        "t=0.75 rewarded loaded b", "t=0.75 interstitial loaded a", "t=1.00 interstitial loaded c"};
    EXPECT_EQ(events, want);
}

TEST_F(SimulatedAds, AShownAdStaysForItsLengthInRealTimeEvenWhenPaused) {
    SimulatedAdSettings s;
    s.loadLatency = 0.5;
    s.adLength = 2.0;
    SimulatedAdSdk& ads = ready(s);
    recordAll(ads);
    ads.loadInterstitial("i");
    seconds(0.5);
    ASSERT_TRUE(ads.isInterstitialReady("i"));
    // With the time scale at zero, scaled game time stands still. The ad must still close, so its
    // length has to be measured in real time.
    world.setTimeScale(0);  // the game pauses under the ad
    ads.showInterstitial("i");
    EXPECT_FALSE(ads.isInterstitialReady("i")) << "showing uses the ad up";
    // The ad counts as on screen from the call itself, although the displayed event comes a frame
    // later.
    ASSERT_TRUE(ads.onScreen().has_value());
    step(1);
    seconds(2);
    // The ad is shown at 0.75 and displayed is reported at 1.00, yet hidden comes at 0.75 + 2.0 =
    // 2.75. The length counts from the show call, not from the displayed event.
    const std::vector<std::string> want = {"t=0.75 interstitial loaded i",
                                           "t=1.00 interstitial displayed i",
                                           "t=2.75 interstitial hidden i"};
    EXPECT_EQ(events, want);
    EXPECT_FALSE(ads.onScreen().has_value());
    ASSERT_EQ(ads.shown().size(), 1u);
    EXPECT_EQ(ads.shown()[0].format, AdFormat::Interstitial);
    EXPECT_EQ(ads.shown()[0].adUnitId, "i");
    // The record of shown ads carries the time of the call, 0.75, and not that of the event at
    // 1.00.
    EXPECT_DOUBLE_EQ(ads.shown()[0].realTime, 0.75);
}

// The ad loads at 0.50 and is shown in that instant, so it ends at 0.50 + 1.0 = 1.50. Reward and
// hidden fall in the same frame, and their order matters: a game that resumes on hidden must
// already have its reward.
TEST_F(SimulatedAds, RewardedVideosRewardBeforeTheyClose) {
    SimulatedAdSettings s;
    s.loadLatency = 0.25;
    s.adLength = 1.0;
    SimulatedAdSdk& ads = ready(s);
    recordAll(ads);
    ads.loadRewardedAd("r");
    step(1);
    ads.showRewardedAd("r");
    seconds(1.25);
    const std::vector<std::string> want = {
        "t=0.50 rewarded loaded r", "t=0.75 rewarded displayed r", "t=1.50 rewarded reward r 1",
        "t=1.50 rewarded hidden r"};
    EXPECT_EQ(events, want);
}

// Each refused or failed show must give exactly one displayFailed for "x" with the case's code, no
// displayed event, and no entry in shown().
TEST_F(SimulatedAds, ShowsThatCannotHappenReportDisplayFailed) {
    struct Case {
        const char* name;
        double displayFailRate;
        bool load;           // load "x" before showing it
        bool otherOnScreen;  // an interstitial of "o" is already on screen
        int code;
    };
    const Case cases[] = {
        {"not ready", 0, false, false, engine::kAdNotReady},
        {"another ad on screen", 0, true, true, engine::kAdAlreadyShowing},
        {"the display fails", 1, true, false, engine::kAdDisplayFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedAdSettings s;
        s.loadLatency = 0.25;
        // Far longer than the few frames a case runs, so "o" is still on screen when "x" is shown.
        s.adLength = 100;
        s.displayFailRate = c.displayFailRate;
        engine::World fresh;
        SimulatedAdSdk& ads = *fresh.service<AdService>().simulation();
        ads.setSettings(s);
        ads.initialize();
        std::vector<int> failures;
        int displayed = 0;
        ads.rewarded.displayFailed.add(
            [&](const std::string& id, const ErrorInfo& e, const AdInfo& info) {
                EXPECT_EQ(id, "x");
                EXPECT_EQ(info.adUnitId, "x");
                failures.push_back(e.code);
            });
        ads.rewarded.displayed.add([&](const std::string&, const AdInfo&) { ++displayed; });
        if (c.load) ads.loadRewardedAd("x");
        if (c.otherOnScreen) ads.loadInterstitial("o");
        // Loads are requested at t=0 with a latency of 0.25, so two frames are enough for both ads
        // to be ready before the shows.
        fresh.step(kStep * 2);
        if (c.otherOnScreen) ads.showInterstitial("o");
        ads.showRewardedAd("x");
        // The failure is delivered by this step, so it is checked after it and not straight after
        // the show call.
        fresh.step(kStep);
        EXPECT_EQ(failures, std::vector<int>{c.code});
        // Counts rewarded ads alone, so the interstitial "o" going on screen does not disturb it.
        EXPECT_EQ(displayed, 0);
        EXPECT_EQ(ads.shown().size(), c.otherOnScreen ? 1u : 0u);
        // A failed display uses a ready ad up; a refused show leaves it.
        EXPECT_EQ(ads.isRewardedAdReady("x"), c.otherOnScreen);
    }
}

// Setting up without initialize() makes each request fail. The failures still arrive through
// events in the next frame, so a game handles them on the same path as a load that finds no ad.
TEST_F(SimulatedAds, RequestsBeforeInitialiseFail) {
    SimulatedAdSdk& ads = sim();
    recordAll(ads);
    ads.loadInterstitial("i");
    ads.createBanner("b", engine::BannerPosition::TopCenter);
    step(1);
    const std::vector<std::string> want = {
        "t=0.25 interstitial loadFailed i " + std::to_string(engine::kAdNotInitialised),
        "t=0.25 banner loadFailed b"};
    EXPECT_EQ(events, want);
}

// Walks one view through its whole life, for both formats, and compares the handler events and the
// trace states. An event or state more or less, or out of order, fails the test.
TEST_F(SimulatedAds, BannersAndMrecsAppearWhenShownAndLoaded) {
    for (AdFormat f : {AdFormat::Banner, AdFormat::MRec}) {
        const std::string name = engine::adFormatName(f);
        SCOPED_TRACE(name);
        engine::World fresh;
        SimulatedAdSettings s;
        s.initDelay = 0;
        s.loadLatency = 0.5;
        SimulatedAdSdk& ads = *fresh.service<AdService>().simulation();
        ads.setSettings(s);
        std::vector<std::string> seen, states;
        // Reads the state field from "ad" events; the other ad-related event names are not part of
        // the expected list.
        fresh.trace().addSink([&](const engine::TraceEvent& e) {
            if (e.event == "ad") states.push_back(e.fields["state"].get<std::string>());
        });
        engine::AdViewEvents& ev = f == AdFormat::Banner ? ads.banner : ads.mrec;
        // The five events share one type, so a single loop can subscribe to them all.
        for (auto* event :
             {&ev.loaded, &ev.revenuePaid, &ev.clicked, &ev.expanded, &ev.collapsed}) {
            // The pointer is captured by value because the loop variable moves on. Comparing it
            // with the addresses in ev then tells which event fired.
            event->add([&seen, event, &ev](const std::string& id, const AdInfo& info) {
                const char* what = event == &ev.loaded        ? "loaded"
                                   : event == &ev.revenuePaid ? "revenuePaid"
                                   : event == &ev.clicked     ? "clicked"
                                   : event == &ev.expanded    ? "expanded"
                                                              : "collapsed";
                seen.push_back(std::string(what) + " " + id + " " +
                               engine::adFormatName(info.format));
            });
        }
        const auto create = [&](const std::string& id) {
            if (f == AdFormat::Banner)
                ads.createBanner(id, engine::BannerPosition::TopCenter);
            else
                ads.createMRec(id, engine::AdViewPosition::CenterLeft);
        };
        const auto show = [&](const std::string& id) {
            f == AdFormat::Banner ? ads.showBanner(id) : ads.showMRec(id);
        };
        const auto hide = [&](const std::string& id) {
            f == AdFormat::Banner ? ads.hideBanner(id) : ads.hideMRec(id);
        };

        ads.initialize();
        hide("v");  // before it exists: nothing happens
        show("v");  // not created: a warning, nothing shown
        create("v");
        show("v");  // shown before loaded: appears when loaded
        fresh.step(kStep);
        // Created at t=0 with a latency of 0.5, the view is still loading at 0.25; the next frame
        // brings it to 0.50, where it loads and appears.
        EXPECT_TRUE(ads.shown().empty());
        fresh.step(kStep);
        EXPECT_EQ(ads.shown().size(), 1u);
        // A click is accepted while the view is on screen and refused after hide(). The accepted
        // one yields clicked, expanded and collapsed, which have all arrived by the end of the
        // list below.
        EXPECT_TRUE(ads.click(f, "v"));
        fresh.step(kStep);
        hide("v");
        EXPECT_FALSE(ads.click(f, "v"));
        show("v");  // loaded already: on screen at once
        EXPECT_EQ(ads.shown().size(), 2u);
        create("v");  // again: hidden, loading anew
        EXPECT_EQ(ads.shown().size(), 2u);
        // The second load is requested at 0.75 and due at 1.25; three frames reach 1.50.
        fresh.step(kStep * 3);
        const std::string tail = " v " + name;
        // Revenue is paid each time the view comes on screen, so it appears twice. The final
        // loaded has none after it, because creating the view again leaves it hidden.
        const std::vector<std::string> want = {
            "loaded" + tail,    "revenuePaid" + tail, "clicked" + tail, "expanded" + tail,
            "collapsed" + tail, "revenuePaid" + tail, "loaded" + tail};
        EXPECT_EQ(seen, want);
        // The early hide and show on a view that did not exist leave no state. Creating it again
        // while shown traces hidden before created.
        const std::vector<std::string> wantStates = {"created",   "requested", "loaded", "shown",
                                                     "hidden",    "shown",     "hidden", "created",
                                                     "requested", "loaded"};
        EXPECT_EQ(states, wantStates);
    }
}

TEST_F(SimulatedAds, TheSeedDecidesWhichLoadsAreFilled) {
    // Twenty load attempts at an even chance, as one string of outcomes.
    const auto outcomes = [](uint64_t seed) {
        engine::World w;
        // Seeded before any load is requested, so all twenty outcomes depend on this seed.
        w.seed(seed);
        SimulatedAdSettings s;
        s.initDelay = 0;
        s.loadLatency = 0.25;
        s.interstitialFillRate = 0.5;
        SimulatedAdSdk& ads = *w.service<AdService>().simulation();
        ads.setSettings(s);
        std::string out;
        ads.interstitial.loaded.add([&](const std::string&, const AdInfo&) { out += 'L'; });
        ads.interstitial.loadFailed.add([&](const std::string&, const ErrorInfo&) { out += 'f'; });
        ads.initialize();
        for (int i = 0; i < 20; ++i) {
            ads.loadInterstitial("u" + std::to_string(i));
            w.step(kStep);
        }
        // A last frame gives an answer still outstanding the chance to arrive; the length check
        // below needs all twenty.
        w.step(kStep);
        return out;
    };
    const std::string first = outcomes(7);
    ASSERT_EQ(first.size(), 20u);
    // Both outcomes must occur, or the comparisons would also pass if the fill rate were ignored
    // and each load ended the same way.
    EXPECT_NE(first.find('L'), std::string::npos);
    EXPECT_NE(first.find('f'), std::string::npos);
    EXPECT_EQ(outcomes(7), first);
    // Two seeds agreeing on twenty even draws by chance would be about one in a million (2 to the
    // power 20).
    EXPECT_NE(outcomes(8), first);
}

// An empty component whose sole use is to own event handlers, tying them to the life of its
// object.
struct Owner : engine::Component {};

TEST_F(SimulatedAds, HandlersOfDestroyedOwnersAreSkippedAndThrowingOnesLogged) {
    // The name registered here is the one the log must show for the throwing handler.
    engine::Registry::get().add<Owner>("AdTestOwner");
    SimulatedAdSdk& ads = ready();
    Owner* owner = world.createObject("Owner")->addComponent<Owner>();
    Owner* gone = world.createObject("Gone")->addComponent<Owner>();
    std::vector<std::string> calls;
    ads.interstitial.loaded.add(
        *gone, [&](const std::string&, const AdInfo&) { calls.push_back("gone"); });
    // Sits between the other two so that its exception would cut off the handler after it if the
    // event did not catch it.
    ads.interstitial.loaded.add(*owner, [&](const std::string&, const AdInfo&) {
        calls.push_back("owner");
        throw std::runtime_error("boom");
    });
    ads.interstitial.loaded.add(
        [&](const std::string&, const AdInfo&) { calls.push_back("free"); });
    // Destroyed after subscribing and before the load, so its handler is still registered by the
    // game but must not run.
    world.destroy(&gone->object());
    ads.loadInterstitial("i");
    // Settings are left at their defaults apart from the delay, so this relies on a default load
    // being filled within half a second.
    seconds(0.5);
    EXPECT_EQ(calls, (std::vector<std::string>{"owner", "free"}));
    ASSERT_FALSE(logged.empty());
    // The message names the component and the path of its object, which is what leads a reader to
    // the faulty handler.
    EXPECT_NE(logged.back().find("AdTestOwner on /Owner"), std::string::npos) << logged.back();
    EXPECT_NE(logged.back().find("boom"), std::string::npos);
}

// With no latency and no fill, each failure asks for a load that is due at once. If that were
// answered in the same frame, the handler would feed itself without end; held to the next frame,
// three frames give exactly three failures.
TEST_F(SimulatedAds, AHandlerThatReloadsOnFailureWaitsForTheNextFrame) {
    SimulatedAdSettings s;
    s.loadLatency = 0;
    s.interstitialFillRate = 0;
    SimulatedAdSdk& ads = ready(s);
    int failures = 0;
    ads.interstitial.loadFailed.add([&](const std::string& id, const ErrorInfo&) {
        ++failures;
        ads.loadInterstitial(id);
    });
    ads.loadInterstitial("i");
    step(3);
    EXPECT_EQ(failures, 3);
}

TEST_F(SimulatedAds, TheDebuggerIsRecordedAndTraced) {
    SimulatedAdSdk& ads = ready();
    ads.showMediationDebugger();
    EXPECT_EQ(ads.debuggerOpenings(), 1);
    // No step is needed: opening the debugger is traced within the call.
    EXPECT_NE(traced.back().find(R"("event":"ad-debugger")"), std::string::npos) << traced.back();
}

TEST_F(SimulatedAds, ADifferentSdkCanTakeThePlaceOfTheSimulation) {
    auto& service = world.service<AdService>();
    auto quiet = std::make_unique<adstest::NullAdSdk>();
    quiet->initialised = true;
    quiet->interstitialReady = true;
    // Ownership moves to the service on the next line, so this plain pointer is kept to read the
    // counter. It is valid as long as the service holds the SDK.
    adstest::NullAdSdk* q = quiet.get();
    service.use(std::move(quiet));
    EXPECT_EQ(service.simulation(), nullptr);
    EXPECT_TRUE(service.sdk().isInterstitialReady("any"));
    step(2);
    // The service pumps whichever SDK is in use once per world step, so two frames give two.
    EXPECT_EQ(q->pumps, 2);
}

// ---- settings -------------------------------------------------------------------------

TEST(SimulatedAdSettingsTest, ReadFromTheBuildOrRejectedNamingTheKey) {
    struct Case {
        const char* json;
        const char* error;  // "" when valid
    };
    // The expected texts are looked up as parts of the message, so most can stop before its end.
    // The misspelt adlength shows that keys are case-sensitive and that an unknown key is an
    // error, not silently skipped.
    const Case cases[] = {
        {R"({})", ""},
        {R"({"ads": {"simulation": {"fillRate": 0.25, "bannerFillRate": 1, "adLength": 3}}})", ""},
        {R"({"ads": {"simulation": {"bannerFillRate": 1, "fillRate": 0.25}}})", ""},
        {R"({"ads": 3})", "settings key ads: expected an object, found the number 3"},
        {R"({"ads": {"simulation": []}})", "settings key ads.simulation: expected an object"},
        {R"({"ads": {"simulation": {"fillRate": 1.5}}})",
         "settings key ads.simulation.fillRate: expected a number from 0 to 1"},
        {R"({"ads": {"simulation": {"mrecFillRate": "1"}}})",
         "settings key ads.simulation.mrecFillRate: expected a number from 0 to 1, found the "
         "string \"1\""},
        {R"({"ads": {"simulation": {"loadLatency": -1}}})",
         "settings key ads.simulation.loadLatency: expected a number of seconds"},
        {R"({"ads": {"simulation": {"adlength": 2}}})",
         "settings key ads.simulation.adlength: unknown key (known keys: fillRate, initDelay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto j = nlohmann::json::parse(c.json);
        if (*c.error == 0) {
            EXPECT_NO_THROW(SimulatedAdSettings::fromBuildSettings(j));
            continue;
        }
        // An exception of another type is not caught here and fails the test.
        try {
            SimulatedAdSettings::fromBuildSettings(j);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
    // nlohmann::json sorts object keys, so bannerFillRate is visited before fillRate however the
    // text orders them. Simply applying keys in turn would let the general 0.25 overwrite the
    // banner's 1; the specific rate has to win, while formats without their own rate take 0.25.
    const auto s = SimulatedAdSettings::fromBuildSettings(nlohmann::json::parse(
        R"({"ads": {"simulation": {"bannerFillRate": 1, "fillRate": 0.25, "adLength": 3}}})"));
    EXPECT_EQ(s.fillRate(AdFormat::Interstitial), 0.25);
    EXPECT_EQ(s.fillRate(AdFormat::MRec), 0.25);
    EXPECT_EQ(s.fillRate(AdFormat::Banner), 1.0);
    EXPECT_EQ(s.adLength, 3.0);
    // A key that is absent keeps the struct's default.
    EXPECT_EQ(s.loadLatency, SimulatedAdSettings{}.loadLatency);
}

// A build with bad ad settings must not stop the game: the simulation runs on its defaults and the
// log names both the key and the build file.
TEST(AdServiceTest, TakesTheBuildsSettingsOrLogsWhyNot) {
    struct Case {
        const char* settings;
        double adLength;
        const char* logged;
    };
    const Case cases[] = {
        {R"({"ads": {"simulation": {"adLength": 7}}})", 7.0, ""},
        {R"({"ads": {"simulation": {"adLength": true}}})", SimulatedAdSettings{}.adLength,
         "ads.simulation.adLength"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        engine::World w;
        std::string log;
        // Added before the build is set and the service is fetched, so a complaint from either
        // step is caught.
        w.log().addSink(
            [&](engine::LogLevel, std::string_view m) { log += std::string(m) + "\n"; });
        auto build = std::make_shared<engine::Build>();
        build->file = "builds/x.json";
        build->settings = nlohmann::json::parse(c.settings);
        w.setBuild(build);
        EXPECT_EQ(w.service<AdService>().simulation()->settings().adLength, c.adLength);
        if (*c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
            EXPECT_NE(log.find("builds/x.json"), std::string::npos) << log;
        } else {
            // Valid settings must log nothing whatever, not merely nothing about ads.
            EXPECT_EQ(log, "");
        }
    }
}

}  // namespace
