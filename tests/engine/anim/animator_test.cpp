/*
 * Checks the Animator's state machine: how parameters, triggers and exit times move it between
 * states, how playback time is counted, and which controllers are refused. The fixture loads one
 * object with a shared sample controller through the scene loader and records each state change
 * and warning. Tests set parameters or call play(), then advance the world in fixed steps.
 * Parameters act on the next step, while play() changes the state at once. The last tests load
 * faulty controllers and controllers kept in files, and compare the error text.
 */
#include "engine/anim/animator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/content/content_library.h"
#include "engine/content/scene_loader.h"
#include "engine/core/world.h"
#include "engine/engine.h"

namespace {

using engine::Animator;
using engine::Object;
using nlohmann::json;

// Steps of 1/8 s add up exactly, so exit times land on a known frame.
constexpr float kStep = 0.125f;

// Idle is the hub: a bool leads to Carry and back, and the value 2 of an int leads to Drive and
// back. The trigger leads from any state to Jump, which runs to its end and goes on to Land. Land
// returns to Idle only when half of it has played and Speed is below 0.1; with the default Speed
// of 1.5 it stays put. CarStatus has no default, so that the implied 0 can be checked.
const json kController = json::parse(R"({
  "parameters": [
    {"name": "Carrying", "type": "bool", "default": false},
    {"name": "CarStatus", "type": "int"},
    {"name": "Speed", "type": "float", "default": 1.5},
    {"name": "Go", "type": "trigger"}
  ],
  "states": [
    {"name": "Idle", "length": 1, "loop": true},
    {"name": "Carry", "length": 2},
    {"name": "Drive", "length": 1, "speed": 2},
    {"name": "Jump", "length": 0.5},
    {"name": "Land", "length": 1}
  ],
  "default": "Idle",
  "transitions": [
    {"from": "Idle", "to": "Carry", "conditions": [{"param": "Carrying", "is": true}]},
    {"from": "Carry", "to": "Idle", "conditions": [{"param": "Carrying", "is": false}]},
    {"from": "Idle", "to": "Drive", "conditions": [{"param": "CarStatus", "equals": 2}]},
    {"from": "Drive", "to": "Idle", "conditions": [{"param": "CarStatus", "notEquals": 2}]},
    {"from": "any", "to": "Jump", "conditions": [{"param": "Go"}]},
    {"from": "Jump", "to": "Land", "exitTime": 1.0},
    {"from": "Land", "to": "Idle", "exitTime": 0.5, "conditions": [{"param": "Speed", "less": 0.1}]}
  ]
})");

// `controller` may be an inline definition or a string with the path of a controller file. The
// extra braces around the component make "components" an array with one object in it.
json animatorObject(const json& controller) {
    return {{"name", "Worker"},
            {"components", {{{"type", "Animator"}, {"controller", controller}}}}};
}

class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::registerEngineTypes();
        // The sink is in place before the object is created, yet the lists expected below do not
        // begin with "Idle": entering the default state is not traced, only later changes are.
        world.trace().addSink([this](const engine::TraceEvent& e) {
            if (e.event == "animator") states.push_back(e.fields["state"].get<std::string>());
        });
        world.log().addSink([this](engine::LogLevel level, std::string_view m) {
            if (level == engine::LogLevel::Warning) warnings.emplace_back(m);
        });
        Object* o = nullptr;
        auto errors =
            engine::instantiateObject(world, animatorObject(kController), nullptr, "test", &o);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use `anim`
        // without checking it.
        ASSERT_TRUE(errors.empty()) << errors.front();
        anim = o->getComponent<Animator>();
        ASSERT_NE(anim, nullptr);
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) world.step(kStep);
    }

    engine::World world;
    Animator* anim = nullptr;
    std::vector<std::string> states, warnings;
};

TEST_F(AnimatorTest, StartsInTheDefaultStateWithDefaultParameters) {
    EXPECT_EQ(anim->currentState(), "Idle");
    EXPECT_FALSE(anim->getBool("Carrying"));
    EXPECT_EQ(anim->getInteger("CarStatus"), 0);
    EXPECT_FLOAT_EQ(anim->getFloat("Speed"), 1.5f);
    EXPECT_TRUE(anim->hasParameter("Go"));
    EXPECT_FALSE(anim->hasParameter("Jumping"));
}

