/*
 * Owns the objects, scenes and services of one running game and drives them frame by frame through
 * step(). Components enter per-hook lists when attached; awake and onEnable run on activation,
 * while start waits in a queue for the next runStarts(). Destruction has two stages: the target is
 * marked and its handles die at once, but its memory stays until flushDestroyed() has run the
 * remaining hooks and cleared the lists. Queued scene switches happen at the end of the frame, and
 * a new scene is built completely before the old one is unloaded.
 */
#include "engine/core/world.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/content_services.h"
#include "engine/core/prefs.h"

namespace engine {

namespace {
// Shared by the whole process and read when a world first needs its content services; a world that
// already has them keeps them.
ContentServicesFactory contentFactory = nullptr;
}

void setContentServicesFactory(ContentServicesFactory factory) {
    contentFactory = factory;
}

World::World() : routines_(time_, log_) {
    // The clock functions capture this world, so trace events read the time at the moment they are
    // emitted.
    trace_.setClock([this] { return time_.realTime; }, [this] { return time_.frameCount; });
    // Creating an object without a parent needs a scene to put it in, so a world starts with an
    // empty live one.
    auto scene = std::make_unique<Scene>();
    scene->name = "Untitled";
    scene->live = true;
    scenes_.push_back(std::move(scene));
}

World::~World() {
    // The store may outlive this world (a sequence of runs shares it): its
    // observer must not call back into a world that is gone.
    if (prefs_) prefs_->setObserver(nullptr);
    // Teardown runs no hooks: components simply go, children before parents
    // does not matter because nothing is called.
    for (auto& o : objects_) o->components_.clear();
    // The loop above has already removed every object's components, so component destructors ran
    // while all objects still existed.
    objects_.clear();
    // Services go last, newest first: later ones may use earlier ones.
    services_.clear();
    while (!serviceOrder_.empty()) serviceOrder_.pop_back();
}

// ---- the frame ---------------------------------------------------------------

void World::step(float realDelta) {
    // 1. Clock.
    ++time_.frameCount;
    time_.unscaledDeltaTime = realDelta;
    time_.deltaTime = realDelta * time_.timeScale;
    time_.realTime += realDelta;
    time_.gameTime += time_.deltaTime;
    // 2. Input queued since the last frame becomes this frame's.
    input_.beginFrame();
    // 3. First-frame hooks of components switched on since the last frame.
    runStarts();
    // 4. Fixed physics steps on game time, capped per frame.
    fixedAccumulator_ += time_.deltaTime;
    // With the default settings a frame of 1 s runs 8 steps of 0.02 s, then cuts the remaining
    // 0.84 s down to one step for the next frame.
    int steps = 0;
    const float frameDelta = time_.deltaTime;
    // The tiny allowance lets a step run when rounding leaves the sum a hair short. A frame of
    // 0.05 s with steps of 0.02 s runs two and carries 0.01 s over.
    while (fixedAccumulator_ + 1e-9 >= time_.fixedDeltaTime &&
           steps < time_.maxFixedStepsPerFrame) {
        time_.inFixedStep = true;
        // Hooks read deltaTime, so it holds the fixed step during physics and is put back after
        // the loop.
        time_.deltaTime = time_.fixedDeltaTime;
        // The length is taken before the loop, so a component added by a hook waits for the next
        // pass, and indexing stays valid if the list grows. The other component loops below work
        // the same way.
        for (std::size_t i = 0, n = fixedList_.size(); i < n; ++i) {
            Component* c = fixedList_[i];
            if (c->live_ && c->started_) guarded(*c, "fixedUpdate", [c] { c->fixedUpdate(); });
        }
        if (physicsStep_) physicsStep_(time_.fixedDeltaTime);
        time_.fixedTime += time_.fixedDeltaTime;
        fixedAccumulator_ -= time_.fixedDeltaTime;
        ++steps;
    }
    // A frame too long for the cap drops the backlog instead of spiralling.
    if (steps == time_.maxFixedStepsPerFrame)
        fixedAccumulator_ = std::min<double>(fixedAccumulator_, time_.fixedDeltaTime);
    time_.inFixedStep = false;
    time_.deltaTime = frameDelta;
    // 5. Components switched on by physics or triggers get their first frame now.
    runStarts();
    // 6. Per-frame updates.
    for (std::size_t i = 0, n = updateList_.size(); i < n; ++i) {
        Component* c = updateList_[i];
        // The flags are read again for each entry because an earlier hook in this loop may have
        // disabled or destroyed the component.
        if (c->live_ && c->started_) guarded(*c, "update", [c] { c->update(); });
    }
    // 7. Calls scheduled by name that are due.
    scheduler_.dispatch(*this, time_.gameTime);
    // 8. Routines whose wait is over.
    routines_.resumeDue();
    // 9. Engine players: animators, timelines, then tweens.
    for (std::size_t i = 0, n = systemList_.size(); i < n; ++i) {
        Component* c = systemList_[i];
        // Engine players need no start() first; being live is enough.
        if (c->live_) guarded(*c, "systemUpdate", [c] { c->systemUpdate(); });
    }
    // By index and by copy: a service made on first use inside a system (an
    // ad shown when a tween ends) adds its own system to this very list.
    for (std::size_t i = 0; i < frameSystems_.size(); ++i) {
        auto fn = frameSystems_[i];
        fn();
    }
    // 10. Late updates (cameras follow what moved).
    for (std::size_t i = 0, n = lateList_.size(); i < n; ++i) {
        Component* c = lateList_[i];
        if (c->live_ && c->started_) guarded(*c, "lateUpdate", [c] { c->lateUpdate(); });
    }
    // 11. Destruction, then a requested scene switch.
    endOfFrame();
}

void World::runStarts() {
    // A start() hook can switch on further components; the outer loop starts those in the same
    // call.
    while (!pendingStarts_.empty()) {
        std::vector<Handle> batch;
        batch.swap(pendingStarts_);
        for (Handle h : batch) {
            // The queue holds handles, so a component destroyed since it was queued resolves to
            // null and is skipped.
            auto* c = static_cast<Component*>(HandleTable::resolve(h));
            if (!c) continue;
            // Cleared even when start() is skipped below, so that enabling the component later can
            // queue it again.
            c->startQueued_ = false;
            if (!c->live_ || c->started_) continue;
            // Set before the hook: if start() switches its own component off and on, setLive()
            // does not queue a second start.
            c->started_ = true;
            guarded(*c, "start", [c] { c->start(); });
        }
    }
}

// Destroy requests made by onDestroy hooks are handled in the same pass.
void World::flushDestroyed() {
    while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
        std::vector<Component*> comps;
        // Swapped out first, because the hooks below may queue more; the outer loop picks those
        // up.
        comps.swap(componentDestroyQueue_);
        for (Component* c : comps) {
            Object& o = *c->object_;
            if (c->awoken_) guarded(*c, "onDestroy", [c] { c->onDestroy(); });
            auto& list = o.components_;
            auto it = std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; });
            if (it != list.end()) {
                // The update lists hold raw pointers, so the component must leave them before the
                // erase frees it.
                listsDirty_ = true;
                compactLists();
                list.erase(it);
            }
        }
        // Objects come after components: freeing an object first would leave queued pointers to
        // its components dangling.
        std::vector<Object*> objs;
        objs.swap(destroyQueue_);
        for (Object* o : objs) finishDestroy(*o);
        compactLists();
        // Freed only once the whole batch has run its hooks and the lists are compacted, because
        // both still read these objects or their components.
        for (Object* o : objs) freeObject(o);
    }
}

