#pragma once
// The readable account of a run: one line per trace event,
//   [  2.517s f151] scene "GamePlay" loaded
// and the trace file: one JSON line per event.
#include <filesystem>
#include <iosfwd>
#include <string>

#include "engine/core/trace.h"

namespace engine::headless {

// "[  2.517s f151] " followed by describeEvent(e).
std::string accountLine(const TraceEvent& e);
// The event in words; events without a form of their own are written as
// `name key=value ...` with JSON values, in field order.
std::string describeEvent(const TraceEvent& e);

// Writes every event as a JSON line. Lines are kept whole in memory and
// written by flush(), which the runner calls at the end of every frame, in
// one write: a process killed at any moment leaves whole lines, up to a
// frame it finished (see SaveAndTrace for which). (Linux cuts a file write for a kill only between
// pages, so only a kill inside the very write() whose lines cross a page boundary of the file could
// leave half a line.) open() fails (false) when the file cannot be created; write errors show in
// ok().
class TraceFileSink {
public:
    TraceFileSink() = default;
    ~TraceFileSink();
    TraceFileSink(const TraceFileSink&) = delete;
    TraceFileSink& operator=(const TraceFileSink&) = delete;

    bool open(const std::filesystem::path& file);
    void write(const TraceEvent& e);
    // Writes the lines held so far, or only their first `bytes` (a count
    // pendingBytes() gave, so always whole lines).
    void flush();
    void flush(std::size_t bytes);
    std::size_t pendingBytes() const { return pending_.size(); }
    // Drops the lines held so far: they tell of save writes that never became durable.
    void discard() { pending_.clear(); }
    bool ok() const { return ok_; }
    // Why the last write failed (the system's words for its errno); empty while ok().
    const std::string& whyNot() const { return whyNot_; }
    // Flushes and closes.
    void close();

private:
    int fd_ = -1;
    bool ok_ = false;
    std::string whyNot_;
    std::string pending_;
};

}  // namespace engine::headless
