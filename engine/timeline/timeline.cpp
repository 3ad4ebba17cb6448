/*
 * Reads timelines from JSON and plays them: tracks switch objects on and off over time, and events
 * call operations at set moments. loadTimelineAsset checks tracks and events against the duration,
 * sorts the events by time and returns a shared read-only asset, or nothing after an error. A
 * TimelinePlayer turns the asset's paths into targets in begin(), moves through it in advance()
 * once per update, and applies the tracks' post rules in finish(). Calls and activation hooks can
 * reenter the player, so the loops compare generation_ and the player's handle afterwards to
 * notice that playback has changed under them. next_ indexes both the sorted events and calls_,
 * which must stay parallel.
 */
#include "engine/timeline/timeline.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace engine {

using json = nlohmann::json;

// Clips are half-open, so [0, 1] and [1, 2] join without a gap or an overlap: t = 1 belongs to the
// second alone. The clips may be unsorted or overlap, since one match is enough. A clip that ends
// at the duration is already off at that time; the post rule decides what follows.
bool TimelineActivationTrack::activeAt(double t) const {
    for (const TimelineClip& c : clips)
        if (t >= c.start && t < c.end) return true;
    return false;
}

// ---- loading -------------------------------------------------------------------

namespace {

// Passes everything to the loading context and counts the errors: an asset
// with any error is not returned, so a half-read timeline is never cached
// and played.
class CountingContext final : public LoadContext {
public:
    explicit CountingContext(LoadContext& outer) : outer_(outer) {}
    // Virtual, so an error is counted even when the helper reporting it knows this object only as
    // a LoadContext.
    void error(std::string message) override {
        ++errors_;
        outer_.error(std::move(message));
    }
    void deferObject(const std::string& path, std::function<void(Object*)> assign) override {
        outer_.deferObject(path, std::move(assign));
    }
    std::shared_ptr<const void> asset(std::type_index type, const json& value) override {
        return outer_.asset(type, value);
    }
    Object& self() override { return outer_.self(); }
    std::string assetFile() const override { return outer_.assetFile(); }
    // Lets the loaders below write error(...) on the context itself; it goes through the counting
    // overload.
    void operator()(std::string message) { error(std::move(message)); }
    int errors() const { return errors_; }

private:
    // Not owned: the wrapped context must outlive this one, which lives on the stack of
    // loadTimelineAsset.
    LoadContext& outer_;
    int errors_ = 0;
};

// The position of a name is cast to TimelinePost in loadTrack ("inactive" is 2), so the order here
// must match the enumerators.
const char* const kPostNames[] = {"revert", "active", "inactive", "leave"};

// Checks the form of the path only; whether the object exists is found out in begin(), for each
// player. A false return has already reported its error, and out may then hold the rejected path,
// so the caller must drop its entry.
bool readTargetPath(const json& owner, const std::string& where, std::string& out,
                    CountingContext& error) {
    if (!owner.contains("target")) {
        error(where +
              ": missing \"target\" (an object path such as \"/Root/Child\" or \"./Child\")");
        return false;
    }
    const json& t = owner["target"];
    if (!t.is_string() || t.get<std::string>().empty()) {
        error(
            fmt::format("{}: \"target\" must be an object path such as \"/Root/Child\" or "
                        "\"./Child\", found {}",
                        where, describeJson(t)));
        return false;
    }
    out = t.get<std::string>();
    // Timelines are shared between players, so there is no prefab instance
    // for "~" to start from.
    if (out.front() == '~') {
        error(fmt::format(
            "{}: \"{}\": paths from a prefab root (~) cannot be used in a timeline; use a path "
            "from the scene root or from the player's object",
            where, out));
        return false;
    }
    return true;
}

// Goes on after a bad clip or post value, so that one load reports as many problems as it can. The
// track is added only if its own values are sound. An unknown key does not clear ok, but it is
// counted, and that alone makes loadTimelineAsset reject the whole asset.
void loadTrack(const json& j, std::size_t i, double duration, TimelineAsset& asset,
               CountingContext& error) {
    const std::string where = fmt::format("activation track {}", i);
    if (!j.is_object()) {
        error(
            fmt::format("{}: expected {{\"target\": PATH, \"clips\": [[start, end], ...], "
                        "\"post\": ...}}, found {}",
                        where, describeJson(j)));
        return;
    }
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "target" && it.key() != "clips" && it.key() != "post")
            error(fmt::format("{}: unknown key \"{}\" (expected target, clips, post)", where,
                              it.key()));
    TimelineActivationTrack track;
    bool ok = readTargetPath(j, where, track.target, error);
    if (!j.contains("clips") || !j["clips"].is_array()) {
        error(fmt::format(
            "{}: \"clips\" must be an array of [start, end] pairs in seconds, found {}", where,
            j.contains("clips") ? describeJson(j["clips"]) : std::string("nothing")));
        ok = false;
    } else {
        // An empty array is accepted: the track then keeps its target switched off for the whole
        // playback, until the post rule applies.
        const json& clips = j["clips"];
        for (std::size_t c = 0; c < clips.size(); ++c) {
            const json& clip = clips[c];
            if (!clip.is_array() || clip.size() != 2 || !clip[0].is_number() ||
                !clip[1].is_number()) {
                error(fmt::format("{}: clip {}: expected [start, end] in seconds, found {}", where,
                                  c, describeJson(clip)));
                ok = false;
                continue;
            }
            TimelineClip tc{clip[0].get<double>(), clip[1].get<double>()};
            // With a duration of 5, [4, 5] passes, while [4, 6] runs past the end and [2, 2] would
            // never be active.
            if (tc.start < 0 || tc.end <= tc.start || tc.end > duration) {
                error(fmt::format(
                    "{}: clip {}: [{}, {}] must satisfy 0 <= start < end <= duration ({})", where,
                    c, tc.start, tc.end, duration));
                ok = false;
                continue;
            }
            track.clips.push_back(tc);
        }
    }
    // Without "post" the track keeps the default that TimelineActivationTrack gives it.
    if (j.contains("post")) {
        const json& p = j["post"];
        bool found = false;
        if (p.is_string())
            for (std::size_t k = 0; k < std::size(kPostNames); ++k)
                if (p.get<std::string>() == kPostNames[k]) {
                    track.post = static_cast<TimelinePost>(k);
                    found = true;
                }
        if (!found) {
            error(
                fmt::format("{}: \"post\" must be one of revert, active, inactive, leave, found {}",
                            where, describeJson(p)));
            ok = false;
        }
    }
    if (ok) asset.activation.push_back(std::move(track));
}