void World::endOfFrame() {
    flushDestroyed();
    compactLists();

    if (pendingAsync_) {
        auto& a = *pendingAsync_;
        double elapsed = time_.realTime - a.startedAt;
        // Progress rises with real time and stops at 0.9: halfway through the wait it reads 0.45.
        // It reaches 1 only after the scene has been switched.
        a.progress =
            static_cast<float>(std::min(0.9, 0.9 * elapsed / std::max(asyncLoadSeconds_, 1e-6)));
        if (elapsed + 1e-9 >= asyncLoadSeconds_) {
            auto load = pendingAsync_;
            // Cleared before the switch, so that a load requested by the new scene's awake hooks
            // is not wiped out afterwards.
            pendingAsync_.reset();
            if (switchToScene(load->scene)) {
                load->progress = 1;
                load->done = true;
            } else {
                load->failed = true;
                load->done = true;
            }
        }
    }
    if (!pendingScene_.empty()) {
        std::string name;
        // Emptied before switching; a load requested by a hook of the new scene then stays queued
        // for the next frame's end.
        name.swap(pendingScene_);
        switchToScene(name);
    }
}

void World::reportOutcome(LevelOutcome outcome) {
    // An outcome equal to one already recorded is dropped, so reporting it every frame leaves one
    // entry and one trace event.
    if (std::find(outcomes_.begin(), outcomes_.end(), outcome) != outcomes_.end()) return;
    if (trace_.enabled())
        trace_.emit("outcome", {{"level", outcome.level},
                                {"result", outcome.won ? "won" : "failed"},
                                {"why", outcome.why}});
    outcomes_.push_back(std::move(outcome));
}

