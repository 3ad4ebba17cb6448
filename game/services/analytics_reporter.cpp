#include "game/services/analytics_reporter.h"

#include <fmt/format.h>

#include "engine/analytics/analytics.h"
#include "engine/core/world.h"

namespace game {

engine::Ref<AnalyticsReporter> AnalyticsReporter::_Instance;

engine::Ref<AnalyticsReporter> AnalyticsReporter::Instance() {
    return _Instance;
}

void AnalyticsReporter::awake() {
    if (!_Instance) _Instance = this;
}

void AnalyticsReporter::LogScreen(std::string str) {
    const std::string name = Filter(str);
    auto& web = world().service<engine::WebAnalytics>();
    if (web.present()) {
        web.screenView(name);
    } else {
        world().log().warning(fmt::format(
            "AnalyticsReporter: no web analytics client in this build; screen view \"{}\" not sent",
            name));
    }
    world().service<engine::AnalyticsSdk>().logEvent(name);
    world().log().info(name);
}

std::string AnalyticsReporter::Filter(std::string_view str) {
    auto leading = [](char c) { return c == '.' || c == ' ' || (c >= '0' && c <= '9'); };
    auto identifier = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    };
    std::size_t first = 0;
    while (first < str.size() && leading(str[first])) ++first;

    // Spaces are turned into '_' before the runs are collapsed, so "a  b"
    // keeps two underscores while "a - b" (space, hyphen, space) gets three.
    // Bytes are judged one by one: a multi-byte character is one run.
    std::string out;
    out.reserve(str.size() - first);
    bool inRun = false;
    for (std::size_t i = first; i < str.size(); ++i) {
        const char c = str[i] == ' ' ? '_' : str[i];
        if (identifier(c)) {
            out += c;
            inRun = false;
        } else if (!inRun) {
            out += '_';
            inRun = true;
        }
    }
    return out;
}

}  // namespace game