// Like loadTrack, collects errors instead of stopping at the first, except that a missing or
// unusable "call" ends the work on this event.
void loadEvent(const json& j, std::size_t i, double duration, TimelineAsset& asset,
               CountingContext& error) {
    const std::string where = fmt::format("event {}", i);
    if (!j.is_object()) {
        error(
            fmt::format("{}: expected {{\"time\": SECONDS, \"target\": PATH, \"call\": "
                        "\"Type.operation\"}}, found {}",
                        where, describeJson(j)));
        return;
    }
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "time" && it.key() != "target" && it.key() != "call" && it.key() != "arg")
            error(fmt::format("{}: unknown key \"{}\" (expected time, target, call, arg)", where,
                              it.key()));
    TimelineEvent ev;
    // The position in the JSON array, kept because the events are sorted later; messages from
    // begin() can then still name the event as its author counts it.
    ev.index = i;
    bool ok = true;
    if (!j.contains("time") || !j["time"].is_number()) {
        error(fmt::format("{}: \"time\" must be a number of seconds, found {}", where,
                          j.contains("time") ? describeJson(j["time"]) : std::string("nothing")));
        ok = false;
    } else {
        ev.time = j["time"].get<double>();
        // The duration itself is allowed: advance() fires events at the very end before it
        // finishes.
        if (ev.time < 0 || ev.time > duration) {
            error(fmt::format("{}: time {} is outside the timeline (0 to {} seconds)", where,
                              ev.time, duration));
            ok = false;
        }
    }
    if (!readTargetPath(j, where, ev.target, error)) ok = false;
    if (!j.contains("call") || !j["call"].is_string()) {
        error(fmt::format("{}: \"call\" must be a string \"Type.operation\", found {}", where,
                          j.contains("call") ? describeJson(j["call"]) : std::string("nothing")));
        return;
    }
    const json arg = j.contains("arg") ? j["arg"] : json();
    if (!loadBindingCall(j["call"].get<std::string>(), arg, where, ev.call, error)) return;
    // An object or component argument stays a path here, because the asset is shared and each
    // player resolves it from its own object in begin(). get<std::string>() throws on any other
    // JSON type, so this relies on loadBindingCall having accepted only a string for these kinds.
    if (ev.call.op &&
        (ev.call.op->arg == ValueKind::Object || ev.call.op->arg == ValueKind::Component))
        ev.argPath = arg.get<std::string>();
    if (ok) asset.events.push_back(std::move(ev));
}

}  // namespace