void World::setTimeScale(float scale) {
    // Game time cannot run backwards through this setter: a negative scale becomes 0, a pause.
    if (scale < 0) scale = 0;
    if (scale == time_.timeScale) return;
    time_.timeScale = scale;
    trace_.emit("timescale", {{"value", scale}});
}

void World::setMasterVolume(float v) {
    if (v == masterVolume_) return;
    masterVolume_ = v;
    trace_.emit("volume", {{"value", v}});
}

// Records, logs and traces the request; nothing is opened here.
void World::openUrl(const std::string& url) {
    platform_.openedUrls.push_back(url);
    log_.info("Opening URL " + url);
    trace_.emit("url", {{"url", url}});
}

Prefs& World::prefs() {
    // The in-memory default goes through setPrefs() so that it gets the tracing observer like any
    // other store.
    if (!prefs_) setPrefs(std::make_shared<MemoryPrefs>());
    return *prefs_;
}

void World::setPrefs(std::shared_ptr<Prefs> store) {
    prefs_ = std::move(store);
    if (!prefs_) return;
    prefs_->setObserver([this](std::string_view key, std::optional<int32_t> value) {
        nlohmann::ordered_json f;
        f["key"] = key;
        // A change without a value means the key was deleted.
        if (value)
            f["value"] = *value;
        else
            f["deleted"] = true;
        trace_.emit("pref", std::move(f));
    });
}

// ---- objects -----------------------------------------------------------------

Object* World::createObject(std::string name, Object* parent) {
    auto owned = std::unique_ptr<Object>(new Object(*this, std::move(name)));
    Object* o = owned.get();
    // Remembers the slot in objects_, which lets freeObject() remove the object without searching.
    o->worldIndex_ = objects_.size();
    objects_.push_back(std::move(owned));
    if (parent) {
        o->transform_.parent_ = parent;
        parent->transform_.children_.push_back(o);
        // propagateActive() does nothing when the state already matches, so the flag must be off
        // before the object is switched on.
        o->activeInHierarchy_ = false;
        if (parent->activeInHierarchy_) propagateActive(*o, true);
    } else {
        // While a scene is being built it stands first in scenes_, so new roots land in it. It is
        // not live yet, so they stay inactive until loadSceneFile() wakes them.
        Scene* s = activeScene();
        o->rootScene_ = s;
        s->roots.push_back(o);
        if (s->live) propagateActive(*o, true);
    }
    return o;
}

void World::attached(Component& c) {
    const HookFlags& h = c.type_->hooks;
    // Filing by hook flags means a frame visits only components whose type has the hook. Entries
    // go in whether or not the object is active; the frame loops check live_.
    if (h.update) updateList_.push_back(&c);
    if (h.fixedUpdate) fixedList_.push_back(&c);
    if (h.lateUpdate) lateList_.push_back(&c);
    if (h.systemUpdate) systemList_.push_back(&c);
    Object& o = *c.object_;
    // On an inactive object awake() waits until propagateActive() switches the object on.
    if (o.activeInHierarchy_) {
        c.awoken_ = true;
        guarded(c, "awake", [&c] { c.awake(); });
        // awake() may have disabled the component, deactivated its object or destroyed it, so
        // everything is checked again.
        if (c.enabled_ && o.activeInHierarchy_ && !c.dying_) setLive(c, true);
    }
}

