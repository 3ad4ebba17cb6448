// Which sound a trace event makes, as a build's cues say, and the cues a
// designer gets wrong, refused with the key and what was expected.
#include <string>

#include "engine/content/build.h"
#include "engine/content/content_library.h"
#include "tests/engine/core/core_fixture.h"

using namespace coretest;

namespace {

// Does for "sounds" what a build file needs around it: one empty scene and the given cues.
class BuildSounds : public CoreTest {
protected:
    // The text goes in as raw JSON, so a case can also pass a value of the wrong kind, such as an
    // array.
    engine::Build load(const std::string& sounds) {
        dir.write("content/scenes/s.json", R"({"objects": []})");
        dir.write(
            "content/builds/t.json",
            R"({"scenes": [{"name": "S", "file": "scenes/s.json"}], "sounds": )" + sounds + "}");
        return engine::loadBuild(dir.path() / "content", "t");
    }
};

// A cue applies when the event name is the same and each further field it names is in the event
// with an equal value; a list of values accepts any one of them. So "0:01" ticks because it is in
// the cue's list, "0:03" does not, and the click cue, which names no path, answers for any button.
TEST_F(BuildSounds, AnEventMakesTheSoundOfTheFirstCueItMatches) {
    const engine::Build b = load(R"({
      "cues": [
        {"event": "active", "path": "/Win", "active": true, "sound": "win"},
        {"event": "text", "path": "/Timr", "text": ["0:02", "0:01"], "sound": "tick"},
        {"event": "click", "sound": "click"}
      ],
      "music": {"scenes": ["Menu"]}
    })");
    using Fields = nlohmann::ordered_json;
    // An empty sound means that no cue matched.
    struct Case {
        const char* event;
        Fields fields;
        const char* sound;
    };
    const Case cases[] = {
        {"active", {{"path", "/Win"}, {"active", true}}, "win"},
        {"active", {{"path", "/Win"}, {"active", false}}, ""},
        {"active", {{"path", "/Fail"}, {"active", true}}, ""},
        {"text", {{"path", "/Timr"}, {"text", "0:01"}}, "tick"},
        {"text", {{"path", "/Timr"}, {"text", "0:03"}}, ""},
        {"text", {{"text", "0:01"}}, ""},  // a field the cue names is missing
        {"click", {{"path", "/Any/Button"}}, "click"},
        {"scene", {{"name", "Menu"}}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(b.sounds.soundFor(c.event, c.fields), c.sound) << c.event << " " << c.fields;
    // Music is chosen by scene name, apart from the cues: "Menu" is listed here, yet its "scene"
    // event above makes no sound.
    EXPECT_EQ(b.sounds.musicScenes, (std::vector<std::string>{"Menu"}));
}

TEST_F(BuildSounds, MistakesAreRefusedNamingTheKey) {
    struct Case {
        const char* sounds;
        const char* expected;
    };
    // Covers the whole block, then single cues, then the music. The unknown sound's message must
    // list the accepted names in this order, so adding a sound to the engine may mean changing
    // this row.
    const Case cases[] = {
        {R"([])", "t.json: sounds: expected an object with \"cues\" and \"music\""},
        {R"({"cue": []})", "sounds: unknown key \"cue\" (expected cues, music)"},
        {R"({"cues": [{"sound": "click"}]})", "sounds.cues[0]: expected {\"event\""},
        {R"({"cues": [{"event": "click", "sound": "bang"}]})",
         "sounds.cues[0].sound: unknown sound \"bang\" (expected click, step, door, car_door, "
         "tick, "
         "win, fail, machine)"},
        {R"({"cues": [{"event": "text", "text": [], "sound": "tick"}]})",
         "sounds.cues[0].text: expected one value or a non-empty list of values"},
        {R"({"music": ["Menu"]})", "sounds.music: expected {\"scenes\": [scene names]}"},
        {R"({"music": {"scenes": [3]}})", "sounds.music.scenes[0]: expected a scene name"},
    };
    for (const Case& c : cases) {
        try {
            load(c.sounds);
            ADD_FAILURE() << c.sounds << ": loaded";
        } catch (const engine::ContentError& e) {
            // Compares a fragment, since the message also carries the file name.
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
                << c.sounds << "\n  " << e.what();
        }
    }
}

}  // namespace