// Tracks and events are all checked before the error count is looked at, so a single load shows
// the problems of both. Only a value that is no object, or a bad duration, ends the load early.
std::shared_ptr<const TimelineAsset> loadTimelineAsset(const json& j, LoadContext& ctx) {
    CountingContext error(ctx);
    if (!j.is_object()) {
        error(
            "expected a timeline object {\"duration\": SECONDS, \"activation\": [...], \"events\": "
            "[...]}, found " +
            describeJson(j));
        return nullptr;
    }
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "name" && it.key() != "duration" && it.key() != "activation" &&
            it.key() != "events")
            error(fmt::format("unknown key \"{}\" (expected name, duration, activation, events)",
                              it.key()));
    auto asset = std::make_shared<TimelineAsset>();
    if (j.contains("name")) {
        if (j["name"].is_string())
            asset->name = j["name"].get<std::string>();
        else
            error("\"name\" must be a string, found " + describeJson(j["name"]));
    } else {
        // The file name without folder and last extension: "cutscenes/intro.json" gives "intro".
        const std::string file = error.assetFile();
        asset->name = file.empty() ? std::string("(inline timeline)")
                                   : std::filesystem::path(file).stem().string();
    }
    // Fatal at once, because clips and events are checked against the duration. 0 is valid: such a
    // timeline can hold events at time 0 but no clips, and ends on its first step.
    if (!j.contains("duration") || !j["duration"].is_number() || j["duration"].get<double>() < 0) {
        error("\"duration\" must be a number of seconds, 0 or more, found " +
              (j.contains("duration") ? describeJson(j["duration"]) : std::string("nothing")));
        return nullptr;
    }
    asset->duration = j["duration"].get<double>();
    for (const char* key : {"activation", "events"})
        if (j.contains(key) && !j[key].is_array())
            error(fmt::format("\"{}\" must be an array, found {}", key, describeJson(j[key])));
    if (j.contains("activation") && j["activation"].is_array())
        for (std::size_t i = 0; i < j["activation"].size(); ++i)
            loadTrack(j["activation"][i], i, asset->duration, *asset, error);
    if (j.contains("events") && j["events"].is_array())
        for (std::size_t i = 0; i < j["events"].size(); ++i)
            loadEvent(j["events"][i], i, asset->duration, *asset, error);
    // advance() walks the events in time order and setTime() does a binary search on them, so both
    // need this sort. It is stable so that events with equal times fire in the order they have in
    // the file.
    std::stable_sort(
        asset->events.begin(), asset->events.end(),
        [](const TimelineEvent& a, const TimelineEvent& b) { return a.time < b.time; });
    if (error.errors() > 0) return nullptr;
    return asset;
}