void World::setLive(Component& c, bool live) {
    if (c.live_ == live) return;
    // Set before the hook, so a hook that toggles the component sees the new state and its nested
    // call takes effect.
    c.live_ = live;
    if (live) {
        guarded(c, "onEnable", [&c] { c.onEnable(); });
        // onEnable may already have switched the component off again, and startQueued_ keeps quick
        // toggling from queueing it twice.
        if (!c.started_ && !c.startQueued_ && c.live_) {
            c.startQueued_ = true;
            pendingStarts_.push_back(c.handle());
        }
    } else {
        guarded(c, "onDisable", [&c] { c.onDisable(); });
    }
}

void World::propagateActive(Object& o, bool active) {
    // Dying objects keep the state they had, so a late activation cannot wake something queued for
    // destruction.
    if (o.activeInHierarchy_ == active || o.dying_) return;
    o.activeInHierarchy_ = active;
    if (active) {
        o.awoken_ = true;
        // Indexed because awake() or onEnable() may add components and move the vector's storage.
        for (std::size_t i = 0; i < o.components_.size(); ++i) {
            if (o.activeInHierarchy_ != active) return;  // a hook switched it off again
            Component& c = *o.components_[i];
            if (c.dying_) continue;
            if (!c.awoken_) {
                c.awoken_ = true;
                guarded(c, "awake", [&c] { c.awake(); });
            }
            if (c.enabled_ && o.activeInHierarchy_ && !c.dying_) setLive(c, true);
        }
    } else {
        for (std::size_t i = 0; i < o.components_.size(); ++i) {
            Component& c = *o.components_[i];
            routines_.stopAll(c);
            // A hook that reverses the state makes a nested call that handles the whole object, so
            // this outer pass gives up.
            if (o.activeInHierarchy_ != active) return;
            setLive(c, false);
        }
    }
    // A copy, since hooks may reparent children while the loop runs; the parent test below skips
    // those that have left.
    std::vector<Object*> children = o.transform_.children_;
    for (Object* ch : children) {
        if (o.activeInHierarchy_ != active) return;
        // A child whose own switch is off stays off when its parent turns on.
        if (ch->transform_.parent_ == &o) propagateActive(*ch, active && ch->activeSelf_);
    }
}

void World::traceActive(Object& o) {
    if (!trace_.enabled()) return;
    // Reports the object's own switch, which can be on while an inactive parent keeps the object
    // off.
    trace_.emit("active", {{"path", o.path()}, {"active", o.activeSelf_}});
}

// Takes effect on the whole subtree at once: updates and routines stop and handles no longer
// resolve. The memory stays, so code further up the call stack can still finish with its pointers.
void World::markDying(Object& o) {
    o.dying_ = true;
    for (auto& c : o.components_) {
        // Remembers which components were live, so that finishDestroy() still calls their
        // onDisable after live_ has been cleared.
        c->dying_ = true;
        // No more updates from now on; onDisable runs with onDestroy at frame end.
        c->disableOnDestroy_ = c->live_;
        if (c->live_) ++Component::offUntold_;
        c->live_ = false;
        routines_.stopAll(*c);
        c->invalidateHandle();
    }
    for (Object* ch : o.transform_.children_)
        if (!ch->dying_) markDying(*ch);
    o.invalidateHandle();
}

void World::destroy(Object* o) {
    // Destroying a parent marks its children, so destroying one of them afterwards does nothing.
    // Child first, then parent, queues both in that order; finishDestroy() detaches the child
    // before the parent's turn, so it is not freed twice.
    if (!o || o->dying_) return;
    markDying(*o);
    destroyQueue_.push_back(o);
}

