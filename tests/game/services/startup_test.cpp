// The ad objects as content: the start-up scene read from a build, with the
// simulated SDK, the build's settings and a later scene load.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/content/build.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "game/game.h"
#include "game/services/services.h"

namespace {

using json = nlohmann::json;
// Loads test builds from disk and plays their start-up scene, then checks the settings reader on
// its own. The fixture keeps each trace and log line with its game time; start() loads a build and
// its "Start" scene, run() steps frames, and when() and logged() search what was collected. The
// settings live in static fields of AddIds that outlast a world, so tests reset them before and
// after use.
const std::filesystem::path kData = std::filesystem::path(FAMILYDAY_TEST_DATA_DIR) / "services";
constexpr float kFrame = 0.25f;

struct Noted {
    double gameTime;
    std::string line;
};

class AdStartUp : public ::testing::Test {
protected:
    void SetUp() override {
        engine::registerEngineTypes();
        game::registerGameTypes();
        game::AddIds::reset();
        // Trace events are kept as JSON text, so the tests search them by substring.
        world.trace().addSink([this](const engine::TraceEvent& e) {
            trace.push_back({world.time().gameTime, e.toJsonLine()});
        });
        world.log().addSink([this](engine::LogLevel, std::string_view m) {
            log.push_back({world.time().gameTime, std::string(m)});
        });
    }
    void TearDown() override { game::AddIds::reset(); }

    void start(const std::string& buildName) {
        build = std::make_shared<engine::Build>(engine::loadBuild(kData, buildName));
        world.setBuild(build);
        // A failed ASSERT in a helper leaves only the helper. The test is marked as failed, but
        // its body goes on.
        ASSERT_TRUE(world.loadSceneNow("Start"));
    }
    void run(double seconds) {
        // The small slack keeps rounding in the sum from adding an extra frame.
        for (double t = 0; t < seconds - 1e-9; t += kFrame) world.step(kFrame);
    }
    // Game time of the first trace line holding every part, or -1.
    double when(std::initializer_list<const char*> parts) const {
        for (const Noted& n : trace) {
            bool all = true;
            // Parts that carry their own quotes match a whole JSON string: "ad" with its quotes
            // does not match "ad-sdk".
            for (const char* p : parts) all = all && n.line.find(p) != std::string::npos;
            if (all) return n.gameTime;
        }
        // No real event has a negative time, so a missing line fails both the equality checks and
        // the "at least 10" check.
        return -1;
    }
    bool logged(const std::string& text) const {
        // Compares the whole line, unlike when().
        return std::any_of(log.begin(), log.end(), [&](const Noted& n) { return n.line == text; });
    }

