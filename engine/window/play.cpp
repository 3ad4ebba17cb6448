#include "engine/window/play.h"

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <fmt/format.h>
#include <imgui.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "engine/analytics/analytics.h"
#include "engine/content/build.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/world.h"
#include "engine/headless/account.h"
#include "engine/headless/content_reload.h"
#include "engine/headless/recording.h"
#include "engine/headless/runner.h"
#include "engine/headless/session.h"
#include "engine/save/pref_store.h"
#include "engine/ui/bindings.h"
#include "engine/ui/ui.h"
#include "engine/window/debug_overlay.h"
#include "engine/window/frame_stepper.h"
#include "engine/window/frame_wait.h"
#include "engine/window/gl.h"
#include "engine/window/gl_renderer.h"
#include "engine/window/log_lines.h"
#include "engine/window/offscreen.h"
#include "engine/window/play_input.h"
#include "engine/window/sound.h"

namespace engine::window {

namespace {

using Clock = std::chrono::steady_clock;
constexpr float kLogicStep = FrameStepper::kStep;
constexpr float kStickDeadZone = 0.2f;
// Starts and stops a recording (shown in the F1 overlay).
constexpr SDL_Keycode kRecordKey = SDLK_F9;

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// A game controller's buttons by the names a build's controls use.
const char* padButtonName(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return "A";
        case SDL_CONTROLLER_BUTTON_B:
            return "B";
        case SDL_CONTROLLER_BUTTON_X:
            return "X";
        case SDL_CONTROLLER_BUTTON_Y:
            return "Y";
        case SDL_CONTROLLER_BUTTON_START:
            return "Start";
        case SDL_CONTROLLER_BUTTON_BACK:
            return "Back";
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return "Up";
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return "Down";
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return "Left";
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return "Right";
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return "LeftShoulder";
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return "RightShoulder";
        default:
            return nullptr;
    }
}

const char* pointerButtonName(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return "Left";
        case SDL_BUTTON_MIDDLE:
            return "Middle";
        case SDL_BUTTON_RIGHT:
            return "Right";
        default:
            return nullptr;
    }
}

// Closing the window while a script plays stops the run.
struct WindowClosed : std::runtime_error {
    WindowClosed() : std::runtime_error("the window was closed before the script ended") {}
};

// Window events for tests and demos (`play --feed`): "FRAME key down|up KEY",
// "FRAME text CHARS", "FRAME click NAME" (a left click at the centre of the
// object NAME as the screen lays it out), "FRAME quit"; each is posted as the
// window event before the logic frame FRAME.
struct FedEvent {
    int64_t frame = 0;
    std::string kind, a, b;
    int line = 0;
};

std::vector<FedEvent> readFeed(const std::filesystem::path& file) {
    // A folder opens as a stream that reads nothing: it would play as an empty feed.
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(file, ec);
    if (std::filesystem::exists(st) && !std::filesystem::is_regular_file(st))
        throw std::runtime_error(
            fmt::format("--feed '{}' is {}, not a file of window events", file.string(),
                        std::filesystem::is_directory(st) ? "a folder" : "not a regular file"));
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error(
            fmt::format("cannot read the feed file '{}': {}", file.string(), std::strerror(errno)));
    std::vector<FedEvent> out;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (const auto hash = text.find('#'); hash != std::string::npos) text.resize(hash);
        std::istringstream words(text);
        FedEvent e;
        e.line = line;
        if (!(words >> e.frame)) {
            if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
            throw std::runtime_error(
                fmt::format("{}:{}: expected a frame number first", file.string(), line));
        }
        words >> e.kind >> e.a >> e.b;
        const bool ok = (e.kind == "key" && (e.a == "down" || e.a == "up") && !e.b.empty()) ||
                        (e.kind == "text" && !e.a.empty()) || (e.kind == "click" && !e.a.empty()) ||
                        e.kind == "quit";
        if (!ok)
            throw std::runtime_error(fmt::format(
                "{}:{}: expected key down|up KEY, text CHARS, click NAME or quit after the frame",
                file.string(), line));
        out.push_back(std::move(e));
    }
    return out;
}

