// The page's side of the game: the same engine, game and content as the
// desktop program, driven from the page's script (app/web/site). It plays a
// build in real time on the page's canvas (WebGL 2) with the desktop
// window's renderer, screens and frame pace (FrameStepper), or runs a script
// at full speed with the same script runner as `familyday run`. Both open
// their session as every command does (headless::Session), with the save
// in the browser's storage instead of a file.
//
// The page calls in through the exported functions below: one frame per
// requestAnimationFrame, pointers (mouse and every finger) and keys as they
// come, the page's visibility, and the save's reset.
#include <emscripten.h>
#include <emscripten/html5.h>
#include <fmt/format.h>
#include <imgui.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/web/browser_prefs.h"
#include "engine/content/build.h"
#include "engine/content/content_library.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/trace.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/headless/autoplay.h"
#include "engine/headless/recording.h"
#include "engine/headless/runner.h"
#include "engine/headless/script.h"
#include "engine/headless/session.h"
#include "engine/input/controls.h"
#include "engine/ui/bindings.h"
#include "engine/ui/ui.h"
#include "engine/window/frame_stepper.h"
#include "engine/window/gl.h"
#include "engine/window/gl_renderer.h"
#include "engine/window/play_input.h"
#include "engine/window/screen_layout.h"
#include "engine/window/world_view.h"
#include "game/game.h"

