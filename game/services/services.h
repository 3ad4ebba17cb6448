#pragma once
// Monetisation and services: ads, analytics, tracking consent.
#include "game/services/ad_network_manager.h"
#include "game/services/add_ids.h"
#include "game/services/adds_calling.h"
#include "game/services/analytics_reporter.h"
#include "game/services/app_tracking.h"
#include "game/services/singleton.h"

namespace game {
// AdNetworkManager, AddIds, AddsCalling, Adds, HideBanner,
// NativeAdsController, bannerHolder, AnalyticsReporter, AppTracking.
void registerServiceTypes();
}  // namespace game
