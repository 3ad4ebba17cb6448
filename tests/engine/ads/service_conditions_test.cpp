// The `ad`, `no-ad` and `analytics` script conditions, run by the script
// runner against a scene whose probe drives the simulated SDK by operation.
#include <gtest/gtest.h>

#include "engine/ads/ad_sdk.h"
#include "engine/analytics/analytics.h"
#include "engine/content/build.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/headless/runner.h"
#include "engine/save/pref_store.h"
#include "null_ad_sdk.h"

namespace {

using namespace engine::headless;

const std::filesystem::path kData = std::filesystem::path(FAMILYDAY_TEST_DATA_DIR) / "ads";

// Each operation forwards to a service of the probe's own world, so a script line such as `call
// AdProbe.Banner "top"` produces the activity that the conditions then look for.
struct AdProbe : engine::Component {
    // Looked up on each call rather than kept, so the probe follows whichever SDK the service
    // holds at that moment.
    engine::AdSdk& ads() { return world().service<engine::AdService>().sdk(); }
    // On load, so that the script's first call already finds it initialising.
    void awake() override {
        ads().setSdkKey("probe-key");
        ads().initialize();
    }
    void LoadInterstitial(std::string id) { ads().loadInterstitial(id); }
    void ShowInterstitial(std::string id) { ads().showInterstitial(id); }
    void LoadRewarded(std::string id) { ads().loadRewardedAd(id); }
    void ShowRewarded(std::string id) { ads().showRewardedAd(id); }
    // Shows the banner straight after creating it, without waiting for it to load. The case "until
    // sees a banner once it loads" depends on this: `expect not ad banner` holds right after the
    // call, and the `until` that follows holds within a second.
    void Banner(std::string id) {
        ads().createBanner(id, engine::BannerPosition::TopCenter);
        ads().showBanner(id);
    }
    void MRec(std::string id) {
        ads().createMRec(id, engine::AdViewPosition::CenterLeft);
        ads().showMRec(id);
    }
    // Event and Screen go through two different clients. The `analytics` condition accepts a name
    // sent by either, which one of the cases below checks with both.
    void Event(std::string name) { world().service<engine::AnalyticsSdk>().logEvent(name); }
    void Screen(std::string title) { world().service<engine::WebAnalytics>().screenView(title); }
};

// Types are registered once for the suite, while run() makes a new world and runner for each
// script. Both outlive the call, so a test can go on working with the world its last script left
// behind.
class ServiceConditions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        engine::registerEngineTypes();
        engine::Registry::get()
            .add<AdProbe>("AdProbe")
            .op("LoadInterstitial", &AdProbe::LoadInterstitial)
            .op("ShowInterstitial", &AdProbe::ShowInterstitial)
            .op("LoadRewarded", &AdProbe::LoadRewarded)
            .op("ShowRewarded", &AdProbe::ShowRewarded)
            .op("Banner", &AdProbe::Banner)
            .op("MRec", &AdProbe::MRec)
            .op("Event", &AdProbe::Event)
            .op("Screen", &AdProbe::Screen);
    }

    RunResult run(const std::string& text, const char* build = "probe") {
        // The old runner goes first because it was built on a reference to the old world, which
        // the next assignment destroys.
        runner_.reset();
        world_ = std::make_unique<engine::World>();
        // A store in memory starts empty, so no script finds preferences saved by an earlier one.
        world_->setPrefs(engine::PrefStore::open(":memory:"));
        runner_ = std::make_unique<ScriptRunner>(*world_, 4);
        world_->setBuild(std::make_shared<engine::Build>(engine::loadBuild(kData, build)));
        return runner_->run(parseScript(text, "s.txt"));
    }

    // Declared before the runner so that it is destroyed after it: members go in reverse order,
    // and the runner refers to this world.
    std::unique_ptr<engine::World> world_;
    std::unique_ptr<ScriptRunner> runner_;
};

// The probe build loads in 0.5 s and closes full-screen ads after 1 s.
constexpr const char* kInterstitialShown =
    "call AdProbe.LoadInterstitial \"inter\"\nwait 0.5\ncall AdProbe.ShowInterstitial \"inter\"\n";