// ---- playback ------------------------------------------------------------------

Object* TimelinePlayer::resolveTarget(const std::string& path) const {
    // Must come first: front() on an empty string is undefined.
    if (path.empty()) return nullptr;
    // A leading slash searches from the scene root; other paths start at the player's own object,
    // so one asset can act on different objects for different players.
    if (path.front() == '/') return world().findPath(path);
    return object().find(path);
}

void TimelinePlayer::emitState(const char* state) {
    Trace& trace = world().trace();
    // Returns before the paths and names for the trace are built, which would be wasted work on
    // every state change.
    if (!trace.enabled()) return;
    trace.emit("timeline",
               {{"player", object().path()}, {"asset", asset_->name}, {"state", state}});
}

// Restarts from time 0 when something is already playing, since the overload it calls finishes
// that first.
void TimelinePlayer::play() {
    if (!asset_) {
        world().log().warning(
            fmt::format("{}: play() without a timeline asset; nothing plays", describe()));
        return;
    }
    play(asset_);
}

void TimelinePlayer::play(std::shared_ptr<const TimelineAsset> asset) {
    // Must precede the change of asset_: the entries in tracks_ point into the old asset, which
    // may be freed when it is replaced, and the trace should carry the old name. A null asset thus
    // just ends what was playing, without onStopped.
    if (playing_) finish(End::Replaced);
    asset_ = std::move(asset);
    if (asset_) begin();
}

// Does nothing when idle, so a second stop() does not invoke onStopped again.
void TimelinePlayer::stop() {
    if (playing_) finish(End::Stopped);
}

// Resolves all paths once, at the start; objects created or renamed later are not picked up. What
// cannot be found is logged and skipped, and the rest still plays. Events at time 0 are not fired
// here but by the first advance() with a step above 0.
void TimelinePlayer::begin() {
    ++generation_;
    playing_ = true;
    time_ = 0;
    next_ = 0;
    tracks_.clear();
    calls_.clear();
    const TimelineAsset& a = *asset_;
    auto unresolved = [&](const std::string& what, const std::string& path) {
        world().log().error(
            fmt::format("Timeline \"{}\" on {}: {} target \"{}\" not found; it is skipped", a.name,
                        object().path(), what, path));
    };
    for (std::size_t i = 0; i < a.activation.size(); ++i) {
        const TimelineActivationTrack& t = a.activation[i];
        Object* o = resolveTarget(t.target);
        if (!o) {
            unresolved(fmt::format("activation track {}", i), t.target);
            continue;
        }
        // The active state is read before any track is applied, so two tracks on one object both
        // remember its state from before the timeline, which is what revert restores.
        tracks_.push_back({o, &t, o->activeSelf()});
    }
    calls_.reserve(a.events.size());
    for (const TimelineEvent& e : a.events) {
        // A copy, because the asset is shared and constant while the target belongs to this
        // player.
        Binding b = e.call;
        Object* o = resolveTarget(e.target);
        if (!o)
            unresolved(fmt::format("event {}", e.index), e.target);
        else if (b.type && !o->getComponent(*b.type))
            world().log().error(fmt::format(
                "Timeline \"{}\" on {}: event {} target {} has no {} component; it is skipped",
                a.name, object().path(), e.index, o->path(), b.type->name));
        else
            b.target = o;
        if (b.target && !e.argPath.empty()) {
            // Object and component arguments resolve like targets.
            Object* argObject = resolveTarget(e.argPath);
            // Cleared so that an argument still of kind None after the lookup means that it was
            // not found.
            b.arg = Value();
            if (!argObject) {
                unresolved(fmt::format("event {} argument", e.index), e.argPath);
            } else if (b.op->arg == ValueKind::Object) {
                b.arg = ObjectArg{argObject->handle()};
            } else {
                // The type must match exactly: a component of a derived class is passed over. With
                // several of the same type, the first is taken.
                for (auto& c : argObject->components()) {
                    const Component& component = *c;  // typeid of a plain reference: no call in it
                    if (std::type_index(typeid(component)) == b.op->argComponent) {
                        b.arg = ComponentArg{c->handle()};
                        break;
                    }
                }
                if (b.arg.kind() == ValueKind::None)
                    world().log().error(
                        fmt::format("Timeline \"{}\" on {}: event {} argument {} has no {} "
                                    "component; it is skipped",
                                    a.name, object().path(), e.index, argObject->path(),
                                    componentDisplayName(b.op->argComponent)));
            }
            // Without its argument the event is dropped as a whole rather than called with an
            // empty value.
            if (b.arg.kind() == ValueKind::None) b.target.reset();
        }
        // Pushed for skipped events too: advance() uses one index for the asset's events and
        // calls_, and a gap would pair later events with the wrong calls.
        calls_.push_back(std::move(b));  // an empty target makes the call a no-op
    }
    emitState("started");
    // Last, because the hooks of a switched object may stop or replace this playback, and nothing
    // here may touch its state after that.
    applyActivation();
}