namespace {

using namespace engine;
using engine::window::ScreenRect;
using engine::window::shownObject;

constexpr const char* kContentDir = "/content";

// The browser's localStorage, one entry per build. Every call is guarded:
// storage that is blocked (private modes, a policy) throws in the browser.
// clang-format off
EM_JS(char*, fd_storage_read, (const char* key, int* failed), {
    try {
        const text = window.localStorage.getItem(UTF8ToString(key));
        if (text === null) return 0;
        return stringToNewUTF8(text);
    } catch (e) {
        setValue(failed, 1, "i32");
        return stringToNewUTF8(String(e && e.name ? e.name + ": " + e.message : e));
    }
});
EM_JS(char*, fd_storage_write, (const char* key, const char* text), {
    try {
        window.localStorage.setItem(UTF8ToString(key), UTF8ToString(text));
        return 0;
    } catch (e) {
        return stringToNewUTF8(String(e && e.name ? e.name + ": " + e.message : e));
    }
});
EM_JS(char*, fd_storage_remove, (const char* key), {
    try {
        window.localStorage.removeItem(UTF8ToString(key));
        return 0;
    } catch (e) {
        return stringToNewUTF8(String(e && e.name ? e.name + ": " + e.message : e));
    }
});
EM_JS(void, fd_page_event, (const char* kind, const char* text), {
    if (Module.onGameEvent) Module.onGameEvent(UTF8ToString(kind), UTF8ToString(text));
});
EM_JS(void, fd_download, (const char* name, const char* text), {
    const blob = new Blob([UTF8ToString(text)], {type: "text/plain"});
    const a = document.createElement("a");
    a.href = URL.createObjectURL(blob);
    a.download = UTF8ToString(name);
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
});
// clang-format on

std::string takeString(char* p) {
    std::string s = p ? p : "";
    free(p);
    return s;
}

class LocalStorage final : public familyday::web::SaveStorage {
public:
    explicit LocalStorage(std::string key) : key_(std::move(key)) {}
    std::optional<std::string> read() override {
        int failed = 0;
        char* p = fd_storage_read(key_.c_str(), &failed);
        if (!p) return std::nullopt;
        std::string text = takeString(p);
        if (failed) throw std::runtime_error(text);
        return text;
    }
    std::string write(const std::string& text) override {
        return takeString(fd_storage_write(key_.c_str(), text.c_str()));
    }
    std::string remove() override { return takeString(fd_storage_remove(key_.c_str())); }
    std::string keepAside(const std::string& text) override {
        return takeString(fd_storage_write((key_ + ".damaged").c_str(), text.c_str()));
    }
    std::string describe() const override {
        return fmt::format("this browser's storage (entry \"{}\")", key_);
    }

private:
    std::string key_;
};

std::string storageKey(const std::string& build) {
    return "familyday/" + build + "/save";
}

// A finger or the mouse, from down to up.
struct Pointer {
    Ref<Object> pressed;     // the button it went down on, shown pressed
    bool stick = false;      // it drags the on-screen stick
    std::string heldButton;  // a mouse button other than the main one ("Right")
};

// The page's sessions: the same steps as every command's (the build, the
// scripts read against its vocabulary, the output guard), with no stop
// signals (a page gets none) and the save that `open` gives: the browser's
// storage for play, a fresh one in memory for a script as `familyday run`
// has. No file of the save is written, so the guard has none to claim.
std::unique_ptr<headless::Session> openSession(const std::string& buildName,
                                               std::vector<std::filesystem::path> scripts,
                                               std::function<std::shared_ptr<Prefs>()> open,
                                               std::ostream& err) {
    headless::SessionOptions so;
    so.contentDir = kContentDir;
    so.build = buildName;
    so.scripts = std::move(scripts);
    so.stopSignals = false;
    return headless::Session::open(
        so, [&open](const headless::SessionOptions&, std::ostream&) { return open(); }, std::cout,
        err);
}

class Game {
public:
    // `from`: a script whose set-up (its set-pref lines and `load`) the game
    // starts from instead of the build's first scene, as a replay starts
    // (QA and the page's benchmark start a level so); empty for none.
    // `readback`: the drawing is kept for the page to read back.
    bool start(const std::string& buildName, const std::string& from, bool readback,
               std::ostream& err) {
        std::vector<std::filesystem::path> scripts;
        if (!from.empty()) scripts.push_back(from);
        session_ = openSession(
            buildName, scripts,
            [&] {
                prefs_ = std::make_shared<familyday::web::BrowserPrefs>(
                    std::make_unique<LocalStorage>(storageKey(buildName)));
                return prefs_;
            },
            err);
        if (!session_) return false;
        build_ = session_->build();
        buildName_ = buildName;
        world_ = std::make_unique<World>();
        input_ = std::make_unique<window::PlayInput>(*world_);
        controls_ = std::make_unique<ControlState>(build_->controls);
        // What the bindings do goes in as the page's own input does.
        controls_->setSink({[this](const std::string& b) { input_->hold(b); },
                            [this](const std::string& b) { input_->release(b); },
                            [this](Button& b) { return input_->press(b); }});
        // The same run context a script runs in, as in the desktop window:
        // its set-up loads the first scene, every frame ends by storing the
        // frame's save writes.
        runner_ = std::make_unique<headless::ScriptRunner>(*world_, 60);
        session_->attach(*world_, runner_.get(), 0, headless::Session::TraceSinks::None);
        world_->trace().addSink([this](const TraceEvent& e) {
            if (recording_ && !recording_->finished()) recording_->trace(e);
        });
        const std::string& first = build_->scenes.front().name;
        headless::Script none;
        none.file = "play";
        std::size_t next = 0;
        const headless::RunResult started =
            runner_->runSetup(from.empty() ? none : session_->scripts().front(), next);
        if (started.status != headless::RunStatus::Passed) {
            err << "error: " << started.message << '\n';
            err << "error: the first scene \"" << first << "\" could not be loaded\n";
            return false;
        }
        EmscriptenWebGLContextAttributes attrs;
        emscripten_webgl_init_context_attributes(&attrs);
        attrs.majorVersion = 2;
        attrs.minorVersion = 0;
        attrs.depth = true;
        // No multisampling, as in the desktop window: on a software
        // rasteriser it multiplies the cost of every pixel.
        attrs.antialias = false;
        // Kept after each frame is shown only when asked (the page's test
        // reads the pixels back): otherwise the browser may hand the buffer
        // on instead of copying it, a whole screen's copy less a frame.
        attrs.preserveDrawingBuffer = readback;
        gl_ = emscripten_webgl_create_context("#canvas", &attrs);
        if (gl_ <= 0) {
            err << "error: this browser gives no WebGL 2 context\n";
            return false;
        }
        emscripten_webgl_make_context_current(gl_);
        try {
            renderer_ = std::make_unique<window::GlRenderer>();
        } catch (const std::exception& e) {
            err << "error: " << e.what() << '\n';
            return false;
        }
        stepper_ = std::make_unique<window::FrameStepper>(*world_);
        showSaveMessage();
        return true;
    }