TEST_F(ServiceConditions, HoldOrFailWithWhatWasShownOrSent) {
    struct Case {
        const char* name;
        std::string script;
        RunStatus status;
        int line;
        const char* message;  // a part of the message ("" for passes)
    };
    const std::string shown = kInterstitialShown;
    const Case cases[] = {
        {"nothing at first", "expect no-ad\nexpect not ad interstitial", RunStatus::Passed, 0, ""},
        {"an interstitial", shown + "expect ad interstitial\nexpect not ad rewarded",
         RunStatus::Passed, 0, ""},
        {"the check consumes it", shown + "expect ad interstitial\nexpect ad interstitial",
         RunStatus::Failed, 5, "found:    no interstitial shown since the last check"},
        {"other formats stay for their checks",
         shown + "call AdProbe.Banner \"top\"\nwait 0.5\nexpect ad banner\nexpect ad "
                 "interstitial\nexpect no-ad",
         RunStatus::Passed, 0, ""},
        {"a miss names what was shown", shown + "expect ad rewarded", RunStatus::Failed, 4,
         "found:    no rewarded shown since the last check (shown: interstitial \"inter\" at 0.750 "
         "s)"},
        {"no-ad sees every format", "call AdProbe.MRec \"side\"\nwait 0.5\nexpect no-ad",
         RunStatus::Failed, 3, "found:    shown: mrec \"side\" at 0.750 s"},
        {"no-ad consumes", shown + "expect not no-ad\nexpect no-ad", RunStatus::Passed, 0, ""},
        {"until waits for a new one",
         "call AdProbe.LoadRewarded \"r\"\nwait 0.5\ncall AdProbe.ShowRewarded \"r\"\nexpect ad "
         "rewarded\n"
         "wait 1.5\ncall AdProbe.LoadRewarded \"r\"\nuntil ad rewarded within 1",
         RunStatus::Failed, 7, "no rewarded shown since the last check"},
        {"until sees a banner once it loads",
         "call AdProbe.Banner \"top\"\nexpect not ad banner\nuntil ad banner within 1",
         RunStatus::Passed, 0, ""},
        {"analytics by either client",
         "call AdProbe.Event \"Pause\"\ncall AdProbe.Screen \"Menu\"\nexpect analytics "
         "\"Pause\"\nexpect analytics "
         "\"Menu\"\nexpect analytics \"Pause\"",
         RunStatus::Passed, 0, ""},
        {"analytics never sent", "expect analytics \"Pause\"", RunStatus::Failed, 1,
         "found:    no analytics event sent"},
        {"analytics sent otherwise", "call AdProbe.Event \"Next\"\nexpect analytics \"Pause\"",
         RunStatus::Failed, 2, "found:    not sent (sent: \"Next\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = run(c.script);
        EXPECT_EQ(r.status, c.status) << r.message;
        EXPECT_EQ(r.line, c.line) << r.message;
        // Searching for an empty string succeeds at position 0, so the passing cases put no demand
        // on the message.
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    }
}

// Without the services a check, plain or negated, could only pass by
// testing nothing: it fails and says why.
TEST_F(ServiceConditions, WithoutTheServicesEveryCheckFailsSayingSo) {
    const char* ads = "the ad services were never started in this run";
    const char* analytics = "no analytics client is running in this run";
    struct Case {
        const char* script;
        const char* message;
    };
    // Plain, negated and waiting checks all have to end as Failed with the reason. If the missing
    // service merely counted as "nothing shown", `expect no-ad` and `expect not ad banner` would
    // pass.
    const Case cases[] = {
        {.script = "expect no-ad", .message = ads},
        {.script = "expect not ad banner", .message = ads},
        {.script = "until ad interstitial within 1", .message = ads},
        {.script = "expect not analytics \"Pause\"", .message = analytics},
        {.script = "expect analytics \"Pause\"", .message = analytics},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        RunResult r = run(c.script, "no_services");
        EXPECT_EQ(r.status, RunStatus::Failed) << r.message;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    }
}

// Arguments are checked while parsing, so no world is needed. Positions are line:column, counted
// from 1: in `expect ad popup` the word "popup" starts at column 11, and in `expect no-ad banner`
// the surplus word starts at column 14.
TEST_F(ServiceConditions, BadArgumentsAreParseErrors) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"expect ad popup",
         "1:11: expected an ad format (interstitial, rewarded, banner or mrec), found \"popup\""},
        {"expect ad", "expected an ad format"},
        {"expect no-ad banner", "1:14"},
        {"expect analytics Pause", "expected an analytics event name in quotes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        try {
            parseScript(c.script, "s.txt");
            // Reached only when parseScript returns normally, which would mean that the bad script
            // was accepted.
            ADD_FAILURE() << "parsed";
        } catch (const ScriptParseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// The first run shows that the check works with the simulation in place, so the failures after the
// swap come from the other SDK and not from the setup.
TEST_F(ServiceConditions, AnotherSdkLeavesTheAdChecksBroken) {
    RunResult r = run("expect no-ad");
    ASSERT_EQ(r.status, RunStatus::Passed) << r.message;
    world_->service<engine::AdService>().use(std::make_unique<adstest::NullAdSdk>());
    // Both forms must throw. If the check only answered "false" with an unknown SDK, the negated
    // form would turn that into a pass.
    for (const char* text : {"expect no-ad", "expect not no-ad"}) {
        SCOPED_TRACE(text);
        const Script s = parseScript(text, "s.txt");
        try {
            // The step is run by hand in the existing runner's context, because run() would build
            // a new world and lose the SDK swapped in above. Outside the runner a failed check
            // arrives as a CheckFailure exception instead of a RunResult.
            s.commands[0].step->run(runner_->context());
            ADD_FAILURE() << "held";
        } catch (const CheckFailure& f) {
            EXPECT_NE(f.found.find("not the simulation"), std::string::npos) << f.found;
        }
    }
}

}  // namespace
