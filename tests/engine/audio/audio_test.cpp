/*
 * Tests when an AudioSource counts as playing and when it starts a clip. The fixture registers the
 * engine types, then listens to the world's trace and notes each "audio" event as "path clip", so
 * a test can tell how often a source really started. Sources come from a JSON description or are
 * added to an object by hand. Game time moves only when a test calls world.step.
 */
#include "engine/audio/audio.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/content/scene_loader.h"
#include "engine/core/world.h"
#include "engine/engine.h"

namespace {

using engine::AudioSource;
using engine::Object;
using nlohmann::json;

// A quarter is exact in binary, so two steps add up to exactly the 0.5 length of the horn clip.
constexpr float kStep = 0.25f;

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::registerEngineTypes();
        world.trace().addSink([this](const engine::TraceEvent& e) {
            if (e.event == "audio")
                played.push_back(e.fields["path"].get<std::string>() + " " +
                                 e.fields["clip"].get<std::string>());
        });
    }
    AudioSource* load(const char* description) {
        // Stays null when nothing was built; load then returns null, which callers must check
        // before using the source.
        Object* o = nullptr;
        auto errors =
            engine::instantiateObject(world, json::parse(description), nullptr, "test", &o);
        EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
        return o ? o->getComponent<AudioSource>() : nullptr;
    }

    engine::World world;
    std::vector<std::string> played;
};

TEST_F(AudioTest, PlaysForItsLengthOfGameTime) {
    AudioSource* s =
        load(R"({"name":"Horn","components":[{"type":"AudioSource","clip":"horn","length":0.5}]})");
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->isPlaying());
    s->play();
    EXPECT_EQ(played, std::vector<std::string>{"/Horn horn"});
    world.step(kStep);
    EXPECT_TRUE(s->isPlaying());
    // A pause holds the sound where it is.
    world.setTimeScale(0);
    // Half the clip is left here, and these two steps would use it up if the time scale of 0 did
    // not hold it.
    world.step(kStep);
    world.step(kStep);
    EXPECT_TRUE(s->isPlaying());
    world.setTimeScale(1);
    world.step(kStep);
    EXPECT_FALSE(s->isPlaying());

    // Playing again restarts it from the beginning.
    s->play();
    world.step(kStep);
    s->play();
    // Without the restart this step would bring the clip to 0.25 + 0.25 = 0.5 and end it.
    world.step(kStep);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(played.size(), 3u);
    s->stop();
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, LoopingSourcePlaysUntilStopped) {
    AudioSource* s = load(
        R"({"name":"Music","components":[{"type":"AudioSource","clip":"theme","loop":true,"length":1}]})");
    s->play();
    // Twelve steps are 3 seconds, three times the clip's length of 1.
    for (int i = 0; i < 12; ++i) world.step(kStep);
    EXPECT_TRUE(s->isPlaying());
    s->stop();
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, SwitchedOffSourcesStaySilent) {
    struct Case {
        const char* name;
        std::function<void(AudioSource&)> switchOff;
    };
    const Case cases[] = {
        {"component disabled", [](AudioSource& s) { s.setEnabled(false); }},
        {"object inactive", [](AudioSource& s) { s.object().setActive(false); }},
        {"parent inactive", [](AudioSource& s) { s.object().parent()->setActive(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        played.clear();
        Object* holder = world.createObject("Holder");
        Object* o = world.createObject("Beep", holder);
        AudioSource* s = o->addComponent<AudioSource>();
        // Looping, so the sound can only end by being switched off, not by reaching its length.
        s->setLoop(true);
        s->play();
        ASSERT_TRUE(s->isPlaying());
        // Switching a source off silences what it was playing, too.
        c.switchOff(*s);
        EXPECT_FALSE(s->isPlaying());
        s->play();
        EXPECT_FALSE(s->isPlaying());
        // The one start is the play() made before switching off; the refused one leaves no event.
        EXPECT_EQ(played.size(), 1u);
        world.destroy(holder);
    }
}

TEST_F(AudioTest, PlayOnAwakePlaysEachTimeItIsSwitchedOn) {
    AudioSource* s = load(
        R"({"name":"Popup","components":[{"type":"AudioSource","clip":"ding","playOnAwake":true,"volume":0.5}]})");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(played, std::vector<std::string>{"/Popup ding"});
    s->object().setActive(false);
    s->object().setActive(true);
    EXPECT_EQ(played.size(), 2u);
    world.setMasterVolume(0.5f);
    // The source's own 0.5 times the master volume of 0.5.
    EXPECT_FLOAT_EQ(s->effectiveVolume(), 0.25f);
}

}  // namespace
