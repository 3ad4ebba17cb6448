/*
 * Synthesises the sound effects as buffers of mono float samples, then adds together those in play
 * whenever the audio device asks for more. On the game's side, trace events and a per-frame look
 * at the world become calls that start clips or set targets for engine, music and volume. On the
 * audio thread, mix() moves the gains toward those targets a little with each sample. The mixer's
 * mutex guards the state both threads touch, and the mixer must outlive the listener and the
 * device, which hold references to it.
 */
#include "engine/window/sound.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/content/build.h"
#include "engine/core/object.h"
#include "engine/core/trace.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/vehicle.h"

namespace engine::window {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kRate = static_cast<float>(kSoundRate);

int samples(float seconds) {
    return static_cast<int>(seconds * kRate);
}

// Twelve semitones double the pitch: 0 gives 440 Hz, 12 gives 880, and -9 gives about 261.6, the C
// below.
float noteHz(int semitonesFromA4) {
    return 440.0f * std::pow(2.0f, static_cast<float>(semitonesFromA4) / 12.0f);
}

// A repeatable noise: the same sounds on every start.
struct Noise {
    uint32_t state = 0x9e3779b9u;
    float next() {
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly, and the lowest bits of
        // such a generator repeat soonest. The result runs from -1 up to just under 1.
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }
};

// Adds a soft tone (a sine and a quieter octave) starting at `start` seconds.
void addNote(std::vector<float>& out, float start, float length, float hz, float amp,
             float attack = 0.01f) {
    const int from = samples(start), n = samples(length);
    // The buffer only grows and samples are added, so notes may overlap, and a caller need not
    // size the buffer first.
    if (static_cast<int>(out.size()) < from + n) out.resize(from + n, 0.0f);
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / kRate;
        // A straight rise over `attack` avoids a click at the start, and the decay leaves about 5%
        // (e^-3) at the note's end, whatever its length.
        const float env = std::min(1.0f, t / attack) * std::exp(-3.0f * t / length);
        const float w = std::sin(2 * kPi * hz * t) + 0.3f * std::sin(4 * kPi * hz * t);
        out[from + i] += amp * env * w;
    }
}

std::vector<float> click() {
    std::vector<float> out(samples(0.03f));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        out[i] = 0.35f * std::exp(-t * 180) * std::sin(2 * kPi * 1800 * t);
    }
    return out;
}

std::vector<float> step() {
    std::vector<float> out(samples(0.06f));
    Noise noise;
    float low = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        // Each sample moves 8% of the way to the noise, which filters out the high hiss.
        low += 0.08f * (noise.next() - low);  // a soft, low scuff
        out[i] = 0.9f * std::exp(-t * 60) * low;
    }
    return out;
}

std::vector<float> door() {
    // A creak falling in pitch, then the knock of the door stopping.
    std::vector<float> out(samples(0.45f));
    float phase = 0;
    for (int i = 0; i < samples(0.35f); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float hz = 190 - 160 * t + 12 * std::sin(2 * kPi * 9 * t);
        // The pitch changes all the time, so the phase is summed step by step; computing it as hz
        // * t would bend the pitch wrongly. Apart from the 12 Hz wobble it falls from 190 to 134
        // Hz over the 0.35 s.
        phase += hz / kRate;
        const float saw = 2 * (phase - std::floor(phase)) - 1;
        out[i] = 0.16f * std::min(1.0f, t * 30) * (1 - t / 0.35f) * saw;
    }
    for (int i = 0; i < samples(0.1f); ++i) {
        const float t = static_cast<float>(i) / kRate;
        // The knock starts where the creak ends: 0.35 s and 0.1 s fill the 0.45 s buffer, so
        // lengthening either part means lengthening the buffer too.
        out[samples(0.35f) + i] += 0.4f * std::exp(-t * 50) * std::sin(2 * kPi * 90 * t);
    }
    return out;
}

std::vector<float> carDoor() {
    // A car's door: the latch's short metal click, then the deep thump of a
    // heavy door shutting in its frame (no creak: it swings on firm hinges).
    std::vector<float> out(samples(0.32f));
    Noise noise;
    for (int i = 0; i < samples(0.02f); ++i) {
        const float t = static_cast<float>(i) / kRate;
        out[i] = 0.25f * std::exp(-t * 250) * (std::sin(2 * kPi * 2600 * t) + 0.5f * noise.next());
    }
    float low = 0;
    const int from = samples(0.025f);
    // The thump starts 5 ms after the click ends and fills what is left of the buffer. Its sine's
    // phase is (70 - 25t) * t, so the pitch heard falls twice as fast as the 25 suggests, from 70
    // Hz to about 55.
    for (int i = 0; from + i < static_cast<int>(out.size()); ++i) {
        const float t = static_cast<float>(i) / kRate;
        low += 0.05f * (noise.next() - low);
        out[from + i] +=
            std::exp(-t * 22) * (0.5f * std::sin(2 * kPi * (70 - 25 * t) * t) + 0.6f * low);
    }
    return out;
}