    // One requestAnimationFrame: the logic frames due, then one drawing.
    void frame(double nowMs, glm::ivec2 size) {
        size_ = glm::max(size, glm::ivec2(1));
        if (hidden_ || stopped_) return;
        if (lastMs_ < 0) lastMs_ = nowMs;
        const double seconds = (nowMs - lastMs_) / 1000.0;
        lastMs_ = nowMs;
        const std::string saveMessage = prefs_->message();
        const int steps = stepper_->advance(seconds, [this](int) {
            input_->setStick(stick());
            try {
                if (recording_ && !recording_->finished())
                    recording_->frame();
                else
                    runner_->context().frame();
            } catch (const headless::ContentFailure& e) {
                world_->log().error(e.what());
            } catch (const std::exception& e) {
                // The game cannot go on; the page says why and keeps the save.
                stopped_ = true;
                fd_page_event("error", e.what());
                return false;
            }
            return true;
        });
        if (prefs_->message() != saveMessage) showSaveMessage();
        const double drawStart = emscripten_get_now();
        draw(stepper_->view());
        drawMs_ = emscripten_get_now() - drawStart;
        logicFrames_ += steps;
        logicMsTotal_ += stepper_->logicMs() * steps;
        drawMsTotal_ += drawMs_;
        ++framesDrawn_;
        if (framesDrawn_ == 1) fd_page_event("first-frame", "");
    }

    // phase: 0 down, 1 move, 2 up, 3 cancelled. `button`: the mouse
    // button's number in the page (0 main, 1 middle, 2 secondary); fingers are 0.
    void pointer(int phase, int id, glm::vec2 at, int button) {
        if (phase == 0) {
            Pointer p;
            if (button == 1 || button == 2) {
                p.heldButton = button == 1 ? "Middle" : "Right";
                controls_->pointerDown(*world_, p.heldButton);
            } else if (const Button* b = window::buttonAt(*world_, size_, at)) {
                p.pressed = Ref<Object>(&b->object());
            } else if (stickPointer_ < 0 && grabStick(at)) {
                p.stick = true;
                stickPointer_ = id;
                moveStick(at);
            }
            pointers_[id] = p;
            return;
        }
        auto it = pointers_.find(id);
        if (it == pointers_.end()) return;
        if (phase == 1) {
            if (it->second.stick) moveStick(at);
            return;
        }
        // A press lands where the finger leaves the screen, as in the
        // desktop window: the topmost button there, if a person could press
        // it now (a script's `press`'s checks).
        const bool held = !it->second.heldButton.empty();
        if (phase == 2 && !it->second.stick && !held)
            if (Button* b = window::buttonAt(*world_, size_, at))
                if (input_->press(*b)) noteDown(*b);
        if (held) controls_->pointerUp(*world_, it->second.heldButton);
        if (it->second.stick) releaseStick();
        pointers_.erase(it);
    }

    // Keys by the names a build's controls use ("E", "Escape", "Up").
    void key(const std::string& name, bool down) {
        if (!down) {
            controls_->keyUp(*world_, name);
        } else if (!controls_->keyHeld(name)) {
            if (Button* b = controls_->keyDown(*world_, name, reachable())) noteDown(*b);
        }
    }

    void typed(const std::string& text) {
        std::string digits;
        for (char c : text)
            if (c >= '0' && c <= '9') digits += c;
        if (!digits.empty()) input_->type(digits);
    }

    // A hidden page pauses the game as its pause button would, where one is
    // shown, and makes the save durable; no logic frames run until it is
    // shown again, and the time it was away is not made up.
    void setHidden(bool hidden) {
        if (hidden && !hidden_) {
            for (const std::string& pattern : build_->controls.pause) {
                Object* o = shownObject(*world_, pattern);
                Button* b = o ? o->getComponent<Button>() : nullptr;
                if (b && input_->press(*b)) {
                    noteDown(*b);
                    break;
                }
            }
            pointers_.clear();
            releaseStick();
            controls_->releaseAll(*world_);
            // The press and the releases are stored with the frame that
            // takes them; what is stored already is made durable now.
            const std::string before = prefs_->message();
            prefs_->flush();
            if (prefs_->message() != before) showSaveMessage();
        }
        hidden_ = hidden;
        lastMs_ = -1;
    }

    void resetProgress() {
        stopRecording(false);
        prefs_->reset();
        showSaveMessage();
    }

