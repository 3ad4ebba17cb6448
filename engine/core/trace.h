#pragma once
// Structured record of what a run did, for `--trace` and for the readable
// account the headless runner prints. Events carry the real time since the
// run began and the frame number; fields keep their insertion order so that
// identical runs give identical bytes.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace engine {

struct TraceEvent {
    double t = 0;
    int64_t frame = 0;
    std::string event;
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    std::string toJsonLine() const;
};

class Trace {
public:
    using Sink = std::function<void(const TraceEvent&)>;
    void addSink(Sink sink) { sinks_.push_back(std::move(sink)); }
    bool enabled() const { return !sinks_.empty(); }
    void setClock(std::function<double()> t, std::function<int64_t()> frame) {
        clockT_ = std::move(t);
        clockFrame_ = std::move(frame);
    }
    void emit(std::string event, nlohmann::ordered_json fields = nlohmann::ordered_json::object());

private:
    std::vector<Sink> sinks_;
    std::function<double()> clockT_;
    std::function<int64_t()> clockFrame_;
};

}  // namespace engine
