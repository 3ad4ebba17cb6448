// The sounds the program makes and what the mixer lets through: every
// sound is there and heard, the listener's volume silences all of it, and
// a world's events reach the mixer through the build's cues.
#include "engine/window/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/content/build.h"
#include "engine/core/world.h"

namespace {

using engine::window::kSoundRate;
using engine::window::Mixer;

// Mixes the given stretch of sound and returns its largest absolute sample. It also moves the
// mixer on by that time, so some callers use it only to let sounds run and ignore the result.
float peak(Mixer& m, float seconds) {
    std::vector<float> out(static_cast<std::size_t>(seconds * kSoundRate));
    m.mix(out.data(), static_cast<int>(out.size()));
    float p = 0;
    for (float v : out) p = std::max(p, std::abs(v));
    return p;
}

TEST(Sound, EverySoundACueMayNameIsMadeShortAndAudible) {
    const auto sounds = engine::window::makeSounds();
    for (const std::string& name : engine::soundNames()) {
        SCOPED_TRACE(name);
        // Checked first, because at() throws for a missing name.
        ASSERT_TRUE(sounds.count(name));
        const std::vector<float>& s = sounds.at(name);
        EXPECT_GT(s.size(), 0.01 * kSoundRate);
        EXPECT_LT(s.size(), 2.0 * kSoundRate) << "a cue's sound is short";
        float p = 0;
        for (float v : s) p = std::max(p, std::abs(v));
        EXPECT_GT(p, 0.05f);
        EXPECT_LE(p, 1.0f);
    }
    ASSERT_TRUE(sounds.count("music"));
    // The length is exact: eight seconds of samples at the mixer's rate.
    EXPECT_EQ(sounds.at("music").size(), 8u * kSoundRate) << "the menu loop";
}

TEST(Sound, TheMixerPlaysWhatItIsGivenAtTheListenersVolume) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, as none of the lambdas captures anything.
        void (*set)(Mixer&);
        bool heard;
    };
    const Case cases[] = {
        {"a jingle", [](Mixer& m) { m.play("win"); }, true},
        {"a name it does not make", [](Mixer& m) { m.play("trumpet"); }, false},
        {"the menu music", [](Mixer& m) { m.setMusic(true); }, true},
        {"the engine of a driven car", [](Mixer& m) { m.setEngine(true, 12); }, true},
        {"nothing", [](Mixer&) {}, false},
        {"a jingle at volume 0",
         [](Mixer& m) {
             m.setVolume(0);
             m.play("win");
         },
         false},
        {"music and engine at volume 0",
         [](Mixer& m) {
             m.setVolume(0);
             m.setMusic(true);
             m.setEngine(true, 20);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new mixer for each case, so no volume, music or voice carries over.
        Mixer m;
        c.set(m);
        // The result is dropped: this stretch may still hold the fade down to volume 0.
        peak(m, 0.1f);  // volume changes ease in over a few milliseconds
        EXPECT_EQ(peak(m, 1.5f) > 0.01f, c.heard);
    }
}

TEST(Sound, FinishedSoundsLeaveTheMixerAndSilenceFollows) {
    Mixer m;
    m.play("click");
    m.play("tick");
    EXPECT_EQ(m.voices(), 2);
    // Longer than either sound, so both voices finish and are removed.
    peak(m, 0.2f);
    EXPECT_EQ(m.voices(), 0);
    EXPECT_EQ(peak(m, 0.2f), 0.0f);
    // A burst of presses keeps the newest sixteen.
    for (int i = 0; i < 40; ++i) m.play("click");
    EXPECT_EQ(m.voices(), 16);
    // Even sixteen clicks at once must stay within full scale.
    EXPECT_LE(peak(m, 0.1f), 1.0f);
}

TEST(Sound, AWorldsEventsAndVolumeReachTheMixer) {
    engine::World world;
    engine::Sounds cues;
    cues.cues = {engine::SoundCue{"click", {}, "click"}};
    Mixer m;
    {
        engine::window::WorldSounds sounds(world, cues, m);
        // Only the click event has a cue; the scene event starts nothing, so one voice is counted.
        world.trace().emit("click", {{"path", "/A"}});
        world.trace().emit("scene", {{"name", "S"}});
        EXPECT_EQ(m.voices(), 1);
        world.setMasterVolume(0);
        // The world's volume is handed to the mixer here, and the next stretch lets the change
        // settle.
        sounds.frameDone(1.0f / 60);
        peak(m, 0.1f);
        world.trace().emit("click", {{"path", "/A"}});
        EXPECT_EQ(peak(m, 0.2f), 0.0f) << "the master volume at 0 is silence";
    }
    // Gone, it hears nothing more.
    world.trace().emit("click", {{"path", "/A"}});
    // The silent click before has run out by now, so a voice here could only come from the last
    // event.
    EXPECT_EQ(m.voices(), 0);
}

}  // namespace