// A parameter has no effect until the next step. CarStatus 1 leaves Idle alone because the
// transition asks for exactly 2, and Drive then holds until the value is something other than 2.
TEST_F(AnimatorTest, BoolAndIntConditionsMoveBetweenStates) {
    anim->setBool("Carrying", true);
    steps(1);
    EXPECT_TRUE(anim->isInState("Carry"));
    anim->setBool("Carrying", false);
    steps(1);
    EXPECT_TRUE(anim->isInState("Idle"));

    anim->setInteger("CarStatus", 1);
    steps(2);
    EXPECT_TRUE(anim->isInState("Idle"));
    anim->setInteger("CarStatus", 2);
    steps(1);
    EXPECT_TRUE(anim->isInState("Drive"));
    steps(3);  // holds while the condition to leave is false
    EXPECT_TRUE(anim->isInState("Drive"));
    anim->setInteger("CarStatus", 0);
    steps(1);
    EXPECT_EQ(states, (std::vector<std::string>{"Carry", "Idle", "Drive", "Idle"}));
}

TEST_F(AnimatorTest, TriggerIsConsumedByTheTransitionThatUsesIt) {
    anim->setTrigger("Go");
    steps(1);
    EXPECT_TRUE(anim->isInState("Jump"));
    // Jump lasts 0.5 s; its exit time 1.0 is reached on the fourth step.
    steps(3);
    EXPECT_TRUE(anim->isInState("Jump"));
    EXPECT_FLOAT_EQ(anim->normalizedTime(), 0.75f);
    steps(1);
    EXPECT_TRUE(anim->isInState("Land"));
    // Four steps bring Land to 0.5, its exit time, but Speed is still 1.5 and so the condition
    // keeps it there.
    steps(4);
    // Had the trigger stayed set, any-state would have jumped again.
    EXPECT_EQ(states, (std::vector<std::string>{"Jump", "Land"}));

    // A trigger withdrawn before the next step leaves no trace: the any-state transition does not
    // fire.
    anim->setTrigger("Go");
    anim->resetTrigger("Go");
    steps(2);
    EXPECT_TRUE(anim->isInState("Land"));
}

// The second trigger is set while Jump is already playing. A restart would put the time back to 0
// and trace "Jump" a second time.
TEST_F(AnimatorTest, AnyStateDoesNotRestartTheStateItLeadsTo) {
    anim->setTrigger("Go");
    steps(2);
    ASSERT_TRUE(anim->isInState("Jump"));
    anim->setTrigger("Go");
    steps(1);
    EXPECT_FLOAT_EQ(anim->normalizedTime(), 0.5f);  // two steps of 1/8 s over 0.5 s
    EXPECT_EQ(states, std::vector<std::string>{"Jump"});
}

TEST_F(AnimatorTest, ExitTimeAndConditionMustBothHold) {
    // play() enters Land before any step, so the first step already counts: three steps make
    // 0.375, and the fourth reaches the exit time of 0.5.
    anim->play("Land");
    anim->setFloat("Speed", 0.0f);
    steps(3);  // 0.375 of Land
    EXPECT_TRUE(anim->isInState("Land"));
    steps(1);
    EXPECT_TRUE(anim->isInState("Idle"));

    anim->play("Land");
    anim->setFloat("Speed", 1.0f);
    // Eight steps play Land to 1.0, twice its exit time. Speed 1.0 is not below 0.1, so passing
    // the exit time is not enough by itself.
    steps(8);  // past the exit time, but too fast
    EXPECT_TRUE(anim->isInState("Land"));
}

TEST_F(AnimatorTest, NormalizedTimeCountsLoopsAndFollowsSpeeds) {
    // The time is not wrapped at the end of a loop: the whole part counts finished passes and the
    // fraction is the position in the current one.
    steps(20);  // 2.5 s of a 1 s looping state
    EXPECT_FLOAT_EQ(anim->normalizedTime(), 2.5f);

    // The second argument is a starting point as a fraction of the state, not in seconds: 0.5 is
    // one second into Carry's two.
    anim->play("Carry", 0.5f);
    EXPECT_FLOAT_EQ(anim->normalizedTime(), 0.5f);
    EXPECT_FLOAT_EQ(anim->currentStateLength(), 2.0f);
    anim->setSpeed(2);
    anim->setBool("Carrying", true);  // keeps Carry from returning to Idle
    steps(4);                         // 0.5 s at double speed = another half of Carry
    EXPECT_FLOAT_EQ(anim->normalizedTime(), 1.0f);

    // Drive plays at speed 2: one pass takes half its length, times the animator speed.
    anim->setSpeed(1);
    // Without this the first step would leave Drive again, since its way back to Idle is open
    // whenever CarStatus is not 2.
    anim->setInteger("CarStatus", 2);
    anim->play("Drive");
    EXPECT_FLOAT_EQ(anim->currentStateLength(), 0.5f);
    // Two steps are 0.25 s, and at the state's speed of 2 they cover 0.5 of its length of 1.
    steps(2);
    EXPECT_FLOAT_EQ(anim->normalizedTime(), 0.5f);
}

