#include "engine/audio/audio.h"

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace engine {

float AudioSource::effectiveVolume() const {
    return volume_ * world().masterVolume();
}

void AudioSource::play() {
    if (!isActiveAndEnabled()) return;
    playing_ = true;
    startedAt_ = world().time().gameTime;
    world().trace().emit("audio", {{"path", object().path()}, {"clip", clip_}});
}

void AudioSource::stop() {
    playing_ = false;
}

bool AudioSource::isPlaying() const {
    if (!playing_) return false;
    return loop_ || world().time().gameTime - startedAt_ < static_cast<double>(length_);
}

// "Play on awake" plays each time the source is switched on, as a sound
// attached to a pop-up is heard every time the pop-up appears.
void AudioSource::onEnable() {
    if (playOnAwake_) play();
}

void AudioSource::onDisable() {
    playing_ = false;
}

void registerAudioTypes() {
    Registry::get()
        .add<AudioSource>("AudioSource")
        .field("clip", &AudioSource::clip_)
        .field("length", &AudioSource::length_)
        .field("loop", &AudioSource::loop_)
        .field("playOnAwake", &AudioSource::playOnAwake_)
        .field("volume", &AudioSource::volume_)
        .op("Play", &AudioSource::play)
        .op("Stop", &AudioSource::stop);
}

}  // namespace engine
