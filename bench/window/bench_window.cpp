// Frames per second as a player with two cores meets them: the heaviest
// level of each flow drawn into an X window (a virtual one, Xvfb, started
// here when there is no display) through Mesa's software renderer, with the
// picture handed to the X server every frame as a real window does. Each
// benchmark runs on two CPUs of the machine and tells llvmpipe to use two
// threads, whatever the machine has; `taskset -c 0,1` around the whole run
// gives the same.
//
// The heaviest level is found, not named: every level of the flow is drawn
// for a few frames (each median is reported, level_NN_ms) and the one with
// the slowest median frame is measured.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/smoke.h"
#include "engine/content/build.h"
#include "engine/content/content_library.h"
#include "engine/core/prefs.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/headless/autoplay.h"
#include "engine/headless/runner.h"
#include "engine/headless/script.h"
#include "engine/render/render.h"
#include "engine/save/pref_store.h"
#include "engine/window/gl.h"
#include "engine/window/gl_renderer.h"
#include "engine/window/screen_layout.h"
#include "engine/window/world_view.h"
#include "game/game.h"

namespace {

using Clock = std::chrono::steady_clock;

// How each flow starts a level from its save, as its level selection does.
struct Flow {
    const char* build;
    const char* start;  // {} is the level's index
    int levels;
};
constexpr Flow kFlows[] = {
    {"classic", "set-pref CurentLevel {}\ndefault-pref UnlockedLevel {}\n", 15},
    {"story", "set-pref LevelSelected {}\ndefault-pref Level {}\n", 15},
};

std::string replaceAll(std::string s, const std::string& what, const std::string& with) {
    for (std::size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += with.size())
        s.replace(at, what.size(), with);
    return s;
}

// Whether the view is the gameplay camera's (the one tagged as main) and
// not a cutscene's.
bool playing(engine::World& world) {
    const engine::Camera* current = engine::Camera::current(world);
    return current && current == engine::Camera::main(world);
}

// A level as the player meets it once the controls are theirs.
struct Level {
    std::unique_ptr<engine::World> world;
    std::unique_ptr<engine::headless::ScriptRunner> runner;
};
Level loadLevel(const Flow& flow, int index) {
    static bool registered = false;
    if (!registered) {
        engine::registerEngineTypes();
        game::registerGameTypes();
        registered = true;
    }
    Level l;
    l.world = std::make_unique<engine::World>();
    l.runner = std::make_unique<engine::headless::ScriptRunner>(*l.world, 60);
    l.world->setPrefs(engine::PrefStore::open(":memory:"));
    l.world->setBuild(
        std::make_shared<engine::Build>(engine::loadBuild(FAMILYDAY_CONTENT_DIR, flow.build)));
    const std::string script =
        replaceAll(flow.start, "{}", std::to_string(index)) + "load \"GamePlay\"\nframes 60\n";
    l.runner->run(engine::headless::parseScript(script, "bench"));
    // Then on until the player has the controls: an opening cutscene is a
    // few seconds of a level, the play behind the gameplay camera the rest.
    for (int f = 0; f < 60 * 40 && !playing(*l.world); ++f) l.world->step(1.0f / 60);
    return l;
}

// Two CPUs of those this process may use, for as long as it lives; llvmpipe
// reads its thread count when a context is made.
class TwoCores {
public:
    TwoCores() {
        sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu)
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &two);
                ++n;
            }
        sched_setaffinity(0, sizeof two, &two);
        const char* threads = std::getenv("LP_NUM_THREADS");
        hadThreads_ = threads != nullptr;
        if (threads) oldThreads_ = threads;
        setenv("LP_NUM_THREADS", "2", 1);
    }
    ~TwoCores() {
        sched_setaffinity(0, sizeof before_, &before_);
        if (hadThreads_)
            setenv("LP_NUM_THREADS", oldThreads_.c_str(), 1);
        else
            unsetenv("LP_NUM_THREADS");
    }
    static int cpus() {
        cpu_set_t now;
        sched_getaffinity(0, sizeof now, &now);
        return CPU_COUNT(&now);
    }

private:
    cpu_set_t before_;
    bool hadThreads_ = false;
    std::string oldThreads_;
};