void World::destroy(Component* c) {
    if (!c || c->dying_) return;
    // Marked first, so an onDisable hook that destroys its own component again returns at the
    // check above. Unlike object destruction, onDisable runs right here; onDestroy and the freeing
    // wait for flushDestroyed().
    c->dying_ = true;
    routines_.stopAll(*c);
    c->invalidateHandle();
    if (c->live_) {
        c->live_ = false;
        guarded(*c, "onDisable", [c] { c->onDisable(); });
    }
    componentDestroyQueue_.push_back(c);
}

void World::finishDestroy(Object& o) {
    // Hooks first, children after their parent; then detach from the tree.
    std::vector<Object*> stack{&o};
    while (!stack.empty()) {
        Object* cur = stack.back();
        stack.pop_back();
        for (auto& c : cur->components_) {
            if (c->disableOnDestroy_ || c->live_) {
                c->live_ = false;
                c->disableOnDestroy_ = false;
                guarded(*c, "onDisable", [&c] { c->onDisable(); });
            }
            // A component that never got awake() gets no onDestroy() either.
            if (c->awoken_) guarded(*c, "onDestroy", [&c] { c->onDestroy(); });
        }
        // Pushed in reverse, so the first child is popped first and siblings run their hooks in
        // order.
        for (auto it = cur->transform_.children_.rbegin(); it != cur->transform_.children_.rend();
             ++it)
            stack.push_back(*it);
    }
    o.activeInHierarchy_ = false;
    if (Object* p = o.transform_.parent_) {
        // Only the top object is unhooked. Its descendants stay linked below it, which is how
        // freeObject() finds them later.
        std::erase(p->transform_.children_, &o);
        o.transform_.parent_ = nullptr;
        ++Transform::reparents_;
    } else if (o.rootScene_) {
        std::erase(o.rootScene_->roots, &o);
        o.rootScene_ = nullptr;
    }
    listsDirty_ = true;
}

void World::freeObject(Object* o) {
    std::vector<Object*> all{o};
    // The list grows while it is walked, gathering the subtree with parents ahead of their
    // children; the reverse loop then frees children first.
    for (std::size_t i = 0; i < all.size(); ++i)
        for (Object* ch : all[i]->transform_.children_) all.push_back(ch);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        Object* cur = *it;
        std::size_t idx = cur->worldIndex_;
        cur->components_.clear();
        // Removal swaps with the last object to avoid shifting the rest: freeing slot 1 of 5 moves
        // the object from slot 4 into slot 1 and corrects its index.
        if (idx != objects_.size() - 1) {
            std::swap(objects_[idx], objects_.back());
            objects_[idx]->worldIndex_ = idx;
        }
        objects_.pop_back();
    }
}

void World::compactLists() {
    // Reads dying_ through the stored pointers, so it must run before the components are freed.
    // The dirty flag spares quiet frames the scan.
    if (!listsDirty_) return;
    listsDirty_ = false;
    auto dead = [](Component* c) { return c->dying_; };
    std::erase_if(updateList_, dead);
    std::erase_if(fixedList_, dead);
    std::erase_if(lateList_, dead);
    std::erase_if(systemList_, dead);
}

void World::keepAlive(Object* o) {
    if (!o || o->dying_) return;
    if (o->parent()) {
        log_.warning("keepAlive works on root objects only: " + o->path());
        return;
    }
    // Survivors share one scene flagged keepAlive, created on first use, which loadSceneFile()
    // passes over when it unloads.
    Scene* persistent = nullptr;
    for (auto& s : scenes_)
        if (s->keepAlive) persistent = s.get();
    if (!persistent) {
        auto s = std::make_unique<Scene>();
        s->name = "KeepAlive";
        s->keepAlive = true;
        s->live = true;
        persistent = s.get();
        scenes_.push_back(std::move(s));
    }
    if (o->rootScene_ == persistent) return;
    if (o->rootScene_) std::erase(o->rootScene_->roots, o);
    o->rootScene_ = persistent;
    persistent->roots.push_back(o);
}

// ---- finding -----------------------------------------------------------------