// Ends playback and applies the post rules. The raised generation_ tells an advance() or
// applyActivation() further up the call stack to return without touching the player again.
void TimelinePlayer::finish(End how) {
    ++generation_;
    playing_ = false;
    // Taken out first: a target switched here may run hooks that play again.
    std::vector<Track> tracks;
    tracks.swap(tracks_);
    calls_.clear();
    for (const Track& t : tracks) {
        Object* o = t.target.get();
        // The object no longer exists, so there is nothing to restore.
        if (!o) continue;
        switch (t.track->post) {
            case TimelinePost::Revert:
                o->setActive(t.activeBefore);
                break;
            case TimelinePost::Active:
                o->setActive(true);
                break;
            case TimelinePost::Inactive:
                o->setActive(false);
                break;
            case TimelinePost::Leave:
                break;
        }
    }
    // Quiet still applies the post rules above, but leaves no trace and invokes no listener.
    if (how == End::Quiet) return;
    emitState(how == End::Ended ? "ended" : "stopped");
    // Replaced is traced as "stopped" but does not invoke onStopped, since another timeline takes
    // over directly. Invoked last, as a listener may start playback again.
    if (how != End::Replaced) onStopped.invoke();
}

// Sets each target to what its track says at time_, in track order, so of two tracks on one object
// the later wins. This runs on every step that does not end the timeline, so a switch made
// elsewhere during playback is overridden at the next one.
void TimelinePlayer::applyActivation() {
    const uint64_t gen = generation_;
    const Handle self = handle();
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        Object* o = tracks_[i].target.get();
        if (!o) continue;
        o->setActive(tracks_[i].track->activeAt(time_));
        // A hook of a switched object may have stopped or replaced playback.
        if (HandleTable::resolve(self) != this || generation_ != gen) return;
    }
}

// Jumps without firing the events in between. Jumping to the duration does not finish playback;
// the next advance() does.
void TimelinePlayer::setTime(double t) {
    if (!playing_ || !asset_) return;
    const double from = time_;
    time_ = std::clamp(t, 0.0, asset_->duration);
    // When the jump comes from an event's call or a hook, this ends the step in progress, which
    // would otherwise overwrite the new time_.
    ++generation_;
    const auto& events = asset_->events;
    // The first event at or after the new time, so events exactly there still fire: with events at
    // 1, 2, 2 and 5, setTime(2) gives next_ = 1 and the next step above 0 starts with both at 2.
    // After a jump back, events that have already fired fire again.
    next_ = static_cast<std::size_t>(
        std::lower_bound(events.begin(), events.end(), time_,
                         [](const TimelineEvent& e, double v) { return e.time < v; }) -
        events.begin());
    if (world().trace().enabled())
        world().trace().emit("timeline", {{"player", object().path()},
                                          {"asset", asset_->name},
                                          {"state", "skipped"},
                                          {"from", from},
                                          {"to", time_}});
    applyActivation();
}