// The X display to draw on: the one DISPLAY names, else a virtual one
// started here (on the cores of whoever starts it) and stopped at exit.
class XDisplay {
public:
    static XDisplay& get() {
        static XDisplay d;
        return d;
    }
    bool ready() const { return videoUp_; }
    const std::string& whyNot() const { return whyNot_; }
    ~XDisplay() {
        if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }

private:
    // SDL's video (and with it the X connection) is started once for the
    // whole run and kept up while the windows come and go. An X server
    // started without -noreset resets when its last client leaves, and a
    // window opened during the reset found no server ("x11 not available").
    XDisplay() {
        if (!findServer()) return;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        videoUp_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!videoUp_) whyNot_ = std::string("SDL could not start: ") + SDL_GetError();
    }
    bool findServer() {
        if (const char* d = std::getenv("DISPLAY"); d && *d) {
            name_ = d;
            return true;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            whyNot_ = "no pipe for Xvfb";
            return false;
        }
        server_ = fork();
        if (server_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (server_ < 0 || number.empty()) {
            whyNot_ =
                "no X display: DISPLAY is not set and Xvfb could not start (scripts/setup "
                "installs it)";
            return false;
        }
        name_ = ":" + number;
        setenv("DISPLAY", name_.c_str(), 1);
        return true;
    }
    std::string name_, whyNot_;
    pid_t server_ = -1;
    bool videoUp_ = false;
};

// An SDL window with an OpenGL 3.3 context on the X display (whose SDL
// video is up, see XDisplay), not waiting for a refresh between frames.
class Window {
public:
    Window(glm::ivec2 size, std::string& whyNot) : size_(size) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);  // shadows keep their shade there while drawing
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = SDL_CreateWindow("familyday bench", 0, 0, size.x, size.y, SDL_WINDOW_OPENGL);
        if (window_) gl_ = SDL_GL_CreateContext(window_);
        if (!gl_) {
            whyNot = std::string("no OpenGL window: ") + SDL_GetError();
            return;
        }
        SDL_GL_MakeCurrent(window_, gl_);
        SDL_GL_SetSwapInterval(0);
        renderer_ = std::make_unique<engine::window::GlRenderer>();
    }
    ~Window() {
        renderer_.reset();
        if (gl_) SDL_GL_DeleteContext(gl_);
        if (window_) SDL_DestroyWindow(window_);
    }
    bool ok() const { return renderer_ != nullptr; }
    const engine::window::WorldRenderer::Stats& stats() const { return renderer_->world().stats(); }

    // One frame as `play` runs it while the player walks: a logic step with
    // the stick pushed forward, then read the world, lay out its screens,
    // draw, hand the picture to the X server.
    void frame(engine::World& world) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        world.input().setStick({0, 1});
        world.step(1.0f / 60);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // With the build's controls, as play lays out: every button's key tag.
        const engine::Controls* controls = world.build() ? &world.build()->controls : nullptr;
        renderer_->draw(engine::window::viewWorld(world, &motion_),
                        engine::window::layoutScreens(world, size_, nullptr, controls), size_);
        SDL_GL_SwapWindow(window_);
    }

private:
    glm::ivec2 size_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
    std::unique_ptr<engine::window::GlRenderer> renderer_;
    engine::window::MotionMemory motion_;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each level's median frame at 1280x720, once the player has the controls,
