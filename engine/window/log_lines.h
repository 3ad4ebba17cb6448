#pragma once
// The last lines of the game's log as the F1 overlay shows them: a line
// that repeats the one before it is folded into it with a count
// ("info: Loaded Banner ×12"), so a burst of one message leaves room for
// the others.
#include <deque>
#include <string>

namespace engine::window {

class LogLines {
public:
    explicit LogLines(std::size_t keep) : keep_(keep) {}
    void add(const std::string& line) {
        if (!lines_.empty() && lines_.back().text == line) {
            ++lines_.back().count;
            return;
        }
        lines_.push_back({line, 1});
        if (lines_.size() > keep_) lines_.pop_front();
    }
    std::size_t size() const { return lines_.size(); }
    // Line i as shown, oldest first.
    std::string shown(std::size_t i) const {
        const Line& l = lines_[i];
        return l.count > 1 ? l.text + " \u00d7" + std::to_string(l.count) : l.text;
    }

private:
    struct Line {
        std::string text;
        int count;
    };
    std::size_t keep_;
    std::deque<Line> lines_;
};

}  // namespace engine::window