    // Starts a recording from the scene showing (which starts again, as in
    // the desktop window's F9), or stops the one running and hands its
    // script to the page as a download. Returns whether one runs now.
    bool toggleRecording() {
        if (recording_ && !recording_->finished()) {
            stopRecording(true);
            return false;
        }
        const Scene* scene = world_->activeScene();
        const std::string name = scene ? scene->name : build_->scenes.front().name;
        recordingName_ = fmt::format("{}-recording-{}.script", buildName_, ++recordings_);
        recording_ = std::make_unique<headless::Recording>(
            *runner_, recordingName_, session_->vocabulary().saveKeys, session_->vocabulary());
        input_->recording = recording_.get();
        const headless::RunResult r = recording_->start(name);
        if (r.status != headless::RunStatus::Passed) world_->log().error(r.message);
        stepper_->restart();
        return true;
    }

    // What the page's tests look at.
    std::string state() const {
        nlohmann::json j;
        j["frame"] = world_->time().frameCount;
        j["gameTime"] = world_->time().gameTime;
        j["timeScale"] = world_->timeScale();
        j["hidden"] = hidden_;
        std::vector<std::string> scenes;
        for (const auto& s : world_->scenes()) scenes.push_back(s->name);
        j["scenes"] = scenes;
        j["stick"] = {world_->input().stick().x, world_->input().stick().y};
        j["lastPressed"] = lastPressed_;
        j["presses"] = presses_;
        j["saved"] = nlohmann::json::object();
        for (const auto& [k, v] : prefs_->entries()) j["saved"][k] = v;
        j["savePending"] = prefs_->pending();
        j["saveMessage"] = prefs_->message();
        j["logicMs"] = stepper_->logicMs();
        j["drawMs"] = drawMs_;
        // Since the start, for the page's benchmarks.
        j["logicFrames"] = logicFrames_;
        j["logicMsTotal"] = logicMsTotal_;
        j["drawMsTotal"] = drawMsTotal_;
        j["framesDrawn"] = framesDrawn_;
        j["draws"] = renderer_ ? renderer_->world().stats().draws : 0;  // the last frame's
        j["size"] = {size_.x, size_.y};
        j["recording"] = recording_ && !recording_->finished();
        j["recorded"] = recorded_;
        return j.dump();
    }

    // The screen rectangle of an object, for the page's tests: [x0, y0, x1,
    // y1] in drawing-buffer pixels, or null when it is not drawn.
    std::string rectOf(const std::string& name) const {
        const Object* o = shownObject(*world_, name);
        ScreenRect r;
        if (!o || !window::rectOf(*world_, size_, *o, r)) return "null";
        return nlohmann::json({r.min.x, r.min.y, r.max.x, r.max.y}).dump();
    }

    // Whether a finger's tap at the centre of the object would press it
    // now: it is the topmost button there and a person could press it.
    bool pressable(const std::string& name) const {
        const Object* o = shownObject(*world_, name);
        ScreenRect r;
        if (!o || !window::rectOf(*world_, size_, *o, r)) return false;
        const Button* b = window::buttonAt(*world_, size_, r.center());
        return b && &b->object() == o && b->clickable();
    }

    // Where the first object shown at that path stands in the world, for
    // the page's tests; null when none is shown.
    std::string positionOf(const std::string& pattern) const {
        const Object* o = shownObject(*world_, pattern);
        if (!o) return "null";
        const glm::vec3 p = o->transform().position();
        return nlohmann::json({p.x, p.y, p.z}).dump();
    }

private:
    void stopRecording(bool download) {
        if (!recording_ || recording_->finished()) return;
        recording_->finish();
        recorded_ = recording_->text();
        if (download) fd_download(recordingName_.c_str(), recorded_.c_str());
    }

    void showSaveMessage() { fd_page_event("save-message", prefs_->message().c_str()); }

    void noteDown(const Button& b) {
        lastPressed_ = b.object().path();
        ++presses_;
    }

    // As in the desktop window, and the rule the drawn key hints follow too.
    ControlState::Reachable reachable() const { return window::reachableOn(*world_, size_); }

    glm::vec2 stick() const {
        glm::vec2 v = controls_->keyStick();
        if (stickPointer_ >= 0 && glm::length(dragStick_) > glm::length(v)) v = dragStick_;
        if (glm::length(v) > 1) v = glm::normalize(v);
        return v;
    }