    engine::World world;
    std::shared_ptr<engine::Build> build;
    std::vector<Noted> trace, log;
};

TEST_F(AdStartUp, TheAdObjectsStartTheSdkShowTheFirstBannerAndOutliveTheScene) {
    start("startup");
    // 40 frames, which leaves the game time at 10.
    run(10);
    // The SDK starts on the first frame (game time 0.25) and answers a second later.
    EXPECT_EQ(when({"\"ad-sdk\"", "key-set", "\"length\":86"}), 0.25);
    // First frame at 0.25 plus one second for the SDK's answer.
    EXPECT_EQ(when({"\"ad\"", "test-interstitial", "requested"}), 1.25);
    EXPECT_EQ(when({"\"ad\"", "test-rewarded", "requested"}), 1.25);
    // The first banner: 8 s of game time after the first frame of Adds.
    EXPECT_EQ(when({"\"ad\"", "\"banner\"", "test-banner", "created"}), 8.25);
    EXPECT_TRUE(logged("Loaded Inter"));
    EXPECT_TRUE(logged("Loaded Rewarded"));
    EXPECT_TRUE(logged("Loaded Banner"));
    EXPECT_EQ(world.platform().sleepTimeout, engine::Platform::kNeverSleep);
    // Three seconds after the first frame, so this scene's delay is shorter than the default.
    EXPECT_EQ(when({"tracking-consent", "started"}), 3.25);

    ASSERT_TRUE(world.loadSceneNow("Next"));
    ASSERT_TRUE(game::AddsCalling::Instance());
    ASSERT_TRUE(game::AdNetworkManager::Instance());
    // After the load the facade must still point at the manager that holds the slot, not at a
    // replaced one.
    EXPECT_EQ(game::AddsCalling::Instance()->_AdsManager.get(),
              game::AdNetworkManager::Instance().get());
    // Opening the shop is what asks for the MREC.
    world.findObject("Shop")->setActive(true);
    run(1);
    // The MREC uses the same unit id as the banner here, so the "mrec" part is what tells the two
    // apart. when() returns the first match, so a value of at least 10 also shows that none was
    // created before the shop opened.
    EXPECT_GE(when({"\"ad\"", "\"mrec\"", "test-banner", "created"}), 10.0);
    EXPECT_TRUE(logged("Loaded MREC"));

    // The SDK key is a secret of the build: it is in no log line and no trace line.
    const std::string key = game::AddIds::SdkKey;
    // Has to come before the search: an empty key would be found in every line.
    ASSERT_EQ(key.size(), 86u);
    for (const auto* lines : {&trace, &log})
        for (const Noted& n : *lines) EXPECT_EQ(n.line.find(key), std::string::npos) << n.line;
}

TEST_F(AdStartUp, ABadSettingIsLoggedWithTheFileAndTheKey) {
    start("bad_ids");
    run(0.5);
    // One and the same line must name both the file and the key.
    const bool named = std::any_of(log.begin(), log.end(), [](const Noted& n) {
        return n.line.find("bad_ids.json") != std::string::npos &&
               n.line.find("settings key bannerUnitId: expected a string, found") !=
                   std::string::npos;
    });
    EXPECT_TRUE(named);
}

TEST(AddIdsTest, TheClassicBuildCarriesAValidKeyAndTestIds) {
    game::AddIds::reset();
    const engine::Build classic = engine::loadBuild(FAMILYDAY_CONTENT_DIR, "classic");
    // load() throws std::invalid_argument for a bad setting, so this checks all the settings it
    // reads in the shipped build.
    ASSERT_NO_THROW(game::AddIds::load(classic.settings));
    EXPECT_EQ(game::AddIds::SdkKey.size(), 86u);
    EXPECT_FALSE(game::AddIds::BannerUnitId.empty());
    EXPECT_FALSE(game::AddIds::InterstitialUnitId.empty());
    EXPECT_FALSE(game::AddIds::RewardedUnitId.empty());
    // In this build the MREC has no unit id of its own.
    EXPECT_EQ(game::AddIds::NativeBannerUnitId, game::AddIds::BannerUnitId);
    EXPECT_FALSE(game::AddIds::StoreUrlPrefix.empty());
    EXPECT_FALSE(game::AddIds::DeveloperPage.empty());
    EXPECT_FALSE(game::AddIds::PrivacyPolicy.empty());
    EXPECT_TRUE(game::AddIds::KeyPass.empty());
    EXPECT_TRUE(game::AddIds::KeyPath.empty());
    // Leaves no settings behind for the tests that follow.
    game::AddIds::reset();
}

TEST(AddIdsTest, WrongValuesAreRejectedByKeyAndChangeNothing) {
    // All one letter, so a piece of the key in an error message is easy to find with "aaaa".
    const std::string goodKey(86, 'a');
    struct Case {
        json settings;
        std::string message;
    };
    // In the second case a good bannerUnitId stands beside a bad rewardedUnitId, which shows that
    // nothing is applied unless everything is valid. 1e12 is a floating-point number in JSON
    // terms, so it is refused as an integer. In the last case 84 good characters plus "!?" have
    // the right length of 86, so only the two bad characters are at fault.
    const Case cases[] = {
        {json::array(), "settings key settings: expected an object, found"},
        {{{"bannerUnitId", "new"}, {"rewardedUnitId", 3}},
         "settings key rewardedUnitId: expected a string, found"},
        {{{"storeUrlPrefix", nullptr}}, "settings key storeUrlPrefix: expected a string, found"},
        {{{"bundle", "1"}}, "settings key bundle: expected an integer, found"},
        {{{"bundle", 1e12}}, "settings key bundle: expected an integer, found"},
        {{{"sdkKey", "short"}},
         "settings key sdkKey: expected a token of 86 letters, digits, '-' or '_', found 5 "
         "characters, 0 of them "
         "not allowed"},
        {{{"sdkKey", goodKey.substr(0, 84) + "!?"}},
         "settings key sdkKey: expected a token of 86 letters, digits, '-' or '_', found 86 "
         "characters, 2 of them "
         "not allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.dump());
        game::AddIds::reset();
        // Values set beforehand, so that a partly applied load would be visible.
        game::AddIds::BannerUnitId = "kept";
        game::AddIds::SdkKey = goodKey;
        try {
            game::AddIds::load(c.settings);
            // Reached only if load() did not throw.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            const std::string what = e.what();
            // rfind with position 0 matches at the start only. The rest of the message, after
            // "found", is left open in the type cases.
            EXPECT_EQ(what.rfind(c.message, 0), 0u) << what;
            // The sdkKey error gives counts instead of the text, so the key cannot end up in a log
            // through it.
            EXPECT_EQ(what.find("aaaa"), std::string::npos) << "the key leaked: " << what;
        }
        EXPECT_EQ(game::AddIds::BannerUnitId, "kept");
        EXPECT_EQ(game::AddIds::SdkKey, goodKey);
    }
    // Other parts' keys are theirs; a key left out keeps its field.
    game::AddIds::load({{"ads", {{"simulation", json::object()}}}, {"interstitialUnitId", "I2"}});
    // The nested "ads" object is passed over without an error, and the string beside it is
    // applied.
    EXPECT_EQ(game::AddIds::InterstitialUnitId, "I2");
    EXPECT_EQ(game::AddIds::BannerUnitId, "kept");
    game::AddIds::reset();
}

}  // namespace
