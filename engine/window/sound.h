#pragma once
// What a player hears in the window. Every sound is made by the program at
// start-up (no files): clicks, footsteps, doors, the countdown's ticks, the
// win and fail jingles, a washing machine, quiet menu music, and the car's
// engine, made as it plays from the car's speed. The mixer here has no
// audio device in it (a browser front end can feed its own); the window's
// SDL device pulls from it. The world's master volume is what is heard.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {
class World;
struct Sounds;
struct TraceEvent;
}  // namespace engine

namespace engine::window {

constexpr int kSoundRate = 44100;  // samples per second, one channel

// Every sound a build's cues may name (soundNames()), and "music", a loop.
std::map<std::string, std::vector<float>> makeSounds();

class Mixer {
public:
    Mixer();
    // Starts a sound from its beginning over whatever plays; an unknown name is silent.
    void play(const std::string& sound);
    // The engine hum: on while a car is driven, higher with `speed` (m/s).
    void setEngine(bool on, float speed);
    void setMusic(bool on);
    // The listener's volume, 0..1; 0 silences everything, music included.
    void setVolume(float v);
    // Writes the next `count` samples (-1..1); the device calls it from its
    // own thread, so every call here takes the mixer's lock.
    void mix(float* out, int count);
    int voices() const;

private:
    mutable std::mutex mutex_;
    struct Voice {
        const std::vector<float>* clip;
        std::size_t at;
    };
    std::map<std::string, std::vector<float>> sounds_;
    std::vector<Voice> voices_;
    std::size_t musicAt_ = 0;
    bool musicOn_ = false;
    float musicGain_ = 0;  // eases in and out
    bool engineOn_ = false;
    float engineSpeed_ = 0, engineGain_ = 0, enginePhase_ = 0, engineLow_ = 0;
    float volume_ = 1, gain_ = 1;  // gain_ eases toward volume_, so no clicks
};

// Listens to one world: its trace events through the build's cues, and each
// frame the walkers, the driven car, the scene and the master volume.
class WorldSounds {
public:
    WorldSounds(World& world, const Sounds& cues, Mixer& mixer);
    ~WorldSounds();
    WorldSounds(const WorldSounds&) = delete;
    WorldSounds& operator=(const WorldSounds&) = delete;
    // After each logic frame, `dt` its game time.
    void frameDone(float dt);

private:
    void onEvent(const TraceEvent& e);
    World& world_;
    const Sounds& cues_;
    Mixer& mixer_;
    // The trace keeps its sinks as long as the world lives; this one goes quiet
    // when the listener goes.
    std::shared_ptr<WorldSounds*> self_;
    float stepTimer_ = 0;
};

// The window's audio device, pulling from a mixer; null when none opens
// (the game plays on silently and says why in `whyNot`).
class SoundDevice {
public:
    static std::unique_ptr<SoundDevice> open(Mixer& mixer, std::string& whyNot);
    ~SoundDevice();

private:
    explicit SoundDevice(Mixer& mixer) : mixer_(mixer) {}
    static void pull(void* self, unsigned char* stream, int bytes);
    Mixer& mixer_;
    unsigned device_ = 0;
};

}  // namespace engine::window