void World::visit(const std::function<bool(Object&)>& fn) const {
    // Depth first, parents before children and siblings in order. Returning false from fn ends the
    // whole walk.
    std::vector<Object*> stack;
    for (auto& s : scenes_) {
        for (auto it = s->roots.rbegin(); it != s->roots.rend(); ++it) stack.push_back(*it);
        while (!stack.empty()) {
            Object* o = stack.back();
            stack.pop_back();
            // Skipping a dying object skips its subtree too, as its children are not pushed.
            if (o->dying_) continue;
            if (!fn(*o)) return;
            auto& ch = o->transform_.children_;
            for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
        }
    }
}

Object* World::findObject(std::string_view name) const {
    Object* inactive = nullptr;
    Object* active = nullptr;
    visit([&](Object& o) {
        if (o.name() != name) return true;
        if (o.activeInHierarchy()) {
            // An active match ends the search at once; an inactive one is kept as a fallback while
            // the walk goes on.
            active = &o;
            return false;
        }
        if (!inactive) inactive = &o;
        return true;
    });
    return active ? active : inactive;
}

Object* World::findWithTag(std::string_view tag) const {
    Object* found = nullptr;
    visit([&](Object& o) {
        if (o.activeInHierarchy() && o.tag() == tag) {
            found = &o;
            return false;
        }
        return true;
    });
    return found;
}

Object* World::findPath(std::string_view path) const {
    if (path.empty() || path.front() != '/') return nullptr;
    path.remove_prefix(1);
    std::size_t slash = path.find('/');
    // For "/UI/Menu/Play" the root must be named UI, and Menu/Play is looked up below it.
    std::string_view first = path.substr(0, slash);
    std::string_view rest =
        slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (auto& s : scenes_) {
        for (Object* root : s->roots) {
            if (root->dying_ || root->name() != first) continue;
            if (rest.empty()) return root;
            // Roots may share a name, so a miss under one moves on to the next.
            if (Object* o = root->find(rest)) return o;
        }
    }
    return nullptr;
}

Component* World::findFirstOfType(const TypeInfo& type) const {
    Component* found = nullptr;
    visit([&](Object& o) {
        for (auto& c : o.components_)
            if (!c->dying_ && c->type_ == &type) {
                // The type must match exactly, not through a base type, and components on inactive
                // objects count as well.
                found = c.get();
                return false;
            }
        return true;
    });
    return found;
}

Scene* World::activeScene() const {
    // During a load the new scene stands first, so this already returns it before it goes live.
    for (auto& s : scenes_)
        if (!s->keepAlive) return s.get();
    return scenes_.front().get();
}

// ---- calls by name -----------------------------------------------------------

bool World::callOperation(Component& c, const OpInfo& op, const Value& arg, std::string_view via) {
    if (c.dying_) return false;
    if (trace_.enabled()) {
        nlohmann::ordered_json f;
        f["call"] = c.type_->name + "." + op.name;
        f["on"] = c.object_->path();
        f["via"] = via;
        if (arg.kind() != ValueKind::None) f["arg"] = arg.describe();
        // Traced before the call runs, so events caused by the call appear after it.
        trace_.emit("call", std::move(f));
    }
    try {
        op.call(c, arg);
        return true;
    } catch (const std::exception& e) {
        // An exception ends this one call with a logged error; the frame carries on.
        log_.error(fmt::format("{}.{} on {} stopped: {}", c.type_->name, op.name, c.object_->path(),
                               e.what()));
        return false;
    }
}

void World::reportHookError(Component& c, const char* hook, const std::exception& e) {
    log_.error(fmt::format("{} of {} stopped: {}", hook, c.describe(), e.what()));
}

// ---- scenes ------------------------------------------------------------------

ContentServices& World::contentServices() {
    if (!content_) {
        if (!contentFactory)
            throw std::logic_error(
                "the world has no content services: engine/content is not linked");
        content_ = contentFactory();
    }
    return *content_;
}

ContentLibrary& World::content() {
    return contentServices().library();
}