    // A finger down inside a shown on-screen stick drags it.
    bool grabStick(glm::vec2 at) {
        for (const StickArea& stick : build_->controls.sticks) {
            const Object* o = shownObject(*world_, stick.area);
            ScreenRect r;
            if (!o || !window::rectOf(*world_, size_, *o, r) || !r.contains(at)) continue;
            knob_ =
                stick.knob.empty() ? Ref<Object>() : Ref<Object>(shownObject(*world_, stick.knob));
            stickCentre_ = r.center();
            stickRadius_ = std::max(1.0f, std::min(r.size().x, r.size().y) / 2);
            dragStick_ = glm::vec2(0);
            return true;
        }
        return false;
    }

    void releaseStick() {
        stickPointer_ = -1;
        knob_ = Ref<Object>();
        dragStick_ = glm::vec2(0);
    }

    void moveStick(glm::vec2 at) {
        // Up on the screen is forward; a full push at the stick's edge.
        const glm::vec2 d = (at - stickCentre_) / stickRadius_;
        dragStick_ = glm::vec2(d.x, -d.y);
        if (glm::length(dragStick_) > 1) dragStick_ = glm::normalize(dragStick_);
    }

    void draw(const window::WorldView& view) {
        emscripten_webgl_make_context_current(gl_);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const Object* pressed = nullptr;
        for (const auto& [id, p] : pointers_)
            if (p.pressed) pressed = p.pressed.get();
        // The knob of a dragged stick is drawn where the finger is, at most
        // at the stick's edge; only the drawing moves.
        const glm::vec2 knobAt =
            stickPointer_ >= 0 ? dragStick_ * stickRadius_ * glm::vec2(1, -1) : glm::vec2(0);
        const window::ScreenLayout screens = window::layoutScreens(
            *world_, size_, pressed, &controls_->controls(), knob_.get(), knobAt);
        ImGui::SetCurrentContext(renderer_->imgui());
        renderer_->draw(view, screens, size_);
    }

    // In the order they are made; each is gone before what it uses.
    std::unique_ptr<headless::Session> session_;
    std::shared_ptr<Build> build_;
    std::string buildName_;
    std::shared_ptr<familyday::web::BrowserPrefs> prefs_;
    std::unique_ptr<World> world_;
    std::unique_ptr<window::PlayInput> input_;
    std::unique_ptr<ControlState> controls_;
    std::unique_ptr<headless::ScriptRunner> runner_;
    std::unique_ptr<headless::Recording> recording_;
    std::string recordingName_, recorded_;
    int recordings_ = 0;
    std::unique_ptr<window::FrameStepper> stepper_;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl_ = 0;
    std::unique_ptr<window::GlRenderer> renderer_;
    glm::ivec2 size_{1280, 720};
    double lastMs_ = -1, drawMs_ = 0, logicMsTotal_ = 0, drawMsTotal_ = 0;
    int64_t logicFrames_ = 0;
    int framesDrawn_ = 0;
    bool hidden_ = false, stopped_ = false;
    std::map<int, Pointer> pointers_;
    int stickPointer_ = -1;
    Ref<Object> knob_;
    glm::vec2 stickCentre_{0}, dragStick_{0};
    float stickRadius_ = 1;
    std::string lastPressed_;
    int presses_ = 0;
};

std::unique_ptr<Game> session;
std::string returned;  // the text last handed to the page

const char* hand(std::string s) {
    returned = std::move(s);
    return returned.c_str();
}

// "passed", or "failed at line N: what was expected and what was found".
std::string resultLine(const headless::RunResult& r) {
    if (r.status == headless::RunStatus::Passed) return "passed";
    std::string message = r.message;
    for (char& c : message)
        if (c == '\n') c = ' ';
    if (r.line > 0) return fmt::format("failed at line {}: {}", r.line, message);
    return "failed: " + message;
}

const char* runScript(const char* buildName, const char* path, bool trace) {
    std::ostringstream err;
    std::unique_ptr<headless::Session> session = openSession(
        buildName, {path}, [] { return std::make_shared<MemoryPrefs>(); }, err);
    if (!session) return hand("error: " + err.str());
    World world;
    if (trace)
        world.trace().addSink([](const TraceEvent& e) { std::cout << e.toJsonLine() << '\n'; });
    headless::RunResult result;
    {
        headless::ScriptRunner runner(world, 60);
        runner.context().setNoteListener(
            [](const std::string& text) { std::cerr << text << '\n'; });
        session->attach(world, &runner, 0);
        result = runner.run(session->scripts().front());
    }
    session->finish(result, err);
    std::cout.flush();
    return hand(resultLine(result));
}

// The build's whole day, as `familyday autoplay --build B` plays it: every
// playthrough on one fresh save in memory. Returns what the command prints
// (the progress lines and the table) and its exit status, as JSON
// {"status": N, "report": "..."}; errors go to the console.
const char* autoplay(const char* buildName) {
    headless::AutoplayOptions options;
    options.contentDir = kContentDir;
    options.build = buildName;
    std::ostringstream out;
    const int status = headless::runAutoplay(
        options,
        [](const headless::SessionOptions&, std::ostream&) -> std::shared_ptr<Prefs> {
            return std::make_shared<MemoryPrefs>();
        },
        out, std::cerr);
    return hand(nlohmann::json({{"status", status}, {"report", out.str()}}).dump());
}

}  // namespace