// Setting a parameter that is unknown or of another type, or playing an unknown state, leaves the
// animator as it was.
TEST_F(AnimatorTest, UnknownNamesWarnOnceAndChangeNothing) {
    anim->setBool("Jumping", true);
    anim->setBool("Jumping", true);
    EXPECT_FALSE(anim->getBool("Jumping"));
    anim->setInteger("Carrying", 3);  // a bool, not an int
    EXPECT_FALSE(anim->getBool("Carrying"));
    anim->play("Fly");
    EXPECT_EQ(anim->currentState(), "Idle");
    // Four bad calls give three warnings, because the repeated "Jumping" is reported once.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[0].find("\"Jumping\""), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("Carrying"), std::string::npos) << warnings[1];
    EXPECT_NE(warnings[2].find("\"Fly\""), std::string::npos) << warnings[2];
}

// While the object is inactive neither time nor transitions advance, but the parameter is stored.
// The first step after reactivation acts on it.
TEST_F(AnimatorTest, ParametersSetWhileInactiveWaitForReactivation) {
    anim->object().setActive(false);
    anim->setBool("Carrying", true);
    steps(4);
    EXPECT_TRUE(anim->isInState("Idle"));
    EXPECT_FLOAT_EQ(anim->normalizedTime(), 0.0f);
    anim->object().setActive(true);
    EXPECT_TRUE(anim->getBool("Carrying"));
    steps(1);
    EXPECT_TRUE(anim->isInState("Carry"));
}

// Without a controller the state name is empty, but isInState("") is still false, so an empty name
// can't be mistaken for a state. Setting a controller enters its default state at once, without a
// step.
TEST_F(AnimatorTest, WithoutControllerNothingHappens) {
    Object* o = world.createObject("Bare");
    Animator* bare = o->addComponent<Animator>();
    steps(2);
    EXPECT_EQ(bare->currentState(), "");
    EXPECT_FLOAT_EQ(bare->normalizedTime(), 0.0f);
    EXPECT_FALSE(bare->isInState(""));
    bare->setController(anim->controller());
    EXPECT_EQ(bare->currentState(), "Idle");
}

// ---- bad controllers -----------------------------------------------------------

struct BadCase {
    const char* name;
    const char* controller;
    // A fragment to look for in the reported errors, not the whole text.
    const char* message;
};

