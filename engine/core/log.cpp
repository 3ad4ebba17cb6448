/*
 * Names the log levels and passes each message to the sinks in the order they were added, before
 * write() returns.
 */
#include "engine/core/log.h"

#include <algorithm>

namespace engine {

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "?";
}

int Log::addSink(Sink sink) {
    sinks_.push_back({nextId_, std::move(sink)});
    // Ids count up from 1 and are not reused after removal.
    return nextId_++;
}

void Log::removeSink(int id) {
    std::erase_if(sinks_, [id](const Entry& e) { return e.id == id; });
}

void Log::write(LogLevel level, std::string_view message) {
    // A message logged from inside a sink is dropped for every sink.
    if (writing_) return;
    writing_ = true;
    for (auto& e : sinks_) e.sink(level, message);
    writing_ = false;
}

}  // namespace engine