// and the level whose median is the slowest, found once per run. The first
// frames are left out (they compile shaders and build the shadows) and
// enough are counted that a busy machine does not pick a light level.
struct Heaviest {
    int level = 0;
    std::vector<double> medianMs;
};
const Heaviest& heaviestLevel(const Flow& flow, Window& window) {
    static std::map<std::string, Heaviest> found;
    if (auto it = found.find(flow.build); it != found.end()) return it->second;
    Heaviest h;
    for (int i = 0; i < flow.levels; ++i) {
        Level l = loadLevel(flow, i);
        for (int f = 0; f < 4; ++f) window.frame(*l.world);
        glFinish();
        std::vector<double> ms;
        for (int f = 0; f < 24; ++f) {
            const auto start = Clock::now();
            window.frame(*l.world);
            glFinish();
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        h.medianMs.push_back(median(ms));
        if (h.medianMs.back() > h.medianMs[static_cast<std::size_t>(h.level)]) h.level = i;
    }
    return found[flow.build] = h;
}

void BM_WindowHeaviestLevel(benchmark::State& state, const Flow& flow, glm::ivec2 size) {
    XDisplay& display = XDisplay::get();
    if (!display.ready()) {
        state.SkipWithError(display.whyNot().c_str());
        return;
    }
    TwoCores cores;
    std::string whyNot;
    int level = 0;
    {
        Window probe({1280, 720}, whyNot);
        if (!probe.ok()) {
            state.SkipWithError(whyNot.c_str());
            return;
        }
        const Heaviest& h = heaviestLevel(flow, probe);
        level = h.level;
        for (std::size_t i = 0; i < h.medianMs.size(); ++i) {
            char name[40];
            std::snprintf(name, sizeof name, "level_%02zu_ms", i + 1);
            state.counters[name] = h.medianMs[i];
        }
    }
    Window window(size, whyNot);
    if (!window.ok()) {
        state.SkipWithError(whyNot.c_str());
        return;
    }
    Level l = loadLevel(flow, level);
    window.frame(*l.world);  // the first frame makes what later frames reuse
    for (auto _ : state) window.frame(*l.world);
    glFinish();
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["level"] = level + 1;  // as numbered on screen
    state.counters["drawn"] = window.stats().drawn;
    state.counters["culled"] = window.stats().culled;
    state.counters["draws"] = window.stats().draws;
    state.counters["cpus"] = TwoCores::cpus();
}
BENCHMARK_CAPTURE(BM_WindowHeaviestLevel, classic_1280x720, kFlows[0], glm::ivec2(1280, 720))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WindowHeaviestLevel, classic_1920x1080, kFlows[0], glm::ivec2(1920, 1080))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WindowHeaviestLevel, story_1280x720, kFlows[1], glm::ivec2(1280, 720))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WindowHeaviestLevel, story_1920x1080, kFlows[1], glm::ivec2(1920, 1080))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// `familyday play` started as a player starts it on two cores, in a window
// on the X display, closed after its first frame.
void BM_WindowPlayToFirstFrame(benchmark::State& state, const char* build) {
    XDisplay& display = XDisplay::get();
    if (!display.ready()) {
        state.SkipWithError(display.whyNot().c_str());
        return;
    }
    TwoCores cores;
    const std::string cmd = std::string("SDL_VIDEODRIVER=x11 '") + FAMILYDAY_APP_PATH +
                            "' play --build " + build +
                            " --prefs :memory: --first-frame -q >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("familyday play failed");
            return;
        }
    state.counters["cpus"] = TwoCores::cpus();
}
BENCHMARK_CAPTURE(BM_WindowPlayToFirstFrame, classic, "classic")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(bench::iterations(5));
BENCHMARK_CAPTURE(BM_WindowPlayToFirstFrame, story, "story")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(bench::iterations(5));

// ---- the same game in the browser ---------------------------------------------------
//
// The web build (scripts/web --no-serve puts it in build/web/site, or
// FAMILYDAY_WEB_SITE names it) in Debian's headless Chromium with
// SwiftShader, driven by tests/web/bench_page.js on the two CPUs of this
// process, beside the same work done natively in the same run. Skipped,
// saying why, where Chromium cannot start.

std::filesystem::path webSite() {
    if (const char* s = std::getenv("FAMILYDAY_WEB_SITE"); s && *s) return s;
    return std::filesystem::path(FAMILYDAY_SOURCE_DIR) / "build/web/site";
}

// One run of the page driver; null after SkipWithError.
std::optional<nlohmann::json> pageFigures(benchmark::State& state, const std::string& mode,
                                          const std::string& build, int count) {
    const std::filesystem::path site = webSite();
    if (!std::filesystem::exists(site / "familyday.wasm")) {
        state.SkipWithError(
            ("no web build in " + site.string() + " (scripts/web --no-serve)").c_str());
        return std::nullopt;
    }
    const std::string cmd = "node '" FAMILYDAY_SOURCE_DIR "/tests/web/bench_page.js' '" +
                            site.string() + "' " + mode + " " + build + " " +
                            std::to_string(count) + " 2>/dev/null";
    std::string text;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (std::size_t got; (got = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, got);
        pclose(p);
    }
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        state.SkipWithError(("the page driver printed no figures: " + text).c_str());
        return std::nullopt;
    }
    if (j.contains("error")) {
        state.SkipWithError(("the page: " + j["error"].get<std::string>()).c_str());
        return std::nullopt;
    }
    return j;
}

