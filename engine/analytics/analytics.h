#pragma once
// The analytics clients game code reports to: an analytics SDK (events by
// name) and a web analytics client (screen views by title), both world
// services. Nothing leaves the machine: each report is traced
// ("analytics" {"sdk": "events"|"web", "name": ...}), kept for script checks
// and, when an output file is set, appended to it as one JSON line
//   {"frame":12,"realTime":0.2,"sdk":"events","name":"Pause"}
// The headless runner sets that file to analytics.jsonl beside the prefs file.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/component.h"

namespace engine {

class World;

struct AnalyticsRecord {
    int64_t frame = 0;
    double realTime = 0;
    std::string sdk;  // "events" or "web"
    std::string name;
};

// What both clients sent, and the file it goes to.
class AnalyticsLog {
public:
    explicit AnalyticsLog(World& world) : world_(world) {}
    // Empty: no file. The file is opened for appending at the first report;
    // a file that cannot be written is reported once as an error, and the
    // run goes on without it.
    void setOutputFile(std::filesystem::path path);
    const std::filesystem::path& outputFile() const { return path_; }

    void record(std::string_view sdk, std::string_view name);
    const std::vector<AnalyticsRecord>& sent() const { return sent_; }
    // Why the file stopped being written, handed over once: the run says it
    // on standard error, where a quiet run shows it too.
    std::optional<std::string> takeWriteFailure() { return std::exchange(unsaid_, std::nullopt); }
    bool wasSent(std::string_view name) const;

private:
    void write(const AnalyticsRecord& r);
    World& world_;
    std::filesystem::path path_;
    std::ofstream out_;
    bool failed_ = false;
    std::optional<std::string> unsaid_;
    std::vector<AnalyticsRecord> sent_;
};

// The analytics SDK: events by name, with no parameters.
class AnalyticsSdk {
public:
    explicit AnalyticsSdk(World& world) : world_(world) {}
    void logEvent(const std::string& name);

private:
    World& world_;
};

// The web analytics client. A build may leave it out ("analytics": {"web":
// false}); callers then find it absent and decide what to do. A screen view
// sent to an absent client goes nowhere and returns false.
class WebAnalytics {
public:
    explicit WebAnalytics(World& world);
    bool present() const { return present_; }
    void setPresent(bool on) { present_ = on; }
    bool screenView(const std::string& title);

private:
    World& world_;
    bool present_ = true;
};

struct AnalyticsSettings {
    bool web = true;  // a web analytics client is there
    // Reads buildSettings["analytics"] when present. Keys: web (true/false).
    // Throws std::invalid_argument naming the key for a wrong value or an
    // unknown key.
    static AnalyticsSettings fromBuildSettings(const nlohmann::json& buildSettings);
};

// Content hook: reports `eventName` to the analytics SDK (and as a web screen
// view when `screenView` is set) on its first frame when `onStart` is set, and
// whenever its operation Send is called (a button's click).
class AnalyticsSender : public Component {
public:
    std::string eventName;
    bool onStart = false;
    bool screenView = false;
    void start() override;
    void Send();
};

void registerAnalyticsTypes();  // AnalyticsSender

}  // namespace engine
