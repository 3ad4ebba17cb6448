/*
 * Turns live input into a script while the same input drives the world. One-off inputs such as a
 * held button are written as a line and run through the ScriptRunner at once, while waits and
 * stick moves are open spans whose line can be written only when they end and their frame count is
 * known. Trace events that arrive during a span are kept back until its line has been traced.
 * start() must come first, frame() then advances play between inputs, and finish() closes the last
 * span and makes the later input calls do nothing.
 */
#include "engine/headless/recording.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "engine/core/object.h"
#include "engine/core/prefs.h"
#include "engine/core/world.h"
#include "engine/headless/script_ref.h"
#include "engine/ui/ui.h"

namespace engine::headless {

Recording::Recording(ScriptRunner& runner, std::string label, std::vector<std::string> saveKeys,
                     ScriptVocabulary vocabulary)
    : runner_(runner),
      label_(std::move(label)),
      saveKeys_(std::move(saveKeys)),
      vocabulary_(std::move(vocabulary)) {}

std::string Recording::secondsFor(int64_t frames, int fps) {
    // framesFor(s) == frames for s in ((frames - 1) / fps, frames / fps],
    // give or take its tolerance: the shortest decimal in there, rounded down.
    const double hi = static_cast<double>(frames) / fps;
    // Tries ever more decimals until framesFor gives the count back. For 1 frame at 60 fps hi is
    // 0.01666...: 0 and 0.0 give 0 frames, 0.01 gives ceil(0.6) = 1 and is taken.
    for (int digits = 0; digits <= 12; ++digits) {
        const double scale = std::pow(10.0, digits);
        // The 1e-9 keeps a product that lands just under a whole number from being floored one
        // step too low.
        const std::string text =
            fmt::format("{:.{}f}", std::floor(hi * scale + 1e-9) / scale, digits);
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        if (framesFor(back, fps) == frames) return formatNumber(back);
    }
    return formatNumber(hi);
}

std::string Recording::axis(float v) {
    if (v == 0) return "0";  // never "-0"
    // Compares as float, not double: 0.1f is not exactly 0.1, but "0.1" narrows to the same float,
    // so one digit is enough.
    for (int digits = 1; digits <= 12; ++digits) {
        const std::string text = fmt::format("{:.{}f}", v, digits);
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        if (static_cast<float>(back) == v) return formatNumber(back);
    }
    // Reached by values so small that twelve decimals cannot tell them apart.
    return formatNumber(v);
}

// `line` must hold no line break: lines_ is both the count and the number of the line just
// written, and trace events and headPrefs_ rely on it.
void Recording::writeLine(const std::string& line) {
    text_ += line;
    text_ += '\n';
    ++lines_;
}

bool Recording::runLine(const std::string& line) {
    writeLine(line);
    // Parsed as the replay parses it, so the step and its traced source are the same.
    Script one = parseScript(line, label_, vocabulary_);
    ScriptCommand& cmd = one.commands.front();
    // Parsed alone, the command does not know its place in the recording, so it gets the number
    // writeLine just reached. `line` must therefore hold exactly one command.
    cmd.line = lines_;
    one.file = label_;
    const RunResult r = runner_.runOne(one, cmd);
    if (r.status != RunStatus::Passed) runner_.context().world().log().warning(r.message);
    return r.status == RunStatus::Passed;
}

RunResult Recording::start(const std::string& scene) {
    writeLine("# Recorded in familyday play: the save it started from, then what was played.");
    World& world = runner_.context().world();
    std::vector<std::string> keys = saveKeys_;
    if (keys.empty())
        for (const auto& [key, value] : world.prefs().entries()) keys.push_back(key);
    for (const std::string& key : keys)
        if (world.prefs().hasKey(key)) {
            const int32_t value = world.prefs().getInt(key);
            writeLine(fmt::format("set-pref {} {}", wordOrQuoted(key), value));
            // Keyed after writeLine, when lines_ is this line's own number; trace() looks the pair
            // up by the number in the script event.
            headPrefs_[lines_] = {key, value};
        }
    writeLine("load " + quoteText(scene));
    // The whole head is parsed in one go, comment line included, so the parser's line numbers
    // agree with lines_.
    Script parsed = parseScript(text_, label_, vocabulary_);
    parsed.file = label_;
    std::size_t next = 0;
    starting_ = true;
    RunResult r = runner_.runSetup(parsed, next);
    starting_ = false;
    return r;
}

// While a span is open everything is queued, even without a sink; closeSpan() decides when it goes
// out.
void Recording::trace(const TraceEvent& e) {
    if (span_) {
        held_.push_back(e);
        return;
    }
    if (!out_) return;
    out_(e);
    // The head's set-pref lines write what the save already holds, so here
    // they change nothing; the replay's fresh save traces each write.
    if (starting_ && e.event == "script") {
        const std::string command = e.fields.value("command", std::string());
        const auto it = headPrefs_.find(e.fields.value("line", 0));
        if (command.rfind("set-pref ", 0) == 0 && it != headPrefs_.end()) {
            TraceEvent pref;
            pref.t = e.t;
            pref.frame = e.frame;
            pref.event = "pref";
            pref.fields["key"] = it->second.first;
            pref.fields["value"] = it->second.second;
            out_(pref);
        }
    }
}

void Recording::flushHeld() {
    if (out_)
        for (const TraceEvent& e : held_) out_(e);
    held_.clear();
}

// Replaces span_ without writing the old one's line, so callers close an open span first. Time and
// frame are read before any frame of the span runs, as the replay traces the line before playing
// it.
void Recording::openSpan(std::optional<glm::vec2> stick) {
    World& world = runner_.context().world();
    Span s;
    s.stick = stick;
    s.t = world.time().realTime;
    s.frame = world.time().frameCount;
    if (stick) {
        s.stickText = fmt::format("stick {} {}", axis(stick->x), axis(stick->y));
        world.input().setStick(*stick);
    }
    span_ = std::move(s);
}

void Recording::closeSpan() {
    if (!span_) return;
    Span s = std::move(*span_);
    // Cleared before the caller runs its next line; otherwise trace() would queue that line's
    // events behind a span that has ended.
    span_.reset();
    if (s.stick) runner_.context().world().input().setStick({0, 0});
    // Two inputs between the same two frames leave a span of no length: it gets no line, but its
    // queued events still go out.
    if (s.frames == 0) {
        flushHeld();
        return;
    }
    const std::string seconds = secondsFor(s.frames, runner_.context().fps());
    const std::string line = s.stick ? s.stickText + " " + seconds : "wait " + seconds;
    writeLine(line);
    TraceEvent e;
    // The event carries the span's starting time and frame, though it is made at the end, and goes
    // out ahead of the queued events.
    e.t = s.t;
    e.frame = s.frame;
    e.event = "script";
    e.fields["line"] = lines_;
    e.fields["command"] = line;
    if (out_) out_(e);
    flushHeld();
}

void Recording::setStick(glm::vec2 v) {
    if (finished_) return;
    // As the script will read it back.
    const auto read = [](float f) {
        const std::string s = axis(f);
        double back = 0;
        std::from_chars(s.data(), s.data() + s.size(), back);
        return static_cast<float>(back);
    };
    v = {read(v.x), read(v.y)};
    // Compared after rounding through text, so a change too small to alter the written value does
    // not split the span.
    if (v == stick_) return;
    stick_ = v;
    closeSpan();
    // A centred stick opens no span here; the next frame() opens a plain wait.
    if (v != glm::vec2(0)) openSpan(v);
}

void Recording::hold(const std::string& button) {
    if (finished_ || runner_.context().world().input().button(button)) return;
    // Copied before closeSpan() clears it, so a pushed stick goes on in a new span after the
    // button's line. A plain wait needs no reopening, since frame() does it.
    const std::optional<glm::vec2> stick = span_ ? span_->stick : std::nullopt;
    closeSpan();
    runLine("hold " + wordOrQuoted(button));
    if (stick) openSpan(stick);
}

void Recording::release(const std::string& button) {
    if (finished_ || !runner_.context().world().input().button(button)) return;
    const std::optional<glm::vec2> stick = span_ ? span_->stick : std::nullopt;
    closeSpan();
    runLine("release " + wordOrQuoted(button));
    if (stick) openSpan(stick);
}

void Recording::type(const std::string& chars) {
    if (finished_ || chars.empty()) return;
    const std::optional<glm::vec2> stick = span_ ? span_->stick : std::nullopt;
    closeSpan();
    runLine("type " + quoteText(chars));
    if (stick) openSpan(stick);
}

bool Recording::press(Button& button) {
    // Checked before the span is touched, so a refused press does not split the wait.
    if (finished_ || !button.clickable()) return false;
    const ScriptRef ref = pathTo(runner_.context().world(), button.object());
    if (ref.kind != ScriptRef::Kind::Path) return button.click();
    const std::optional<glm::vec2> stick = span_ ? span_->stick : std::nullopt;
    closeSpan();
    const bool pressed = runLine("press " + ref.describe());
    if (stick) openSpan(stick);
    return pressed;
}

void Recording::frame() {
    if (!span_) openSpan(std::nullopt);
    // Counted before it runs: RunContext::frame can throw after the world has stepped, and the
    // span's line must still include that frame.
    ++span_->frames;
    runner_.context().frame();
}

void Recording::finish() {
    if (finished_) return;
    closeSpan();
    finished_ = true;
    World& world = runner_.context().world();
    writeLine("");
    writeLine("# What held when the recording stopped (make any of them an expect line):");
    if (const Scene* scene = world.activeScene())
        writeLine("# expect scene " + quoteText(scene->name));
    const RunContext& ctx = runner_.context();
    // Compared with the values runSetup took after loading the scene. A key missing there counts
    // as 0, so a new key that holds 0 is not listed.
    for (const auto& [key, value] : world.prefs().entries())
        if (value != ctx.prefBaseline(key))
            writeLine(fmt::format("# expect pref {} {}", wordOrQuoted(key), value));
    // The panels: what is switched on directly under a shown canvas.
    world.visit([&](Object& o) {
        if (!o.activeInHierarchy() || !o.getComponent<Canvas>()) return true;
        for (int i = 0; i < o.childCount(); ++i) {
            Object* c = o.child(i);
            if (!c || !c->activeInHierarchy() || c->isBeingDestroyed()) continue;
            const ScriptRef ref = pathTo(world, *c);
            if (ref.kind == ScriptRef::Kind::Path) writeLine("# expect active " + ref.describe());
        }
        return true;
    });
}

}  // namespace engine::headless
