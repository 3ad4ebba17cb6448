/*
 * Turns trace events into readable lines and stores the same events as JSON lines in a file. On
 * the text side, accountLine puts time and frame before the sentence that describeEvent picks by
 * event name. On the file side, write only queues text in memory, and flush or close moves it to
 * the descriptor. The first failure stops further output and stays recorded in ok_ and whyNot_
 * until the next open.
 */
#include "engine/headless/account.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/headless/script.h"

namespace engine::headless {

namespace {

using J = nlohmann::ordered_json;

// Strings come back without JSON quotes and other values as their JSON text; a missing key reads
// as ? so that a line can still be built.
std::string str(const J& f, const char* key) {
    auto it = f.find(key);
    if (it == f.end()) return "?";
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// Engine values are floats; written as floats they read 0.3, not 0.30000001192092896.
std::string num(const J& f, const char* key) {
    auto it = f.find(key);
    if (it == f.end() || !it->is_number()) return "?";
    if (it->is_number_float()) return fmt::format("{}", static_cast<float>(it->get<double>()));
    return it->dump();
}

bool has(const J& f, const char* key) {
    return f.find(key) != f.end();
}

// Values keep their JSON form here, so strings stay quoted: an event x with a = 1 and b = "c"
// reads x a=1 b="c".
std::string generic(const TraceEvent& e) {
    std::string out = e.event;
    for (auto it = e.fields.begin(); it != e.fields.end(); ++it)
        out += " " + it.key() + "=" + it.value().dump();
    return out;
}

}  // namespace

// Each branch first checks for the fields its sentence depends on. An event that lacks one falls
// through to generic, which still prints everything it carries.
std::string describeEvent(const TraceEvent& e) {
    const J& f = e.fields;
    const std::string& ev = e.event;
    if (ev == "scene" && has(f, "name"))
        return fmt::format("scene {} loaded", quoteText(str(f, "name")));
    if (ev == "text" && has(f, "path") && has(f, "text"))
        return fmt::format("text {} = {}", str(f, "path"), quoteText(str(f, "text")));
    if (ev == "active" && has(f, "path") && has(f, "active"))
        return fmt::format("active {} = {}", str(f, "path"), str(f, "active"));
    if (ev == "call" && has(f, "call")) {
        std::string out = "call " + str(f, "call");
        if (has(f, "arg")) out += "(" + str(f, "arg") + ")";
        if (has(f, "on")) out += " on " + str(f, "on");
        if (has(f, "via")) out += " (" + str(f, "via") + ")";
        return out;
    }
    if (ev == "click" && has(f, "path")) return "click " + str(f, "path");
    if (ev == "interactable" && has(f, "path") && has(f, "interactable"))
        return fmt::format("interactable {} = {}", str(f, "path"), str(f, "interactable"));
    if (ev == "timeline" && has(f, "asset") && has(f, "state")) {
        std::string out =
            fmt::format("timeline {} {}", quoteText(str(f, "asset")), str(f, "state"));
        if (has(f, "player")) out += " on " + str(f, "player");
        if (has(f, "from") && has(f, "to"))
            out += fmt::format(" ({} s -> {} s)", num(f, "from"), num(f, "to"));
        return out;
    }
    if ((ev == "timescale" || ev == "volume") && has(f, "value"))
        return fmt::format("{} = {}", ev, num(f, "value"));
    if (ev == "url" && has(f, "url")) return fmt::format("url {} opened", quoteText(str(f, "url")));
    if (ev == "ad" && has(f, "format") && has(f, "state")) {
        // The unit is not part of the condition above, so an ad event without one still gets this
        // sentence, with ? in its place.
        std::string line = fmt::format("ad {} {} {}", str(f, "format"), quoteText(str(f, "unit")),
                                       str(f, "state"));
        if (has(f, "error")) line += " (" + str(f, "error") + ")";
        return line;
    }
    if (ev == "analytics" && has(f, "name"))
        return fmt::format("analytics {} {}", str(f, "sdk"), quoteText(str(f, "name")));
    // A pref event without a value is worded as a deletion.
    if (ev == "pref" && has(f, "key")) {
        if (has(f, "value"))
            return fmt::format("pref {} = {}", wordOrQuoted(str(f, "key")), str(f, "value"));
        return fmt::format("pref {} deleted", wordOrQuoted(str(f, "key")));
    }
    if (ev == "log" && has(f, "level") && has(f, "message"))
        return fmt::format("{}: {}", str(f, "level"), str(f, "message"));
    if (ev == "script" && has(f, "line") && has(f, "command"))
        return fmt::format("> line {}: {}", str(f, "line"), str(f, "command"));
    if (ev == "fail" && has(f, "line") && has(f, "expected") && has(f, "found"))
        return fmt::format("FAILED line {}: expected {}; found {}", str(f, "line"),
                           str(f, "expected"), str(f, "found"));
    if (ev == "run-ended" && has(f, "status") && has(f, "frames") && has(f, "gameTime")) {
        std::string out = "run ended: " + str(f, "status");
        if (has(f, "line")) out += " at line " + str(f, "line");
        const std::string frames = str(f, "frames");
        // The check for gameTime above is needed: operator[] on a const JSON object must not be
        // given a missing key.
        return out + fmt::format(" after {} frame{}, {:.3f} s of game time", frames,
                                 frames == "1" ? "" : "s",
                                 f["gameTime"].is_number() ? f["gameTime"].get<double>() : 0.0);
    }
    return generic(e);
}

// Time is padded to seven characters so that lines align: t = 1.5 in frame 90 starts with [
// 1.500s f90].
std::string accountLine(const TraceEvent& e) {
    return fmt::format("[{:7.3f}s f{}] {}", e.t, e.frame, describeEvent(e));
}

TraceFileSink::~TraceFileSink() {
    close();
}

// Finishes any file still open, then empties or creates the new one and resets the error state.
bool TraceFileSink::open(const std::filesystem::path& file) {
    close();
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ok_ = fd_ >= 0;
    whyNot_ = ok_ ? "" : std::strerror(errno);
    return ok_;
}

// Events that arrive while no file is open are dropped.
void TraceFileSink::write(const TraceEvent& e) {
    if (fd_ < 0) return;
    pending_ += e.toJsonLine();
    pending_ += '\n';
}

void TraceFileSink::flush() {
    flush(pending_.size());
}

// Writes at most the first bytes of the queue and keeps the rest: with 100 queued, flush(40)
// leaves 60. The cut may fall inside a line. The requested part leaves the queue even after an
// error, so a failed file does not make it grow.
void TraceFileSink::flush(std::size_t bytes) {
    bytes = std::min(bytes, pending_.size());
    std::size_t done = 0;
    while (fd_ >= 0 && ok_ && done < bytes) {
        const ssize_t n = ::write(fd_, pending_.data() + done, bytes - done);
        // A signal came before anything was written, so the same range is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok_ = false;
            whyNot_ = n < 0 ? std::strerror(errno) : "nothing could be written";
        } else
            done += static_cast<std::size_t>(n);
    }
    pending_.erase(0, bytes);
}

void TraceFileSink::close() {
    if (fd_ < 0) return;
    flush();
    // The system may report a write error only at close; it is recorded only if no earlier one
    // was, which keeps the first reason.
    if (::close(fd_) != 0 && ok_) {
        ok_ = false;
        whyNot_ = std::strerror(errno);
    }
    fd_ = -1;
}

}  // namespace engine::headless
