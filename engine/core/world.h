#pragma once
// The world: every object of the loaded scenes, the clock, the frame loop and
// the services components reach through world(). One frame is a flat list of
// phases (see step()); docs/architecture.md describes each.
#include <any>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/routine_runner.h"
#include "engine/core/scheduler.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"

namespace engine {

class Prefs;
struct Build;
class ContentLibrary;
class ContentServices;

struct Scene {
    std::string name;
    std::string file;
    std::vector<Object*> roots;
    bool keepAlive = false;  // the scene of objects that survive scene loads
    bool live = false;       // false while its content is still being built
};

// An asynchronous scene load: progress runs from 0 to 0.9 while loading and
// becomes 1 with done once the new scene has replaced the old one.
struct AsyncLoad {
    std::string scene;
    float progress = 0;
    bool done = false;
    bool failed = false;
    double startedAt = 0;  // real time
};

// How a level ended, as the game reports it the moment it shows it: the
// level's index, won or not, and why (the game's own word: "time-out",
// "water", "finale"). Autoplay, the pictures of the day and the trace read
// these instead of looking for the game's panels.
struct LevelOutcome {
    int level = 0;
    bool won = false;
    std::string why;
    bool operator==(const LevelOutcome&) const = default;
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- the frame -------------------------------------------------------
    // Advances one frame of `realDelta` seconds (headless: 1 / fps).
    void step(float realDelta);
    const Time& time() const { return time_; }
    float timeScale() const { return time_.timeScale; }
    void setTimeScale(float scale);
    void setFixedStepCap(int steps) { time_.maxFixedStepsPerFrame = steps; }
    // Physics runs inside each fixed step, after the components' fixedUpdate.
    void setPhysicsStep(std::function<void(float)> fn) { physicsStep_ = std::move(fn); }
    // Engine players that are not components (tweens) run after routines.
    void addFrameSystem(std::function<void()> fn) { frameSystems_.push_back(std::move(fn)); }

    // ---- objects ---------------------------------------------------------
    // Created in the active scene (or under parent), active at once.
    Object* createObject(std::string name, Object* parent = nullptr);
    // Handles read as none at once; hooks run and memory goes at frame end.
    void destroy(Object* object);
    void destroy(Component* component);
    // Moves a root object (and its children) to the scene that survives loads.
    void keepAlive(Object* object);