class GameWindow {
public:
    GameWindow(const PlayOptions& options, World& world, const Controls& controls, PlayInput& input)
        : options_(options), world_(world), input_(input), controls_(controls) {
        // What the bindings do goes in as the window's own input does.
        controls_.setSink({[this](const std::string& b) { input_.hold(b); },
                           [this](const std::string& b) { input_.release(b); },
                           [this](Button& b) { return input_.press(b); }});
    }
    ~GameWindow() {
        if (renderer_) {
            ImGui::SetCurrentContext(renderer_->imgui());
            ImGui_ImplSDL2_Shutdown();
            renderer_.reset();
        }
        if (controller_) SDL_GameControllerClose(controller_);
        if (gl_) SDL_GL_DeleteContext(gl_);
        if (window_) SDL_DestroyWindow(window_);
        if (started_) SDL_Quit();
    }

    bool open(std::string& whyNot) {
        // The fonts are baked on a second core while SDL starts and loads the
        // GL driver, which is most of the time to the first frame.
        std::future<BakedFonts> fonts = std::async(std::launch::async, &BakedFonts::bake);
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
            whyNot = fmt::format("SDL could not start: {}", SDL_GetError());
            return false;
        }
        started_ = true;
        // SDL falls back to drawing nowhere when there is no display; a
        // person would see nothing, so that counts as no window unless asked for.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        if (driver &&
            (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy") &&
            !(asked && std::string_view(asked) == driver)) {
            whyNot =
                "there is no display to open it on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                "SDL_VIDEODRIVER=offscreen plays without one";
            return false;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);  // shadows keep their shade there while drawing
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        const std::string title = fmt::format("familyday: {}", options_.build);
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   options_.size.x, options_.size.y, flags);
        if (!window_) {
            whyNot = fmt::format("no window: {}", SDL_GetError());
            return false;
        }
        gl_ = SDL_GL_CreateContext(window_);
        if (!gl_) {
            whyNot = fmt::format("no OpenGL 3.3 context: {}", SDL_GetError());
            return false;
        }
        SDL_GL_MakeCurrent(window_, gl_);
        SDL_GL_SetSwapInterval(1);
        try {
            renderer_ = std::make_unique<GlRenderer>(fonts.get());
        } catch (const std::exception& e) {
            whyNot = e.what();
            return false;
        }
        ImGui::SetCurrentContext(renderer_->imgui());
        ImGui_ImplSDL2_InitForOpenGL(window_, gl_);
        renderer_->setPlatformFrame([] { ImGui_ImplSDL2_NewFrame(); });
        for (int i = 0; i < SDL_NumJoysticks() && !controller_; ++i)
            if (SDL_IsGameController(i)) controller_ = SDL_GameControllerOpen(i);
        SDL_StartTextInput();
        logSink_ = world_.log().addSink([this](LogLevel level, std::string_view message) {
            lastLines_.add(fmt::format("{}: {}", logLevelName(level), message));
        });
        return true;
    }

    void closeLog() {
        if (logSink_) world_.log().removeSink(logSink_);
        logSink_ = 0;
    }

    // Handles what happened since the last call; false once the window is closed.
    // `control`: the player drives the game (not while a script plays it).
    bool pumpEvents(bool control) {
        ImGui::SetCurrentContext(renderer_->imgui());
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            ImGui_ImplSDL2_ProcessEvent(&e);
            switch (e.type) {
                case SDL_QUIT:
                    return false;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
                    // Keys let go of while the window was away would stay held.
                    if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) controls_.releaseAll(world_);
                    break;
                case SDL_KEYDOWN:
                    if (e.key.keysym.sym == SDLK_F1 && !e.key.repeat) overlay_ = !overlay_;
                    if (e.key.keysym.sym == kRecordKey && !e.key.repeat && control && onRecordKey)
                        onRecordKey();
                    if (control && !e.key.repeat)
                        controls_.keyDown(world_, SDL_GetKeyName(e.key.keysym.sym), reachable());
                    break;
                case SDL_KEYUP:
                    if (control) controls_.keyUp(world_, SDL_GetKeyName(e.key.keysym.sym));
                    break;
                case SDL_CONTROLLERBUTTONDOWN:
                    if (const char* name = padButtonName(e.cbutton.button); control && name)
                        controls_.padDown(world_, name, reachable());
                    break;
                case SDL_CONTROLLERBUTTONUP:
                    if (const char* name = padButtonName(e.cbutton.button); control && name)
                        controls_.padUp(world_, name);
                    break;
                case SDL_TEXTINPUT:
                    if (control) {
                        std::string digits;
                        for (const char* c = e.text.text; *c; ++c)
                            if (*c >= '0' && *c <= '9') digits += *c;
                        if (!digits.empty()) input_.type(digits);
                    }
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    if (!control || overlayWantsMouse()) break;
                    if (const char* name = pointerButtonName(e.button.button);
                        name && e.button.button != SDL_BUTTON_LEFT)
                        controls_.pointerDown(world_, name);
                    if (e.button.button == SDL_BUTTON_LEFT) {
                        const glm::vec2 at = toPixels(e.button.x, e.button.y);
                        const Button* b = buttonAt(world_, drawableSize(), at);
                        pressedObject_ = b ? Ref<Object>(&b->object()) : Ref<Object>();
                        dragging_ = !b && grabStick(at);
                    }
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (!control) break;
                    if (const char* name = pointerButtonName(e.button.button);
                        name && e.button.button != SDL_BUTTON_LEFT)
                        controls_.pointerUp(world_, name);
                    if (e.button.button == SDL_BUTTON_LEFT && !overlayWantsMouse() && !dragging_)
                        if (Button* b =
                                buttonAt(world_, drawableSize(), toPixels(e.button.x, e.button.y)))
                            input_.press(*b);
                    if (e.button.button == SDL_BUTTON_LEFT) releaseStick();
                    pressedObject_ = Ref<Object>();
                    break;
                case SDL_MOUSEMOTION:
                    if (dragging_) {
                        // Up on the screen is forward; a full push at the stick's edge.
                        const glm::vec2 d =
                            (toPixels(e.motion.x, e.motion.y) - stickCentre_) / stickRadius_;
                        dragStick_ = glm::vec2(d.x, -d.y);
                        if (glm::length(dragStick_) > 1) dragStick_ = glm::normalize(dragStick_);
                    }
                    break;
                case SDL_CONTROLLERDEVICEADDED:
                    if (!controller_) controller_ = SDL_GameControllerOpen(e.cdevice.which);
                    break;
                default:
                    break;
            }
        }
        if (control) input_.setStick(stick());
        return true;
    }

    // What the window shows, drawn now and read back before it is shown.
    Picture capture(const WorldView& view) {
        Picture p;
        draw(view, 0, &p);
        return p;
    }

    void draw(const WorldView& view, double logicMs, Picture* readBack = nullptr) {
        const glm::ivec2 size = drawableSize();
        SDL_GL_MakeCurrent(window_, gl_);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const auto start = Clock::now();
        const Object* pressed = pressedObject_.get();
        // The knob of a dragged stick is drawn where the drag is, at most at the stick's edge.
        const glm::vec2 knobAt =
            dragging_ ? dragStick_ * stickRadius_ * glm::vec2(1, -1) : glm::vec2(0);
        const ScreenLayout screens =
            layoutScreens(world_, size, pressed, &controls_.controls(), knob_.get(), knobAt);
        renderer_->draw(view, screens, size, [&] {
            if (overlay_) drawOverlay(logicMs);
            drawNotes();
        });
        // The drawing time is the picture's, made, not just handed over.
        waitForDrawnFrame();
        drawMs_ = secondsSince(start) * 1000;
        if (readBack) *readBack = readFramebuffer(size.x, size.y);
        SDL_GL_SwapWindow(window_);
        ++framesDrawn_;
    }

    int framesDrawn() const { return framesDrawn_; }

    // Pressed by the record key (F9).
    std::function<void()> onRecordKey;
    // Shown over the game while not empty: what is being recorded, the
    // content error that keeps the last good content running.
    std::string recordingNote, contentError;
    // Shown for a few seconds: what ended on its own (a recording a reload stopped).
    void notice(std::string text) {
        notice_ = std::move(text);
        noticeUntil_ = Clock::now() + std::chrono::seconds(4);
    }

    // Posts the fed events due before logic frame `frame`; false once one says quit.
    bool feed(const std::vector<FedEvent>& events, std::size_t& next, int64_t frame) {
        for (; next < events.size() && events[next].frame <= frame; ++next) {
            const FedEvent& f = events[next];
            SDL_Event e{};
            if (f.kind == "quit") return false;
            if (f.kind == "key") {
                e.type = f.a == "down" ? SDL_KEYDOWN : SDL_KEYUP;
                e.key.keysym.sym = SDL_GetKeyFromName(f.b.c_str());
                e.key.keysym.scancode = SDL_GetScancodeFromName(f.b.c_str());
                SDL_PushEvent(&e);
            } else if (f.kind == "text") {
                e.type = SDL_TEXTINPUT;
                SDL_strlcpy(e.text.text, f.a.c_str(), sizeof e.text.text);
                SDL_PushEvent(&e);
            } else if (f.kind == "click") {
                const Object* o = world_.findObject(f.a);
                ScreenRect r;
                if (!o || !rectOf(world_, drawableSize(), *o, r)) {
                    world_.log().warning(fmt::format(
                        "feed line {}: nothing named \"{}\" is on screen", f.line, f.a));
                    continue;
                }
                int ww = 0, wh = 0;
                SDL_GetWindowSize(window_, &ww, &wh);
                const glm::ivec2 d = drawableSize();
                const glm::vec2 c = r.center();
                e.button.x =
                    static_cast<int>(c.x * static_cast<float>(ww) / static_cast<float>(d.x));
                e.button.y =
                    static_cast<int>(c.y * static_cast<float>(wh) / static_cast<float>(d.y));
                e.button.button = SDL_BUTTON_LEFT;
                e.type = SDL_MOUSEBUTTONDOWN;
                SDL_PushEvent(&e);
                e.type = SDL_MOUSEBUTTONUP;
                SDL_PushEvent(&e);
            }
        }
        return true;
    }