// The heaviest level of a flow at 1280x720 as the page plays it, frames
// not held to the display's rate: every level a second from its
// playthrough's set-up (each one's median frame is reported, level_NN_ms),
// the one with the slowest median frame (as BM_WindowHeaviestLevel picks)
// then for five seconds. The iteration time is the page's frame; "cpu_ms"
// is CPU time of every Chromium process per frame (the page, the GPU
// process's SwiftShader), "logic_ms" and "draw_ms" the game's logic frame
// and drawing as the page times them, "median_ms" the median frame. Goal:
// at least 60 fps on two cores. BM_WindowHeaviestLevel is the desktop
// window's figure.
void BM_PageHeaviestLevel(benchmark::State& state, const char* build) {
    TwoCores cores;
    for (auto _ : state) {
        std::optional<nlohmann::json> j = pageFigures(state, "play", build, 5);
        if (!j) return;
        const double fps = (*j)["fps"].get<double>();
        state.SetIterationTime(fps > 0 ? 1 / fps : 0);
        state.counters["fps"] = fps;
        state.counters["cpu_ms"] = (*j)["cpuMs"].get<double>();
        state.counters["logic_ms"] = (*j)["logicMs"].get<double>();
        state.counters["draw_ms"] = (*j)["drawMs"].get<double>();
        state.counters["level"] = (*j)["level"].get<double>();
        state.counters["median_ms"] = (*j)["medianMs"].get<double>();
        state.counters["draws"] = (*j)["draws"].get<double>();
        const nlohmann::json& levels = (*j)["levelMs"];
        for (std::size_t i = 0; i < levels.size(); ++i) {
            char name[40];
            std::snprintf(name, sizeof name, "level_%02zu_ms", i + 1);
            state.counters[name] = levels[i].is_number() ? levels[i].get<double>() : 0.0;
        }
    }
    state.counters["cpus"] = TwoCores::cpus();
}

