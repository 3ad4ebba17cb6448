#include "engine/core/trace.h"

#include <fmt/format.h>

#include <cmath>

namespace engine {

std::string TraceEvent::toJsonLine() const {
    // Time is written with a fixed number of decimals: the shortest-round-trip
    // form of a double differs between libraries, fixed decimals do not.
    std::string line = fmt::format("{{\"t\":{:.4f},\"frame\":{},\"event\":", t, frame);
    line += nlohmann::ordered_json(event).dump();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        line += ',';
        line += nlohmann::ordered_json(it.key()).dump();
        line += ':';
        line += it.value().dump();
    }
    line += '}';
    return line;
}

void Trace::emit(std::string event, nlohmann::ordered_json fields) {
    if (sinks_.empty()) return;
    TraceEvent e;
    e.t = clockT_ ? clockT_() : 0.0;
    e.frame = clockFrame_ ? clockFrame_() : 0;
    e.event = std::move(event);
    e.fields = std::move(fields);
    for (auto& s : sinks_) s(e);
}

}  // namespace engine