private:
    glm::ivec2 drawableSize() const {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        return {std::max(1, w), std::max(1, h)};
    }
    glm::vec2 toPixels(int x, int y) const {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        const glm::ivec2 d = drawableSize();
        return {x * static_cast<float>(d.x) / std::max(1, ww),
                y * static_cast<float>(d.y) / std::max(1, wh)};
    }
    bool overlayWantsMouse() const { return overlay_ && ImGui::GetIO().WantCaptureMouse; }

    // The rule the drawn key hints follow too.
    ControlState::Reachable reachable() const { return reachableOn(world_, drawableSize()); }

    glm::vec2 stick() const {
        glm::vec2 v = controls_.keyStick();
        if (controller_) {
            const glm::vec2 pad{
                SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTX) / 32767.0f,
                -SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTY) / 32767.0f};
            if (glm::length(pad) > kStickDeadZone && glm::length(pad) > glm::length(v)) v = pad;
        }
        if (dragging_ && glm::length(dragStick_) > glm::length(v)) v = dragStick_;
        if (glm::length(v) > 1) v = glm::normalize(v);
        return v;
    }

    // A press inside a shown on-screen stick starts dragging it.
    bool grabStick(glm::vec2 at) {
        for (const StickArea& stick : controls_.controls().sticks) {
            const Object* o = shownObject(world_, stick.area);
            ScreenRect r;
            if (!o || !rectOf(world_, drawableSize(), *o, r) || !r.contains(at)) continue;
            stickCentre_ = r.center();
            stickRadius_ = std::max(1.0f, std::min(r.size().x, r.size().y) / 2);
            dragStick_ = glm::vec2(0);
            knob_ =
                stick.knob.empty() ? Ref<Object>() : Ref<Object>(shownObject(world_, stick.knob));
            return true;
        }
        return false;
    }

    void releaseStick() {
        knob_ = Ref<Object>();
        dragging_ = false;
        dragStick_ = glm::vec2(0);
    }

    void drawNotes() {
        const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration |
                                       ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
        const ImVec2 screen = ImGui::GetIO().DisplaySize;
        if (!contentError.empty()) {
            ImGui::SetNextWindowPos(ImVec2(10, screen.y - 10), ImGuiCond_Always, ImVec2(0, 1));
            ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(screen.x - 20, screen.y / 2));
            ImGui::SetNextWindowBgAlpha(0.9f);
            if (ImGui::Begin("content error", nullptr, flags)) {
                ImGui::TextColored(ImVec4(1, 0.45f, 0.4f, 1),
                                   "Content error: the last good content keeps running");
                ImGui::TextWrapped("%s", contentError.c_str());
            }
            ImGui::End();
        }
        if (!notice_.empty() && Clock::now() < noticeUntil_) {
            ImGui::SetNextWindowPos(ImVec2(screen.x - 10, 10), ImGuiCond_Always, ImVec2(1, 0));
            ImGui::SetNextWindowBgAlpha(0.8f);
            if (ImGui::Begin("notice", nullptr, flags))
                ImGui::TextColored(ImVec4(1, 0.85f, 0.4f, 1), "%s", notice_.c_str());
            ImGui::End();
        }
        if (!recordingNote.empty()) {
            ImGui::SetNextWindowPos(ImVec2(screen.x - 10, 10), ImGuiCond_Always, ImVec2(1, 0));
            ImGui::SetNextWindowBgAlpha(0.8f);
            if (ImGui::Begin("recording", nullptr, flags))
                ImGui::TextColored(ImVec4(1, 0.3f, 0.3f, 1), "%s", recordingNote.c_str());
            ImGui::End();
        }
    }

    void drawOverlay(double logicMs) {
        drawDebugOverlay(
            world_, {.logicMs = logicMs, .drawMs = drawMs_, .recording = !recordingNote.empty()},
            lastLines_);
    }

    const PlayOptions& options_;
    World& world_;
    PlayInput& input_;
    ControlState controls_;
    bool started_ = false;
    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
    SDL_GameController* controller_ = nullptr;
    std::unique_ptr<GlRenderer> renderer_;
    bool overlay_ = false;
    double drawMs_ = 0;
    int framesDrawn_ = 0;
    Ref<Object> pressedObject_;  // the button held down, shown pressed
    bool dragging_ = false;
    glm::vec2 stickCentre_{0}, dragStick_{0};
    float stickRadius_ = 1;
    Ref<Object> knob_;  // the dragged stick's knob, drawn following the drag
    int logSink_ = 0;
    LogLines lastLines_{12};
    std::string notice_;
    Clock::time_point noticeUntil_{};
};