std::vector<float> tick() {
    std::vector<float> out(samples(0.025f));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        // Taking only the sign of the sine makes a square wave, harsher than the sine of click().
        out[i] = 0.3f * std::exp(-t * 120) * (std::sin(2 * kPi * 1000 * t) > 0 ? 1.0f : -1.0f);
    }
    return out;
}

std::vector<float> win() {
    std::vector<float> out;
    // Notes start 0.13 s apart but last 0.2 s, so each rings into the next; the last holds for 0.6
    // s.
    const int notes[] = {3, 7, 10, 15};  // C5 E5 G5 C6
    for (int i = 0; i < 4; ++i)
        addNote(out, 0.13f * static_cast<float>(i), i == 3 ? 0.6f : 0.2f, noteHz(notes[i]), 0.22f);
    return out;
}

std::vector<float> fail() {
    std::vector<float> out;
    const int notes[] = {-2, -5, -9};  // G4 E4 C4, falling
    for (int i = 0; i < 3; ++i)
        addNote(out, 0.22f * static_cast<float>(i), i == 2 ? 0.7f : 0.25f, noteHz(notes[i]), 0.22f);
    return out;
}

std::vector<float> machine() {
    std::vector<float> out(samples(1.5f));
    Noise noise;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        // Fades in and out over a quarter of a second, so the hum neither starts nor stops with a
        // click.
        const float env = std::min(1.0f, t * 4) * std::min(1.0f, (1.5f - t) * 4);
        out[i] = env * (0.12f * std::sin(2 * kPi * 55 * t) + 0.03f * noise.next());
    }
    return out;
}

std::vector<float> music() {
    // Four bars of a slow arpeggio (C, A minor, F, G), looped on the menus.
    std::vector<float> out(samples(8.0f), 0.0f);
    const int chords[4][3] = {{-9, -5, -2}, {-12, -9, -5}, {-16, -12, -9}, {-14, -10, -7}};
    for (int bar = 0; bar < 4; ++bar)
        for (int beat = 0; beat < 8; ++beat) {
            // The three chord notes repeat through the bar, and the last two beats go up an
            // octave: in the first bar, beat 6 plays -9 + 12 = 3.
            const int note = chords[bar][beat % 3] + (beat >= 6 ? 12 : 0);
            addNote(out, static_cast<float>(bar) * 2 + 0.25f * static_cast<float>(beat), 0.5f,
                    noteHz(note), 0.05f, 0.02f);
        }
    // The last note starts at 7.75 s and rings to 8.25 s, so addNote has grown the buffer; cutting
    // it back keeps the loop at exactly four bars of two seconds.
    out.resize(samples(8.0f));
    return out;
}

}  // namespace

std::map<std::string, std::vector<float>> makeSounds() {
    return {{"click", click()},      {"step", step()},       {"door", door()},
            {"car_door", carDoor()}, {"tick", tick()},       {"win", win()},
            {"fail", fail()},        {"machine", machine()}, {"music", music()}};
}

// ---- Mixer ---------------------------------------------------------------------

Mixer::Mixer() : sounds_(makeSounds()) {}

// Clips that have ended are dropped at the end of mix(), so the count goes down only when the
// device pulls.
int Mixer::voices() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<int>(voices_.size());
}

void Mixer::play(const std::string& sound) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto it = sounds_.find(sound);
    // "music" is refused here because it loops under its own gain in mix(), switched by
    // setMusic().
    if (it == sounds_.end() || sound == "music") return;
    // A burst of presses keeps the newest sounds.
    if (voices_.size() >= 16) voices_.erase(voices_.begin());
    // The voice points into the map, which is not changed after construction, so the pointer stays
    // valid while the clip plays.
    voices_.push_back({&it->second, 0});
}

void Mixer::setEngine(bool on, float speed) {
    std::lock_guard<std::mutex> hold(mutex_);
    engineOn_ = on;
    // The sign is dropped, so a car in reverse hums like one going forward.
    engineSpeed_ = std::abs(speed);
}

void Mixer::setMusic(bool on) {
    std::lock_guard<std::mutex> hold(mutex_);
    musicOn_ = on;
}

void Mixer::setVolume(float v) {
    std::lock_guard<std::mutex> hold(mutex_);
    volume_ = std::clamp(v, 0.0f, 1.0f);
}

