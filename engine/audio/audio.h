#pragma once
// Sound sources. Nothing is heard headless; what counts is when a clip
// starts and whether it is still playing, on game time.
#include <string>

#include "engine/core/component.h"

namespace engine {

void registerAudioTypes();

class AudioSource : public Component {
public:
    const std::string& clip() const { return clip_; }
    void setClip(std::string clip) { clip_ = std::move(clip); }
    float length() const { return length_; }
    bool loop() const { return loop_; }
    void setLoop(bool on) { loop_ = on; }
    float volume() const { return volume_; }
    void setVolume(float v) { volume_ = v; }
    // The volume after the world's master volume.
    float effectiveVolume() const;

    // Starts the clip from its beginning (again, if it was playing). A
    // disabled source or one on an inactive object stays silent.
    void play();
    void stop();
    bool isPlaying() const;

    void onEnable() override;
    void onDisable() override;

private:
    friend void registerAudioTypes();
    std::string clip_;
    float length_ = 1;
    bool loop_ = false;
    bool playOnAwake_ = false;
    float volume_ = 1;
    bool playing_ = false;
    double startedAt_ = 0;  // game time
};

}  // namespace engine