// Watch mode: the script runs its frames; after each one this draws and
// keeps the pace of `speed` times real time.
class WatchView final : public headless::RunView {
public:
    WatchView(GameWindow& window, double speed, WorldSounds* sounds)
        : window_(window), speed_(speed), sounds_(sounds) {}
    void frameDone(World& world) override {
        ++frames_;
        if (sounds_) sounds_->frameDone(world.time().deltaTime);
        if (!window_.pumpEvents(false)) throw WindowClosed();
        const double due = frames_ * kLogicStep / speed_;
        const double now = secondsSince(start_);
        // Behind the pace: draw only as often as a display would show.
        if (now < due || now - lastDraw_ >= 1.0 / 60) {
            window_.draw(viewWorld(world, &motion_), 0);
            lastDraw_ = secondsSince(start_);
        }
        const double ahead = due - secondsSince(start_);
        if (ahead > 0) std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
    }
    void screenshot(World& world, const std::filesystem::path& file) override {
        writePng(window_.capture(viewWorld(world, &motion_)), file);
    }

private:
    MotionMemory motion_;
    GameWindow& window_;
    double speed_;
    WorldSounds* sounds_;
    int64_t frames_ = 0;
    Clock::time_point start_ = Clock::now();
    double lastDraw_ = -1;
};