// Mistakes are located by their path inside the controller, such as
// transitions[0].conditions[0].param. Types are strict: `true` is no default for an int, 1.5 can't
// be compared with an int, and a float can't be tested with "equals". A trigger takes no
// comparison, while a bool must say which value it wants. A transition with neither conditions nor
// an exit time is refused, as it would fire as soon as its state was entered.
const BadCase kBadCases[] = {
    {"no states", R"({"parameters": []})", "missing \"states\""},
    {"empty states", R"({"states": []})", "at least one state"},
    {"duplicate state", R"({"states": [{"name": "A"}, {"name": "A"}]})",
     "states[1]: a second state named \"A\""},
    {"bad length", R"({"states": [{"name": "A", "length": 0}]})", "states[0].length"},
    {"unknown default", R"({"states": [{"name": "A"}], "default": "B"})",
     "default: no state named \"B\""},
    {"unknown top key", R"({"states": [{"name": "A"}], "layers": []})", "unknown key \"layers\""},
    {"bad parameter type",
     R"({"parameters": [{"name": "P", "type": "double"}], "states": [{"name": "A"}]})",
     "parameters[0].type"},
    {"default of wrong type",
     R"({"parameters": [{"name": "P", "type": "int", "default": true}], "states": [{"name": "A"}]})",
     "parameters[0].default: expected an int value"},
    {"unknown state in to",
     R"({"parameters": [{"name": "P", "type": "trigger"}], "states": [{"name": "A"}],
         "transitions": [{"from": "A", "to": "B", "conditions": [{"param": "P"}]}]})",
     "transitions[0].to: no state named \"B\""},
    {"unknown state in from",
     R"({"parameters": [{"name": "P", "type": "trigger"}], "states": [{"name": "A"}],
         "transitions": [{"from": "Z", "to": "A", "conditions": [{"param": "P"}]}]})",
     "transitions[0].from: no state named \"Z\""},
    {"unknown parameter",
     R"({"states": [{"name": "A"}, {"name": "B"}],
         "transitions": [{"from": "A", "to": "B", "conditions": [{"param": "Nope", "is": true}]}]})",
     "transitions[0].conditions[0].param: no parameter named \"Nope\""},
    {"is on an int",
     R"({"parameters": [{"name": "N", "type": "int"}], "states": [{"name": "A"}, {"name": "B"}],
         "transitions": [{"from": "A", "to": "B", "conditions": [{"param": "N", "is": true}]}]})",
     "\"N\" is an int parameter"},
    {"equals on a float",
     R"({"parameters": [{"name": "F", "type": "float"}], "states": [{"name": "A"}, {"name": "B"}],
         "transitions": [{"from": "A", "to": "B", "conditions": [{"param": "F", "equals": 1}]}]})",
     "\"F\" is a float parameter"},
    {"comparison on a trigger",
     R"({"parameters": [{"name": "T", "type": "trigger"}], "states": [{"name": "A"}, {"name": "B"}],
         "transitions": [{"from": "A", "to": "B", "conditions": [{"param": "T", "is": true}]}]})",
     "\"T\" is a trigger parameter"},
    {"bool without is",
     R"({"parameters": [{"name": "B", "type": "bool"}], "states": [{"name": "A"}, {"name": "C"}],
         "transitions": [{"from": "A", "to": "C", "conditions": [{"param": "B"}]}]})",
     "expected \"is\": true or false"},
    {"int equals a fraction",
     R"({"parameters": [{"name": "N", "type": "int"}], "states": [{"name": "A"}, {"name": "B"}],
         "transitions": [{"from": "A", "to": "B", "conditions": [{"param": "N", "equals": 1.5}]}]})",
     "\"equals\" expects an integer"},
    {"fires at once",
     R"({"states": [{"name": "A"}, {"name": "B"}], "transitions": [{"from": "A", "to": "B"}]})",
     "no conditions and no exitTime"},
};

TEST_F(AnimatorTest, BadControllersAreRejectedWithTheReason) {
    for (const BadCase& c : kBadCases) {
        SCOPED_TRACE(c.name);
        Object* o = nullptr;
        auto errors = engine::instantiateObject(world, animatorObject(json::parse(c.controller)),
                                                nullptr, "level.json", &o);
        ASSERT_FALSE(errors.empty());
        bool found = false;
        // One controller may give several errors, so the expected text may be in any of them. The
        // first must also name the component and property, Animator.controller, to lead the reader
        // to the right place in the scene.
        for (auto& e : errors) found = found || e.find(c.message) != std::string::npos;
        EXPECT_TRUE(found) << errors.front();
        EXPECT_NE(errors.front().find("Animator.controller"), std::string::npos) << errors.front();
    }
}

TEST_F(AnimatorTest, ControllerFileErrorsNameTheFile) {
    const auto root =
        std::filesystem::temp_directory_path() / ("animator_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "anims");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the loader opens it.
    std::ofstream(root / "anims" / "worker.json") << kController.dump();
    std::ofstream(root / "anims" / "broken.json")
        << R"({"states": [{"name": "A", "loop": "yes"}]})";
    // Controller paths in the objects below, such as "anims/worker.json", are resolved against
    // this folder.
    world.content().setRoot(root);

    Object* a = nullptr;
    Object* b = nullptr;
    EXPECT_TRUE(
        engine::instantiateObject(world, animatorObject("anims/worker.json"), nullptr, "t", &a)
            .empty());
    EXPECT_TRUE(
        engine::instantiateObject(world, animatorObject("anims/worker.json"), nullptr, "t", &b)
            .empty());
    // Stops the test here if either object is missing, since the next check dereferences both.
    ASSERT_TRUE(a && b);
    // One file, one controller: animators share it.
    EXPECT_EQ(a->getComponent<Animator>()->controller(), b->getComponent<Animator>()->controller());

    auto errors =
        engine::instantiateObject(world, animatorObject("anims/broken.json"), nullptr, "t");
    // The single error gives the controller file first and then the place inside it. "loop" holds
    // the string "yes", which is not accepted as a bool.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("anims/broken.json: states[0].loop"), std::string::npos) << errors[0];
    std::filesystem::remove_all(root);
}

}  // namespace
