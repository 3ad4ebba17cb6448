#pragma once
// The menus' calls into the ad facade and the analytics reporter. Both live
// on objects of the start-up scene; a screen opened without them (a test
// scene, a build without ads) skips the call with a warning and goes on with
// the rest of the button's work.
#include <string>

namespace engine {
class Component;
}

namespace game::frontend {

// AddsCalling::ShowAds: an interstitial, else a rewarded video, else a reload.
void showFullScreenAd(engine::Component& caller);
// AddsCalling::ShowRating: this app's store page.
void showRating(engine::Component& caller);
// AnalyticsReporter::LogScreen.
void reportScreen(engine::Component& caller, const std::string& screen);

}  // namespace game::frontend