// A recording's file: the one --record names, else the first free
// recording-N.script in the current folder.
std::filesystem::path recordingFile(const PlayOptions& options) {
    if (options.record) return *options.record;
    for (int n = 1;; ++n) {
        std::filesystem::path p = fmt::format("recording-{}.script", n);
        std::error_code ec;
        if (!std::filesystem::exists(p, ec)) return p;
    }
}

// Whole or not at all, as pictures are: a write that fails (a full disk)
// leaves what stood there, never a cut script.
bool writeRecording(const std::filesystem::path& file, const std::string& text, std::string& why) {
    std::optional<std::string> failed = headless::writeWholeFile(file, text);
    if (!failed) return true;
    why = fmt::format("cannot write the recording '{}': {}", file.string(), *failed);
    return false;
}

// The player drives the game: logic in fixed frames through the same run
// context a script runs in, drawing as often as the display shows.
int playInteractive(const PlayOptions& options, std::ostream& out, std::ostream& err, World& world,
                    GameWindow& window, PlayInput& input, const std::shared_ptr<Build>& build,
                    headless::Session& session, Clock::time_point launched,
                    std::optional<WorldSounds>& sounds, const std::function<void()>& shown,
                    const std::vector<FedEvent>& fed) {
    std::unique_ptr<headless::Recording> recording;
    headless::TraceFileSink* traceFile = session.traceFile();
    const auto toFile = [traceFile](const TraceEvent& e) {
        if (traceFile) traceFile->write(e);
    };
    world.trace().addSink([&recording, toFile](const TraceEvent& e) {
        if (recording && !recording->finished())
            recording->trace(e);
        else
            toFile(e);
    });
    headless::ScriptRunner runner(world, 60);
    headless::RunContext& ctx = runner.context();
    // The trace's lines go to the recording while one is made, so the
    // session leaves the sinks to this loop.
    session.attach(world, &runner, options.seed, headless::Session::TraceSinks::None);
    const headless::ScriptVocabulary vocabulary = headless::vocabularyOf(*build);
    std::filesystem::path recordedTo;
    const auto startRecording = [&](const std::string& scene) {
        recordedTo = recordingFile(options);
        recording = std::make_unique<headless::Recording>(runner, recordedTo.string(),
                                                          vocabulary.saveKeys, vocabulary);
        recording->setTraceOut(toFile);
        input.recording = recording.get();
        window.recordingNote = fmt::format("recording to {} (F9 stops)", recordedTo.string());
        return recording->start(scene);
    };
    // A recording that could not be written ends the session with status 2.
    bool recordingLost = false;
    const auto stopRecording = [&] {
        if (!recording || recording->finished()) return;
        recording->finish();
        window.recordingNote.clear();
        std::string why;
        // Said outside the world: the game's log is traced, and a replay has no such line.
        if (auto refused = session.outputs().claim("--record", recordedTo)) {
            err << "error: " << *refused << '\n';
            recordingLost = true;
        } else if (!writeRecording(recordedTo, recording->text(), why)) {
            err << "error: " << why << '\n';
            recordingLost = true;
        } else if (!options.quiet)
            out << "recording written to " << recordedTo.string() << '\n';
    };
    const std::string& first = build->scenes.front().name;
    headless::RunResult started;
    if (options.record) {
        started = startRecording(first);
    } else {
        headless::Script none;
        none.file = "play";
        std::size_t next = 0;
        started = runner.runSetup(none, next);
    }
    if (started.status != headless::RunStatus::Passed) {
        err << "error: " << started.message << '\n';
        err << "error: the first scene \"" << first << "\" could not be loaded\n";
        return 2;
    }
    window.onRecordKey = [&] {
        if (recording && !recording->finished()) return stopRecording();
        const Scene* scene = world.activeScene();
        const headless::RunResult r = startRecording(scene ? scene->name : first);
        if (r.status != headless::RunStatus::Passed) world.log().error(r.message);
    };

    // A content file saved while the game shows is picked up between frames.
    headless::ContentReload reload(world, options.contentDir, options.build);
    if (!reload.watching() && !options.quiet)
        err << "note: content changes are not picked up while playing: " << reload.whyNotWatching()
            << '\n';
    // A recording replays against the content it was made with: a reload
    // ends it first, while that content still runs, and says so.
    reload.setBeforeReload([&](const std::vector<std::filesystem::path>& files) {
        if (!recording || recording->finished()) return;
        const std::string changed =
            files.empty() ? std::string("content") : files.front().filename().string();
        err << fmt::format(
            "note: recording stopped: {} changed, and a replay runs the content "
            "it was made with\n",
            changed);
        stopRecording();
        window.notice("recording stopped: " + changed + " changed");
    });

    int status = 0;
    FrameStepper stepper(world);
    auto last = Clock::now();
    const double speed = options.speed;
    std::size_t nextFed = 0;
    bool open = true;
    while (open) {
        open = window.feed(fed, nextFed, world.time().frameCount) && window.pumpEvents(true);
        if (!open) break;
        if (const auto reloaded = reload.poll()) {
            // The scene's own errors were said with the reload's.
            try {
                ctx.checkContent();
            } catch (const headless::ContentFailure&) {
            }
            window.contentError = reloaded->error;
            if (!options.quiet) out << headless::reloadNote(*reloaded) << '\n';
            if (!reloaded->error.empty()) err << "error: " << reloaded->error << '\n';
            stepper.restart();
        }
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - last).count() * speed;
        last = now;
        if (headless::StopSignals::received()) break;
        stepper.advance(elapsed, [&](int i) {
            // What happened since the last frame goes in before the next one.
            if (i > 0 &&
                (!window.feed(fed, nextFed, world.time().frameCount) || !window.pumpEvents(true))) {
                open = false;
                return false;
            }
            try {
                if (recording && !recording->finished())
                    recording->frame();
                else
                    ctx.frame();
            } catch (const headless::Interrupted&) {
                open = false;
                return false;
            } catch (const headless::ContentFailure& e) {
                window.contentError = e.what();
            } catch (const std::exception& e) {
                err << "error: " << e.what() << '\n';
                status = 2;
                open = false;
                return false;
            }
            if (sounds) sounds->frameDone(world.time().deltaTime);
            return true;
        });
        if (!open) break;
        window.draw(stepper.view(), stepper.logicMs());
        if (window.framesDrawn() == 1 && options.quitAfterFirstFrame) {
            if (!options.quiet)
                out << fmt::format("first frame after {:.3f} s\n", secondsSince(launched));
            break;
        }
        if (window.framesDrawn() == 1) shown();
    }
    stopRecording();
    input.recording = nullptr;
    runner.traceEnd({});
    return recordingLost && status == 0 ? 2 : status;
}

}  // namespace

