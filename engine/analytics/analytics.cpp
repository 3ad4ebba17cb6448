/*
 * Sends each report through one shared log, which traces it, appends it to an optional file as a
 * JSON line and keeps it in memory for later checks. The two clients only add their label,
 * "events" or "web", and find the log as a world service. The file is opened at the first report
 * and given up at the first failure, until another path is set; tracing and the in-memory list go
 * on regardless. The component at the end turns content settings and button clicks into such
 * reports.
 */
#include "engine/analytics/analytics.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "engine/content/build.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace engine {

// ---- the shared record -------------------------------------------------------------

void AnalyticsLog::setOutputFile(std::filesystem::path path) {
    // Resets failed_ as well, so a new path gets its own attempt after an earlier one was given
    // up. A failure message not yet taken stays available.
    if (out_.is_open()) out_.close();
    out_.clear();
    path_ = std::move(path);
    failed_ = false;
}

bool AnalyticsLog::wasSent(std::string_view name) const {
    for (const auto& r : sent_)
        if (r.name == name) return true;
    return false;
}

void AnalyticsLog::record(std::string_view sdk, std::string_view name) {
    AnalyticsRecord r{world_.time().frameCount, world_.time().realTime, std::string(sdk),
                      std::string(name)};
    world_.trace().emit("analytics", {{"sdk", r.sdk}, {"name", r.name}});
    write(r);
    // Last, because it moves r away; the trace and the file line above still need its strings.
    sent_.push_back(std::move(r));
}

namespace {

// Opening a named pipe for writing waits until someone reads it, which may be
// never: a pipe nobody holds open counts as a file that cannot be written.
bool pipeWithoutReader(const std::filesystem::path& path) {
    // With an error code, status() does not throw. A path that does not exist yet is no pipe, so
    // the ordinary open may create it.
    std::error_code ec;
    if (std::filesystem::status(path, ec).type() != std::filesystem::file_type::fifo) return false;
    // O_NONBLOCK makes a write-only open of a pipe without a reader fail at once instead of
    // waiting.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;
    ::close(fd);
    return false;
}

}  // namespace

void AnalyticsLog::write(const AnalyticsRecord& r) {
    if (path_.empty() || failed_) return;
    std::string why;
    if (!out_.is_open()) {
        // Drops what an earlier call left in errno, so a failed open is not explained with an
        // unrelated reason.
        errno = 0;
        if (pipeWithoutReader(path_))
            why = "a named pipe that nobody reads";
        else
            out_.open(path_, std::ios::binary | std::ios::app);
    }
    if (out_.is_open()) {
        nlohmann::ordered_json line = {
            {"frame", r.frame}, {"realTime", r.realTime}, {"sdk", r.sdk}, {"name", r.name}};
        out_ << line.dump() << '\n';
        // Flushed per line: a run that stops abruptly keeps what it reported.
        out_.flush();
        // A failed open, write or flush ends up below; only a line that was flushed successfully
        // returns here.
        if (out_) return;
    }
    // Once: a full disk must not bury the run's own messages.
    failed_ = true;
    const int err = errno;
    if (why.empty() && err) why = std::strerror(err);
    std::string message =
        fmt::format("Analytics: cannot write to {}{}; analytics events are no longer written to it",
                    path_.string(), why.empty() ? std::string() : " (" + why + ")");
    world_.log().error(message);
    // Kept apart from the log entry until takeWriteFailure() collects it.
    unsaid_ = std::move(message);
    out_.close();
}

// ---- the clients ---------------------------------------------------------------------

void AnalyticsSdk::logEvent(const std::string& name) {
    world_.service<AnalyticsLog>().record("events", name);
}

// Without a build, or with settings that do not parse, present_ keeps its default of true; a bad
// setting is logged and does not stop the run.
WebAnalytics::WebAnalytics(World& world) : world_(world) {
    if (const Build* b = world.build()) {
        try {
            present_ = AnalyticsSettings::fromBuildSettings(b->settings).web;
        } catch (const std::invalid_argument& e) {
            world.log().error(fmt::format("{}: {}", b->file.string(), e.what()));
        }
    }
}

bool WebAnalytics::screenView(const std::string& title) {
    if (!present_) return false;
    world_.service<AnalyticsLog>().record("web", title);
    return true;
}

AnalyticsSettings AnalyticsSettings::fromBuildSettings(const nlohmann::json& buildSettings) {
    AnalyticsSettings s;
    if (!buildSettings.is_object()) return s;
    auto a = buildSettings.find("analytics");
    if (a == buildSettings.end()) return s;
    if (!a->is_object())
        throw std::invalid_argument(
            fmt::format("settings key analytics: expected an object, found {}", describeJson(*a)));
    // Walks the keys found instead of asking for "web", so a misspelt key is refused and not
    // silently ignored.
    for (auto it = a->begin(); it != a->end(); ++it) {
        if (it.key() != "web")
            throw std::invalid_argument(
                fmt::format("settings key analytics.{}: unknown key (known keys: web)", it.key()));
        if (!it->is_boolean())
            throw std::invalid_argument(fmt::format(
                "settings key analytics.web: expected true or false, found {}", describeJson(*it)));
        s.web = it->get<bool>();
    }
    return s;
}

// ---- the content hook ----------------------------------------------------------------

void AnalyticsSender::start() {
    if (onStart) Send();
}

void AnalyticsSender::Send() {
    world().service<AnalyticsSdk>().logEvent(eventName);
    // The result is ignored: with the web client absent, the event above is still recorded.
    if (screenView) world().service<WebAnalytics>().screenView(eventName);
}

void registerAnalyticsTypes() {
    Registry::get()
        .add<AnalyticsSender>("AnalyticsSender")
        .field("eventName", &AnalyticsSender::eventName)
        .field("onStart", &AnalyticsSender::onStart)
        .field("screenView", &AnalyticsSender::screenView)
        .op("Send", &AnalyticsSender::Send);
}

}  // namespace engine