extern "C" {

// `readback`: the page's pixels are read back after they are shown.
EMSCRIPTEN_KEEPALIVE int familyday_start(const char* build, const char* from, int readback) {
    session = std::make_unique<Game>();
    try {
        if (session->start(build, from, readback != 0, std::cerr)) return 0;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << '\n';
    }
    session.reset();
    return 2;
}

// Plays the script (a path in the content folder, or one the page wrote into
// the file system) headless at full speed: the same runner, the same
// default save in memory and seed as `familyday run`. The trace's JSON lines
// go to the console when `trace` is set. Returns the result line.
EMSCRIPTEN_KEEPALIVE const char* familyday_run_script(const char* buildName, const char* path,
                                                      int trace) {
    try {
        return runScript(buildName, path, trace != 0);
    } catch (const std::exception& e) {
        return hand(std::string("error: ") + e.what());
    }
}

EMSCRIPTEN_KEEPALIVE const char* familyday_autoplay(const char* buildName) {
    try {
        return autoplay(buildName);
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << '\n';
        return hand(nlohmann::json({{"status", 2}, {"report", ""}}).dump());
    }
}

EMSCRIPTEN_KEEPALIVE void familyday_frame(double nowMs, int width, int height) {
    if (session) session->frame(nowMs, {width, height});
}

EMSCRIPTEN_KEEPALIVE void familyday_pointer(int phase, int id, float x, float y, int button) {
    if (session) session->pointer(phase, id, {x, y}, button);
}

EMSCRIPTEN_KEEPALIVE void familyday_key(const char* name, int down) {
    if (session) session->key(name, down != 0);
}

EMSCRIPTEN_KEEPALIVE void familyday_typed(const char* text) {
    if (session) session->typed(text);
}

EMSCRIPTEN_KEEPALIVE void familyday_hidden(int hidden) {
    if (session) session->setHidden(hidden != 0);
}

// Empties the save; the game ends here and the page starts it afresh, so
// nothing of the old progress is written back.
EMSCRIPTEN_KEEPALIVE void familyday_reset_progress() {
    if (!session) return;
    session->resetProgress();
    session.reset();
}

EMSCRIPTEN_KEEPALIVE const char* familyday_state() {
    return hand(session ? session->state() : "null");
}

EMSCRIPTEN_KEEPALIVE const char* familyday_rect(const char* name) {
    return hand(session ? session->rectOf(name) : "null");
}

EMSCRIPTEN_KEEPALIVE int familyday_pressable(const char* name) {
    return session && session->pressable(name) ? 1 : 0;
}

// Starts or stops a recording; a stopped one is downloaded as a script.
// Returns 1 while one runs.
EMSCRIPTEN_KEEPALIVE int familyday_record() {
    return session && session->toggleRecording() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* familyday_position(const char* pattern) {
    return hand(session ? session->positionOf(pattern) : "null");
}

}  // extern "C"

// engine/content installs the world's content services from a static
// initialiser; wasm-ld drops that object unless something names it.
extern "C" const bool familyday_world_content_installed;

int main() try {
    if (!familyday_world_content_installed) std::cerr << "error: no content services\n";
    engine::registerEngineTypes();
    game::registerGameTypes();
    // Paths in scripts and messages read as they do natively from the content folder.
    if (chdir(kContentDir) != 0) std::cerr << "error: the packed content is missing\n";
    // The packed content is part of the program: each level's fresh world
    // takes what was parsed before without asking the file system again.
    engine::setContentUnchanging(true);
    // The page takes over from here (familyday-page.js); the runtime stays.
    return 0;
} catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << '\n';
    return 2;
}