std::filesystem::path defaultSavePath(const std::string& build) {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "familyday" / build / "prefs.sqlite";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "familyday" / build /
               "prefs.sqlite";
    return {};
}

int runPlay(const PlayOptions& options, std::ostream& out, std::ostream& err) {
    const auto launched = Clock::now();
    if (options.verbose) {
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::absolute(options.contentDir, ec);
        out << "content: " << (ec ? options.contentDir : folder).string() << '\n';
    }
    if (!std::isfinite(options.speed) || options.speed < 0.05 || options.speed > 100) {
        err << fmt::format("error: --speed must be a number from 0.05 to 100, found {}\n",
                           options.speed);
        return 2;
    }
    // Read before anything is opened: a feed that cannot be read leaves the save untouched.
    std::vector<FedEvent> fed;
    if (options.feed) {
        try {
            fed = readFeed(*options.feed);
        } catch (const std::exception& e) {
            err << "error: " << e.what() << '\n';
            return 2;
        }
    }
    if (options.record) {
        // Said before the game starts, not after a whole session's play.
        const std::filesystem::path folder =
            options.record->parent_path().empty() ? "." : options.record->parent_path();
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) {
            err << fmt::format(
                "error: --record '{}': the folder '{}' is not there; make it first\n",
                options.record->string(), folder.string());
            return 2;
        }
    }
    std::string prefsPath = options.prefsPath;
    if (prefsPath.empty()) {
        const std::filesystem::path p = defaultSavePath(options.build);
        if (p.empty()) {
            err << "error: neither XDG_DATA_HOME nor HOME is set; give the save file with "
                   "--prefs\n";
            return 2;
        }
        prefsPath = p.string();
    }
    // The same session as every other command: the build, the script read
    // against its vocabulary, the save, analytics.jsonl, the trace and the
    // recording guarded, the save locked, stop signals ending the game at a
    // frame's end.
    headless::SessionOptions so;
    so.contentDir = options.contentDir;
    so.build = options.build;
    if (options.script) so.scripts = {*options.script};
    so.prefsPath = prefsPath;
    so.traceFile = options.traceFile;
    so.analytics = !options.noAnalytics;
    if (options.record) so.outputs.emplace_back("--record", *options.record);
    std::unique_ptr<headless::Session> session = headless::Session::open(so, out, err);
    if (!session) return 2;
    const std::shared_ptr<Build>& build = session->build();
    const headless::Script* script = options.script ? &session->scripts().front() : nullptr;

    World world;
    PlayInput input(world);
    GameWindow window(options, world, build->controls, input);
    std::string whyNot;
    if (!window.open(whyNot)) {
        err << "error: cannot open a window: " << whyNot << '\n';
        return 2;
    }
    // Sound: made by the program, heard through the world's master volume.
    // A player's game makes its sounds and opens its device once the first
    // frame shows: the making takes a few tens of milliseconds and SDL waits
    // a tenth of a second for ALSA's first device scan, which would hold the
    // window back.
    std::optional<Mixer> mixer;
    std::unique_ptr<SoundDevice> speaker;
    std::optional<WorldSounds> sounds;
    const auto openSound = [&] {
        if (options.mute || mixer) return;
        mixer.emplace();
        std::string noSound;
        speaker = SoundDevice::open(*mixer, noSound);
        if (speaker)
            sounds.emplace(world, build->sounds, *mixer);
        else if (!options.quiet)
            err << "note: playing without sound: " << noSound << '\n';
    };
    if (script) openSound();
    headless::RunResult ended;
    if (script) {
        WatchView view(window, options.speed, sounds ? &*sounds : nullptr);
        headless::RunResult result;
        {
            headless::ScriptRunner runner(world, 60);
            runner.context().setView(&view);
            runner.context().setNoteListener(
                [&err](const std::string& text) { err << text << '\n'; });
            session->attach(world, &runner, options.seed);
            // Watch mode too picks up content saved while the script plays.
            headless::ContentReload reload(world, options.contentDir, options.build);
            headless::reloadBetweenFrames(runner.context(), reload,
                                          [&](const headless::ContentReload::Outcome& outcome) {
                                              window.contentError = outcome.error;
                                              if (!options.quiet)
                                                  out << headless::reloadNote(outcome) << '\n';
                                              if (!outcome.error.empty())
                                                  err << "error: " << outcome.error << '\n';
                                          });
            result = runner.run(*script);
        }
        if (result.status != headless::RunStatus::Passed)
            err << result.message << '\n';
        else if (result.signal)
            // Too late to stop a command, not to say how the run ended.
            err << script->file << ": " << headless::Interrupted(result.signal).what() << '\n';
        else if (!options.quiet)
            out << script->file << ": passed\n";
        ended = result;
    } else {
        const int status = playInteractive(options, out, err, world, window, input, build, *session,
                                           launched, sounds, openSound, fed);
        ended.status = static_cast<headless::RunStatus>(status);
        ended.signal = headless::StopSignals::received();
        if (ended.signal) err << headless::Interrupted(ended.signal).what() << '\n';
    }
    window.closeLog();
    return session->finish(ended, err);
}

}  // namespace engine::window