// Fires the events of one step in order, then updates the activation. From 1.0 with a step of 0.5,
// an event at 1.0 fires now and one at 1.5 waits for the next step. With a duration of 2, a step
// from 1.75 is cut to end at 2 and also fires the events at 2.
void TimelinePlayer::advance(double step) {
    // Held for the whole step: a call may replace asset_ and drop the last
    // other owner of the events being walked.
    const std::shared_ptr<const TimelineAsset> asset = asset_;
    const uint64_t gen = generation_;
    const Handle self = handle();
    const double to = std::min(time_ + step, asset->duration);
    const bool reachesEnd = to >= asset->duration;
    while (next_ < asset->events.size()) {
        const TimelineEvent& e = asset->events[next_];
        // [from, to), and the events at the very end once it is reached.
        if (!(e.time < to || reachesEnd)) break;
        // Moved on before the call, so that the event is not repeated when the step is broken off
        // below.
        const std::size_t index = next_++;
        time_ = e.time;  // what the call sees as time()
        invokeBinding(calls_[index], "timeline");
        // The call may have destroyed this player (its memory stays until the
        // end of the frame, its handle does not), stopped, replaced or skipped
        // it, or switched its object off: then this step is over.
        if (HandleTable::resolve(self) != this || generation_ != gen) return;
        // time_ stays at this event's time and the rest of the step is dropped. After the object
        // is switched on again, playback goes on from here, beginning with any further events at
        // the same time.
        if (!isActiveAndEnabled()) return;  // paused just after this event
    }
    // Set before either branch: applyActivation() reads time_. At the end the clips are not
    // evaluated again, because the post rules decide the final states.
    time_ = to;
    if (reachesEnd)
        finish(End::Ended);
    else
        applyActivation();
}

void TimelinePlayer::systemUpdate() {
    if (!playing_ || !asset_) return;
    const Time& t = world().time();
    // Real mode takes the unscaled step, so slowing or stopping game time does not hold the
    // timeline back.
    advance(timeMode == TimelineTimeMode::Real ? t.unscaledDeltaTime : t.deltaTime);
}

void TimelinePlayer::onEnable() {
    // Only the first time: switching the object off and on again resumes
    // whatever is playing rather than starting over.
    if (playOnAwake && !autoPlayed_ && asset_) {
        // Set before play(), whose activation hooks could switch this object off and on and so
        // come back here. With no asset the flag stays unset, so an asset assigned later can still
        // start on a later enable.
        autoPlayed_ = true;
        play();
    }
}

void TimelinePlayer::onDestroy() {
    // A destroyed player must not leave its cutscene objects switched on.
    if (playing_) finish(End::Quiet);
}

void registerTimelineTypes() {
    Registry& r = Registry::get();
    r.addAsset<TimelineAsset>("timeline", loadTimelineAsset);
    r.addEnum<TimelineTimeMode>("TimelineTimeMode", {"game", "real"});
    // play is overloaded, so its address alone would not tell which one is meant; playOp has a
    // name of its own, while stop can be registered directly.
    r.add<TimelinePlayer>("TimelinePlayer")
        .field("asset", &TimelinePlayer::asset_)
        .field("playOnAwake", &TimelinePlayer::playOnAwake)
        .field("timeMode", &TimelinePlayer::timeMode)
        .field("onStopped", &TimelinePlayer::onStopped)
        .op("Play", &TimelinePlayer::playOp)
        .op("Stop", &TimelinePlayer::stop)
        .op("SetTime", &TimelinePlayer::setTimeOp);
}

}  // namespace engine