    // First by name: active in the hierarchy first, else inactive; scenes in order.
    Object* findObject(std::string_view name) const;
    Object* findWithTag(std::string_view tag) const;  // active only
    // "/Root/Child/#2": from a scene root; "#N" is child N.
    Object* findPath(std::string_view path) const;
    template <class T>
    T* findObjectOfType(bool includeInactive = false) const {
        T* found = nullptr;
        visit([&](Object& o) {
            if (!includeInactive && !o.activeInHierarchy()) return true;
            found = o.getComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        visit([&](Object& o) {
            if (includeInactive || o.activeInHierarchy())
                for (T* t : o.getComponents<T>()) out.push_back(t);
            return true;
        });
        return out;
    }
    // First live component of exactly that registered type, scenes in order.
    Component* findFirstOfType(const TypeInfo& type) const;
    // Depth-first over every object of the loaded scenes; stop by returning false.
    void visit(const std::function<bool(Object&)>& fn) const;

    // ---- scenes ----------------------------------------------------------
    void setBuild(std::shared_ptr<const Build> build);
    const Build* build() const { return build_.get(); }
    ContentLibrary& content();
    const std::vector<std::unique_ptr<Scene>>& scenes() const { return scenes_; }
    Scene* activeScene() const;
    // Replaces the loaded scenes at the end of this frame; the caller's
    // remaining steps still run. Unknown names are logged and change nothing.
    bool loadScene(std::string_view name);
    std::shared_ptr<AsyncLoad> loadSceneAsync(std::string_view name);
    // Replaces the loaded scenes now (start-up and tests). False on errors.
    bool loadSceneNow(std::string_view name);
    // Builds a scene from a content file now, replacing the loaded scenes.
    bool loadSceneFile(const std::filesystem::path& file, std::string name);
    void setAsyncLoadSeconds(double s) { asyncLoadSeconds_ = s; }
    // Errors of content loaded while running; the headless runner fails on them.
    const std::vector<std::string>& contentErrors() const { return contentErrors_; }

    // ---- level outcomes --------------------------------------------------
    // Records and traces ("outcome") how a level ended. Each outcome counts
    // once: the same one reported again (a second win call) is ignored.
    void reportOutcome(LevelOutcome outcome);
    // Every outcome reported in this world, in order.
    const std::vector<LevelOutcome>& outcomes() const { return outcomes_; }

    // ---- calls by name ---------------------------------------------------
    // Runs a registered operation; a missing reference inside stops only this
    // call and is logged. `via` names the caller kind for the trace.
    bool callOperation(Component& c, const OpInfo& op, const Value& arg, std::string_view via);

    // ---- services --------------------------------------------------------
    Log& log() { return log_; }
    Trace& trace() { return trace_; }
    Scheduler& scheduler() { return scheduler_; }
    RoutineRunner& routines() { return routines_; }
    Input& input() { return input_; }
    Platform& platform() { return platform_; }
    // The save store; a store in memory until one is set.
    Prefs& prefs();
    // Shared: a sequence of runs (autoplay) plays one save across worlds.
    void setPrefs(std::shared_ptr<Prefs> store);
    float masterVolume() const { return masterVolume_; }
    void setMasterVolume(float v);
    // Records the address and traces it; nothing is run.
    void openUrl(const std::string& url);

    // Per-world engine services made on first use (render settings, tweens,
    // physics...). S is constructed as S(World&) when it has such a
    // constructor, else S().
    template <class S>
    S& service() {
        auto it = services_.find(typeid(S));
        if (it == services_.end()) {
            std::shared_ptr<S> made;
            if constexpr (std::is_constructible_v<S, World&>)
                made = std::make_shared<S>(*this);
            else
                made = std::make_shared<S>();
            it = services_.emplace(typeid(S), std::shared_ptr<void>(made)).first;
            serviceOrder_.push_back(it->second);
        }
        return *static_cast<S*>(it->second.get());
    }
    // The service when something already made it, else null (nothing is made).
    template <class S>
    S* findService() const {
        auto it = services_.find(typeid(S));
        return it == services_.end() ? nullptr : static_cast<S*>(it->second.get());
    }
    // The run's random numbers: seeded once so that runs repeat exactly.
    std::mt19937_64& random() { return random_; }
    void seed(uint64_t s) { random_.seed(s); }

    // Runs a hook and turns a missing reference or other error into a log line.
    template <class F>
    void guarded(Component& c, const char* hook, F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            reportHookError(c, hook, e);
        }
    }

private:
    friend class Object;
    friend class Component;

    void runStarts();
    void endOfFrame();
    void flushDestroyed();
    void propagateActive(Object& o, bool active);
    void setLive(Component& c, bool live);
    void attached(Component& c);
    void markDying(Object& o);
    void finishDestroy(Object& o);
    void freeObject(Object* o);
    void compactLists();
    bool switchToScene(const std::string& name);
    void reportHookError(Component& c, const char* hook, const std::exception& e);
    void traceActive(Object& o);
    ContentServices& contentServices();
    std::optional<std::filesystem::path> sceneFile(std::string_view name);

    Time time_;
    Log log_;
    Trace trace_;
    Scheduler scheduler_;
    RoutineRunner routines_;
    Input input_;
    Platform platform_;
    std::shared_ptr<Prefs> prefs_;
    std::unique_ptr<ContentServices> content_;
    std::shared_ptr<const Build> build_;
    float masterVolume_ = 1;
    double fixedAccumulator_ = 0;
    double asyncLoadSeconds_ = 0.5;

    std::vector<std::unique_ptr<Object>> objects_;
    std::vector<std::unique_ptr<Scene>> scenes_;
    std::vector<Component*> updateList_, fixedList_, lateList_, systemList_;
    std::vector<Handle> pendingStarts_;
    std::vector<Object*> destroyQueue_;
    std::vector<Component*> componentDestroyQueue_;
    bool listsDirty_ = false;
    std::function<void(float)> physicsStep_;
    std::vector<std::function<void()>> frameSystems_;
    std::string pendingScene_;
    std::shared_ptr<AsyncLoad> pendingAsync_;
    std::vector<std::string> contentErrors_;
    std::vector<LevelOutcome> outcomes_;
    std::map<std::type_index, std::shared_ptr<void>> services_;
    std::vector<std::shared_ptr<void>> serviceOrder_;
    std::mt19937_64 random_{0};
};

}  // namespace engine
