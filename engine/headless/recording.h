#pragma once
// A script written while a person plays (`familyday play --record`): the
// save keys and the scene it starts from, then what the window fed into the
// world, as the commands a script feeds it with — stick values (a line per
// change, `stick X Y SECONDS`), presses by path, typed digits, held virtual
// buttons — and the waits between them. Every input goes through the same
// run context and the same command steps a replay runs, and the trace
// events come out in the order the replay writes them, so `familyday run`
// of the recording gives the window's trace byte for byte.
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/trace.h"
#include "engine/headless/runner.h"
#include "engine/headless/script.h"

namespace engine {
class Button;
}

namespace engine::headless {

class Recording {
public:
    // `label` names the recording in messages (its file). `saveKeys` are the
    // keys written as set-pref lines (none: every key in the save).
    Recording(ScriptRunner& runner, std::string label, std::vector<std::string> saveKeys,
              ScriptVocabulary vocabulary);
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Writes the head (the save as it stands, `load` of the scene) and runs
    // it as a script's set-up runs: the scene starts afresh.
    RunResult start(const std::string& scene);

    // Inputs, each applied at once by the script line that does the same.
    void setStick(glm::vec2 v);
    void hold(const std::string& button);
    void release(const std::string& button);
    void type(const std::string& chars);
    // Presses with the checks of a script's `press`; false when a person
    // could not press it now (nothing is written then).
    bool press(Button& button);
    // One frame of the run (RunContext::frame), counted into the open wait.
    void frame();

    // Closes the last wait and adds the checks that hold now as comments: the
    // script text is complete. The run's end is traced by its owner
    // (ScriptRunner::traceEnd), as a replay traces it when the script ends.
    void finish();
    const std::string& text() const { return text_; }
    bool finished() const { return finished_; }

    // Where trace events go while recording: straight to `out`, except those
    // of an open wait or stick, held until its length (and so its line) is
    // known; the replay traces that line first.
    void setTraceOut(Trace::Sink out) { out_ = std::move(out); }
    void trace(const TraceEvent& e);

    // Seconds as a script writes them for exactly `frames` frames at `fps`
    // (framesFor gives `frames` back): the shortest decimal that does.
    static std::string secondsFor(int64_t frames, int fps);
    // A stick axis as the shortest decimal that reads back as the same float.
    static std::string axis(float v);

private:
    // Writes a line and runs it; false when it did not pass.
    bool runLine(const std::string& line);
    void writeLine(const std::string& line);
    void openSpan(std::optional<glm::vec2> stick);
    void closeSpan();
    void flushHeld();

    ScriptRunner& runner_;
    std::string label_;
    std::vector<std::string> saveKeys_;
    ScriptVocabulary vocabulary_;
    std::string text_;
    int lines_ = 0;
    bool finished_ = false;
    glm::vec2 stick_{0};
    // The wait or stick being played: where it began, and its frames so far.
    struct Span {
        std::optional<glm::vec2> stick;
        std::string stickText;
        double t = 0;
        int64_t frame = 0;
        int64_t frames = 0;
    };
    std::optional<Span> span_;
    std::vector<TraceEvent> held_;
    // The head's set-pref lines by line number, while the head runs.
    bool starting_ = false;
    std::map<int, std::pair<std::string, int32_t>> headPrefs_;
    Trace::Sink out_;
};

}  // namespace engine::headless
