#pragma once
// The readable account of a run: one line per trace event,
//   [  2.517s f151] scene "GamePlay" loaded
// and the trace file: one JSON line per event.
#include <filesystem>
#include <fstream>
#include <iosfwd>
#include <string>

#include "engine/core/trace.h"

namespace engine::headless {

// "[  2.517s f151] " followed by describeEvent(e).
std::string accountLine(const TraceEvent& e);
// The event in words; events without a form of their own are written as
// `name key=value ...` with JSON values, in field order.
std::string describeEvent(const TraceEvent& e);

// Writes every event as a JSON line. open() fails (false) when the file
// cannot be created; write errors show in ok().
class TraceFileSink {
public:
    bool open(const std::filesystem::path& file);
    void write(const TraceEvent& e);
    bool ok() const { return static_cast<bool>(out_); }
    void close() { out_.close(); }

private:
    std::ofstream out_;
};

}  // namespace engine::headless
