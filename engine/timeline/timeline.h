#pragma once
// Timelines: story moments as content. A timeline switches objects on and
// off over its length (activation tracks) and calls registered operations at
// given times (events); a TimelinePlayer component plays one at a time.
//
// Content ("timeline" asset, a file or an inline object):
//   { "name": "Granny1",                      // default: the file stem
//     "duration": 12.0,
//     "activation": [ {"target": "/Cutscenes/Cam", "clips": [[0, 11.5]], "post": "revert"} ],
//     "events": [ {"time": 0.0, "target": "/GameManager", "call": "GameManager.Timer_Stop"},
//                 {"time": 0.0, "target": "./Panel", "call": "GameObject.SetActive", "arg": true} ]
//                 }
// Targets are object paths resolved when playback starts: "/Root/Child/#2"
// from a scene root, or relative to the player's object ("./X", "..", "X").
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/ref.h"

namespace engine {

class LoadContext;
class Object;

// What an activation track leaves behind when playback ends or is stopped.
enum class TimelinePost {
    Revert,  // the target's own state from before playback started
    Active,
    Inactive,
    Leave,  // whatever the timeline last set
};

struct TimelineClip {
    double start = 0;
    double end = 0;  // exclusive
};

struct TimelineActivationTrack {
    std::string target;
    std::vector<TimelineClip> clips;
    TimelinePost post = TimelinePost::Revert;
    bool activeAt(double t) const;
};

struct TimelineEvent {
    double time = 0;
    std::string target;
    Binding call;         // checked at load; its target is left empty (targets resolve per player)
    std::string argPath;  // for an object or component argument: the path it names
    std::size_t index = 0;  // position in the content, for messages
};

struct TimelineAsset {
    std::string name;
    double duration = 0;
    std::vector<TimelineActivationTrack> activation;
    std::vector<TimelineEvent> events;  // by time; equal times keep content order
};

// The "timeline" asset loader. Returns null when the content has errors, each
// reported through ctx with the track or event index and what was expected.
std::shared_ptr<const TimelineAsset> loadTimelineAsset(const nlohmann::json& j, LoadContext& ctx);

enum class TimelineTimeMode {
    Game,  // scaled time: a time scale of 0 holds the timeline
    Real,  // unscaled time: plays on through a pause
};

// Plays one timeline asset. Playback advances in systemUpdate.
//
// Content fields: "asset", "playOnAwake" (plays the asset when the component
// is first enabled), "timeMode" ("game" or "real"), "onStopped" (calls made
// when playback ends or stop() is called).
//
// While the player's object is switched off (or the component disabled),
// playback pauses where it was and resumes when switched back on: a
// cutscene whose player is hidden for a moment does not skip ahead.
class TimelinePlayer : public Component {
public:
    bool playOnAwake = false;
    TimelineTimeMode timeMode = TimelineTimeMode::Game;
    // Fires when playback reaches the end or stop() ends it; not when play()
    // replaces or restarts the asset (something is still playing then).
    Event onStopped;

    // Restarts the current asset from 0 (a warning when there is none).
    void play();
    // Replaces the asset and starts it from 0. The one it replaces stops
    // without firing its remaining events; its activation tracks are settled
    // per their post mode. Null just stops.
    void play(std::shared_ptr<const TimelineAsset> asset);
    // Ends playback: remaining events never fire, tracks settle per post mode.
    void stop();
    bool isPlaying() const { return playing_; }
    const TimelineAsset* asset() const { return asset_.get(); }
    // The playing position in seconds; where playback stopped once it has.
    double time() const { return time_; }
    double duration() const { return asset_ ? asset_->duration : 0.0; }
    // Moves the playing position (clamped to [0, duration]). Events between
    // the old and the new position do not fire; those at or after the new one
    // do, as playback reaches them. Ignored while nothing is playing.
    void setTime(double t);

    void onEnable() override;
    void systemUpdate() override;
    void onDestroy() override;

private:
    friend void registerTimelineTypes();
    struct Track {
        Ref<Object> target;
        const TimelineActivationTrack* track = nullptr;
        bool activeBefore = false;
    };
    enum class End { Ended, Stopped, Replaced, Quiet };

    void begin();
    void finish(End how);
    void advance(double step);
    void applyActivation();
    Object* resolveTarget(const std::string& path) const;
    void emitState(const char* state);
    void setTimeOp(float t) { setTime(t); }
    void playOp() { play(); }

    std::shared_ptr<const TimelineAsset> asset_;
    std::vector<Track> tracks_;
    std::vector<Binding> calls_;  // per event of the asset, targets resolved for this player
    std::size_t next_ = 0;        // the first event not fired yet
    double time_ = 0;
    bool playing_ = false;
    bool autoPlayed_ = false;
    // Bumped by every play, stop and skip so that a loop firing events can
    // tell that a call it made changed the playback under it.
    uint64_t generation_ = 0;
};

// Registers TimelinePlayer, the "timeline" asset type and the time mode enum.
void registerTimelineTypes();

}  // namespace engine