void Mixer::mix(float* out, int count) {
    std::lock_guard<std::mutex> hold(mutex_);
    const std::vector<float>& loop = sounds_.at("music");
    // The hum reaches its highest pitch and loudness at 25 m/s.
    const float rise = std::min(1.0f, engineSpeed_ / 25.0f);
    for (int i = 0; i < count; ++i) {
        // The gains ease per sample, so their pace does not depend on the buffer's size: the
        // volume's time constant is 500 samples, about 11 ms, the engine's about 23 ms and the
        // music's about 45 ms.
        gain_ += (volume_ - gain_) * 0.002f;
        // Easing alone only creeps toward the target; the snap makes a volume of 0 truly silent.
        if (std::abs(volume_ - gain_) < 1e-3f) gain_ = volume_;
        musicGain_ += ((musicOn_ ? 1.0f : 0.0f) - musicGain_) * 0.0005f;
        engineGain_ += ((engineOn_ ? 0.1f + 0.1f * rise : 0.0f) - engineGain_) * 0.001f;
        float v = 0;
        for (Voice& voice : voices_)
            if (voice.at < voice.clip->size()) v += (*voice.clip)[voice.at++];
        if (musicGain_ > 1e-4f) v += musicGain_ * loop[musicAt_];
        // The loop moves on even while silent, so music switched on again comes in wherever the
        // loop has got to.
        musicAt_ = (musicAt_ + 1) % loop.size();
        if (engineGain_ > 1e-4f) {
            // A low buzz whose pitch rises with the speed, softened.
            enginePhase_ += (45 + 110 * rise) / kRate;
            enginePhase_ -= std::floor(enginePhase_);
            engineLow_ += 0.15f * ((2 * enginePhase_ - 1) - engineLow_);
            v += engineGain_ * engineLow_;
        }
        // Several voices together can pass full scale, so the sum is cut to the range after the
        // volume is applied.
        out[i] = std::clamp(v * gain_, -1.0f, 1.0f);
    }
    // Erasing waits until the buffer is full, as a clip may end halfway through it; the check on
    // `at` above keeps such a voice silent until then.
    std::erase_if(voices_, [](const Voice& v) { return v.at >= v.clip->size(); });
}

// ---- WorldSounds -----------------------------------------------------------------

WorldSounds::WorldSounds(World& world, const Sounds& cues, Mixer& mixer)
    : world_(world), cues_(cues), mixer_(mixer), self_(std::make_shared<WorldSounds*>(this)) {
    // The sink holds only a weak pointer: a strong one would keep the shared cell alive for as
    // long as the trace keeps the sink.
    std::weak_ptr<WorldSounds*> self = self_;
    world_.trace().addSink([self](const TraceEvent& e) {
        if (const auto live = self.lock(); live && *live) (*live)->onEvent(e);
    });
}

WorldSounds::~WorldSounds() {
    *self_ = nullptr;
}

void WorldSounds::onEvent(const TraceEvent& e) {
    const std::string sound = cues_.soundFor(e.event, e.fields);
    if (!sound.empty()) mixer_.play(sound);
}

void WorldSounds::frameDone(float dt) {
    // Footsteps while someone walks on their own feet.
    bool walking = false;
    for (const CharacterWalker* w : world_.findObjectsOfType<CharacterWalker>()) {
        const Rigidbody* rb = w->getComponent<Rigidbody>();
        if (!w->isActiveAndEnabled() || !rb || rb->isKinematic()) continue;
        const glm::vec3 v = rb->velocity();
        // Only level speed counts, so falling straight down makes no footsteps. All walkers share
        // one timer and one sound.
        walking = walking || glm::length(glm::vec2(v.x, v.z)) > 0.5f;
    }
    // Standing still holds the timer at 0.4, so the first step sounds almost at once: at 60 frames
    // a second, on the second walking frame (0.4 + 2/60 = 0.433). Later steps come at least 0.42 s
    // apart.
    stepTimer_ = walking ? stepTimer_ + dt : 0.4f;
    if (walking && stepTimer_ >= 0.42f) {
        mixer_.play("step");
        stepTimer_ = 0;
    }
    // The engine of the car a player drives.
    bool driving = false;
    float speed = 0;
    for (const Vehicle* v : world_.findObjectsOfType<Vehicle>())
        if (v->isActiveAndEnabled() && v->playerControl() && !v->controls.handle().isNull()) {
            driving = true;
            // With several driven cars, the last one found sets the speed.
            speed = v->speed();
        }
    // A stopped time scale silences the hum, so a paused game does not drone on.
    mixer_.setEngine(driving && world_.timeScale() > 0, speed);
    const Scene* scene = world_.activeScene();
    mixer_.setMusic(scene && std::find(cues_.musicScenes.begin(), cues_.musicScenes.end(),
                                       scene->name) != cues_.musicScenes.end());
    mixer_.setVolume(world_.masterVolume());
}

// ---- SoundDevice -----------------------------------------------------------------

std::unique_ptr<SoundDevice> SoundDevice::open(Mixer& mixer, std::string& whyNot) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        whyNot = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SoundDevice> d(new SoundDevice(mixer));
    // No changes to the format are allowed, so SDL converts for the hardware and pull() can rely
    // on mono floats at kSoundRate. A buffer of 1024 samples is about 23 ms of sound.
    SDL_AudioSpec want{}, have{};
    want.freq = kSoundRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = &SoundDevice::pull;
    want.userdata = d.get();
    d->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (d->device_ == 0) {
        whyNot = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // SDL opens a device paused; the callback starts to run from here, so `d` must be complete by
    // now.
    SDL_PauseAudioDevice(d->device_, 0);
    return d;
}

SoundDevice::~SoundDevice() {
    // The device goes before the subsystem, and before this object, which the callback reaches
    // through its user data.
    if (device_) SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SoundDevice::pull(void* self, unsigned char* stream, int bytes) {
    auto* d = static_cast<SoundDevice*>(self);
    // SDL counts in bytes: 4096 of them are 1024 samples.
    d->mixer_.mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(sizeof(float)));
}

}  // namespace engine::window