std::optional<std::filesystem::path> World::sceneFile(std::string_view name) {
    // Without a build no name resolves, so each way of loading by name reports an error.
    if (!build_) return std::nullopt;
    return contentServices().sceneFile(*build_, name);
}

void World::setBuild(std::shared_ptr<const Build> build) {
    build_ = std::move(build);
    if (build_) contentServices().useBuild(*build_);
}

bool World::loadScene(std::string_view name) {
    if (!sceneFile(name)) {
        log_.error(fmt::format("Scene \"{}\" is not in the build; nothing is loaded", name));
        return false;
    }
    // The switch waits for the end of the frame; a later request in the same frame replaces this
    // one.
    pendingScene_ = std::string(name);
    return true;
}

std::shared_ptr<AsyncLoad> World::loadSceneAsync(std::string_view name) {
    auto load = std::make_shared<AsyncLoad>();
    load->scene = std::string(name);
    load->startedAt = time_.realTime;
    if (!sceneFile(name)) {
        log_.error(fmt::format("Scene \"{}\" is not in the build; nothing is loaded", name));
        load->failed = true;
        return load;
    }
    // Nothing loads in the background: endOfFrame() lets asyncLoadSeconds_ of real time pass, then
    // performs the whole switch in one go.
    pendingAsync_ = load;
    return load;
}

bool World::loadSceneNow(std::string_view name) {
    if (!sceneFile(name)) {
        log_.error(fmt::format("Scene \"{}\" is not in the build; nothing is loaded", name));
        return false;
    }
    // Switches inside this call. On success the old scene's objects are already freed when it
    // returns, so callers must not keep pointers to them.
    return switchToScene(std::string(name));
}

bool World::switchToScene(const std::string& name) {
    std::optional<std::filesystem::path> file = sceneFile(name);
    if (!file) {
        log_.error(fmt::format("Scene \"{}\" is not in the build; nothing is loaded", name));
        return false;
    }
    return loadSceneFile(*file, name);
}

bool World::loadSceneFile(const std::filesystem::path& file, std::string name) {
    auto scene = std::make_unique<Scene>();
    scene->name = std::move(name);
    scene->file = file.string();
    Scene* fresh = scene.get();
    // Build the new scene beside the old one, not yet live, so that bad
    // content leaves the running scene untouched.
    scenes_.insert(scenes_.begin(), std::move(scene));
    std::vector<std::string> errors = contentServices().buildScene(*this, *fresh, file);
    if (!errors.empty()) {
        // Copied because finishDestroy() removes each root from the scene's own list.
        std::vector<Object*> roots = fresh->roots;
        for (Object* root : roots) {
            markDying(*root);
            finishDestroy(*root);
        }
        compactLists();  // before freeing: the lists still point at them
        for (Object* root : roots) freeObject(root);
        scenes_.erase(scenes_.begin());
        for (auto& e : errors) {
            log_.error(e);
            contentErrors_.push_back(e);
        }
        return false;
    }
    // Requests still waiting for the frame's end go first: the unload below
    // frees objects those requests point into.
    flushDestroyed();
    // Unload what was loaded, except the objects that survive loads.
    for (std::size_t i = 1; i < scenes_.size();) {
        if (scenes_[i]->keepAlive) {
            ++i;
            continue;
        }
        for (Object* root : std::vector<Object*>(scenes_[i]->roots)) destroy(root);
        std::vector<Object*> objs;
        objs.swap(destroyQueue_);
        for (Object* o : objs) finishDestroy(*o);
        compactLists();
        for (Object* o : objs) freeObject(o);
        // The next scene slides into slot i, so the index is not advanced.
        scenes_.erase(scenes_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Until this point a parentless object made by an old scene's onDestroy hook joined the new
    // scene's roots inactive; the loop below wakes it with the rest.
    fresh->live = true;
    trace_.emit("scene", {{"name", fresh->name}});
    // Creation hooks of the whole scene run now; first-frame hooks next frame.
    for (Object* root : std::vector<Object*>(fresh->roots))
        if (root->activeSelf_) propagateActive(*root, true);
    return true;
}

}  // namespace engine