// The page driver in "days" mode, spoken to a line at a time: a line "day"
// on its stdin plays one day in the page, and it answers with that day's
// time as a line of JSON.
class PageDays {
public:
    explicit PageDays(const std::string& command) {
        // A driver that stopped must read as an error, not end the run.
        oldPipe_ = signal(SIGPIPE, SIG_IGN);
        int in[2], out[2];
        if (pipe(in) != 0) return;
        if (pipe(out) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = fdopen(in[1], "w");
        from_ = fdopen(out[0], "r");
    }
    ~PageDays() {
        if (to_) fclose(to_);  // end of input: the driver closes the browser
        if (from_) fclose(from_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        signal(SIGPIPE, oldPipe_);
    }
    // The driver's next line as JSON (null after its end or garbage; `text`
    // keeps what was read, for the error).
    nlohmann::json next(std::string& text) {
        text.clear();
        if (!from_) return nullptr;
        for (int c; (c = fgetc(from_)) != EOF && c != '\n';) text += static_cast<char>(c);
        nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
        return j.is_object() ? j : nullptr;
    }
    // One day in the page, in milliseconds; negative after an error (`why`).
    double day(std::string& why) {
        if (!to_ || fputs("day\n", to_) < 0 || fflush(to_) != 0) {
            why = "the page driver stopped";
            return -1;
        }
        const nlohmann::json j = next(why);
        if (j.is_object() && j.contains("dayMs") && j["dayMs"].is_number())
            return j["dayMs"].get<double>();
        if (j.is_object() && j.contains("error")) why = j["error"].get<std::string>();
        return -1;
    }

private:
    void (*oldPipe_)(int) = SIG_DFL;
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
};

// The game's logic in WebAssembly against the same logic native: the whole
// day as `familyday autoplay` plays it (every playthrough on a fresh save in
// memory), in the page and here, on the same two CPUs, one day each in
// turn: this machine's speed drifts by half over minutes, and days taken
// far apart would measure the drift. The first page days are left out (the
// browser compiles the program's hot code again, optimised, as it runs), as
// is the first native one (it fills the parsed-content cache, as the page's
// first day does). The iteration time is the page's day (median of eleven);
// "native_ms" the native day's median, "wasm/native" the median of the
// eleven pairs' ratios, "first_page_day_ms" the page's first day, most of
// it in the browser's quick first compile. Goal: at most 1.5.
void BM_PageDayAgainstNative(benchmark::State& state, const char* build) {
    TwoCores cores;
    engine::registerEngineTypes();
    game::registerGameTypes();
    engine::headless::AutoplayOptions options;
    options.contentDir = FAMILYDAY_CONTENT_DIR;
    options.build = build;
    const std::filesystem::path site = webSite();
    if (!std::filesystem::exists(site / "familyday.wasm")) {
        state.SkipWithError(
            ("no web build in " + site.string() + " (scripts/web --no-serve)").c_str());
        return;
    }
    // The same work as the page's day: its save in memory (not SQLite's
    // in-memory database, the command line's), its report kept as text, and
    // content files parsed once not looked at again (the page's are packed
    // into it; the desktop game checks for a designer's edits).
    engine::setContentUnchanging(true);
    struct Lift {
        ~Lift() { engine::setContentUnchanging(false); }
    } lift;
    std::ostream null(nullptr);
    auto nativeDay = [&]() -> double {
        const auto start = Clock::now();
        std::ostringstream report;
        const int status = engine::headless::runAutoplay(
            options,
            [](const engine::headless::SessionOptions&,
               std::ostream&) -> std::shared_ptr<engine::Prefs> {
                return std::make_shared<engine::MemoryPrefs>();
            },
            report, null);
        if (status != 0) return -1;
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    constexpr int kWarmUp = 3, kPairs = 11;
    for (auto _ : state) {
        PageDays page("node '" FAMILYDAY_SOURCE_DIR "/tests/web/bench_page.js' '" + site.string() +
                      "' days " + build + " 0 2>/dev/null");
        std::string why;
        const nlohmann::json ready = page.next(why);
        if (!ready.is_object() || !ready.contains("ready")) {
            state.SkipWithError(("the page: " + (ready.is_object() && ready.contains("error")
                                                     ? ready["error"].get<std::string>()
                                                     : "the driver printed " + why))
                                    .c_str());
            return;
        }
        std::vector<double> pageMs, nativeMs, ratios;
        if (nativeDay() < 0) {
            state.SkipWithError("the day does not play through natively");
            return;
        }
        for (int i = 0; i < kWarmUp + kPairs; ++i) {
            // Each goes first in turn, so neither always meets the machine
            // as the other left it.
            double p = -1, n = -1;
            if (i % 2 == 0) {
                p = page.day(why);
                n = p < 0 ? 0 : nativeDay();
            } else {
                n = nativeDay();
                p = n < 0 ? 0 : page.day(why);
            }
            if (p < 0) {
                state.SkipWithError(("the page: " + why).c_str());
                return;
            }
            if (n < 0) {
                state.SkipWithError("the day does not play through natively");
                return;
            }
            if (i == 0) state.counters["first_page_day_ms"] = p;
            if (i < kWarmUp) continue;
            pageMs.push_back(p);
            nativeMs.push_back(n);
            ratios.push_back(p / n);
        }
        state.SetIterationTime(median(pageMs) / 1000);
        state.counters["native_ms"] = median(nativeMs);
        state.counters["wasm/native"] = median(ratios);
    }
    state.counters["cpus"] = TwoCores::cpus();
}

// From the page's loading on 127.0.0.1 (no cache) to its first drawn frame,
// median of five; "gzip_mb" is what the page downloads, gzip-compressed
// (the page, its script, the program, the content). Goals: 2 s, 6 MB.
// BM_WindowPlayToFirstFrame is the desktop window's figure.
void BM_PageToFirstFrame(benchmark::State& state, const char* build) {
    TwoCores cores;
    for (auto _ : state) {
        std::optional<nlohmann::json> j = pageFigures(state, "first", build, 5);
        if (!j) return;
        state.SetIterationTime((*j)["firstFrameMs"].get<double>() / 1000);
        state.counters["gzip_mb"] = (*j)["gzipBytes"].get<double>() / 1e6;
        state.counters["mb"] = (*j)["bytes"].get<double>() / 1e6;
    }
    state.counters["cpus"] = TwoCores::cpus();
}

// Registered only where the web build is there: the page is built after the
// native benchmarks' first run (scripts/test), and a benchmark that could
// only skip would read as a failure.
[[maybe_unused]] const bool kPageBenchmarks = [] {
    if (!std::filesystem::exists(webSite() / "familyday.wasm")) return false;
    for (const char* build : {"classic", "story"}) {
        benchmark::RegisterBenchmark(
            (std::string("BM_PageHeaviestLevel/") + build + "_1280x720").c_str(),
            BM_PageHeaviestLevel, build)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark((std::string("BM_PageDayAgainstNative/") + build).c_str(),
                                     BM_PageDayAgainstNative, build)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    }
    benchmark::RegisterBenchmark("BM_PageToFirstFrame/classic", BM_PageToFirstFrame, "classic")
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    return true;
}();

}  // namespace
