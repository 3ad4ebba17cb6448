// The generic singleton base: found, created, doubled and refused after
// shutdown, each with its "[Singleton]" line.
#include "game/services/singleton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/engine.h"

namespace singletontest {

// Exercises the singleton base through an empty type made for these tests. Instance(world) looks
// for an existing object, creates one if there is none, and refuses once the type has been shut
// down. That state belongs to the type and not to the world, so the fixture resets it before and
// after each test. The log sink records each line with its level, and the tests compare the whole
// log, which also shows when a call stays silent.
struct Jukebox : game::Singleton<Jukebox> {};

struct Line {
    engine::LogLevel level;
    std::string text;
    // Lets whole logs be compared as vectors, level and text together.
    bool operator==(const Line&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Line.
// Without it a failed comparison would not print readable lines.
void PrintTo(const Line& l, std::ostream* os) {
    *os << engine::logLevelName(l.level) << ": " << l.text;
}

class SingletonTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::registerEngineTypes();
        // Jukebox exists only in this test, so registerEngineTypes() does not cover it.
        engine::Registry::get().add<Jukebox>("Jukebox");
        // A shutdown seen by an earlier test would otherwise make each Instance() call here
        // refuse.
        Jukebox::resetForNewRun();
        world.log().addSink([this](engine::LogLevel l, std::string_view m) {
            log.push_back({l, std::string(m)});
        });
    }
    void TearDown() override { Jukebox::resetForNewRun(); }
    Jukebox* place(const std::string& name) {
        return world.createObject(name)->addComponent<Jukebox>();
    }

    engine::World world;
    std::vector<Line> log;
};

// The type name as the base writes it in its messages, namespace included.
const std::string kName = "singletontest::Jukebox";

TEST_F(SingletonTest, TheOneInTheSceneIsUsedAndLoggedOnce) {
    Jukebox* placed = place("Music");
    EXPECT_EQ(Jukebox::Instance(world).get(), placed);
    // The second call returns the remembered object without logging, so the log below has one
    // line.
    EXPECT_EQ(Jukebox::Instance(world).get(), placed);
    EXPECT_EQ(log, (std::vector<Line>{{engine::LogLevel::Info,
                                       "[Singleton] Using instance already created: Music"}}));
}

TEST_F(SingletonTest, WithNoneOneIsCreatedOnAnObjectThatSurvivesLoads) {
    Jukebox* made = Jukebox::Instance(world).get();
    ASSERT_NE(made, nullptr);
    engine::Object& holder = made->object();
    // The created object is named after the type with "~" in front.
    EXPECT_EQ(holder.name(), "~" + kName);
    ASSERT_NE(holder.scene(), nullptr);
    // Surviving a load is a property of the scene the object is in, not of the object itself.
    EXPECT_TRUE(holder.scene()->keepAlive);
    EXPECT_EQ(
        log,
        (std::vector<Line>{{engine::LogLevel::Info, "[Singleton] An instance of " + kName +
                                                        " is needed in the scene, so '~" + kName +
                                                        " (engine::Object)' was created with "
                                                        "DontDestroyOnLoad."}}));
    EXPECT_EQ(Jukebox::Instance(world).get(), made);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(SingletonTest, TwoInTheSceneIsAnErrorAndOneOfThemIsReturned) {
    Jukebox* a = place("A");
    Jukebox* b = place("B");
    Jukebox* got = Jukebox::Instance(world).get();
    // Which of the two comes back is left open, so callers must not count on the first one placed.
    EXPECT_TRUE(got == a || got == b);
    EXPECT_EQ(log,
              (std::vector<Line>{
                  {engine::LogLevel::Error,
                   "[Singleton] Something went really wrong  - there should never be more than 1 "
                   "singleton! Reopenning the scene might fix it."}}));
    EXPECT_EQ(world.findObjectsOfType<Jukebox>().size(), 2u);  // neither was destroyed
}

TEST_F(SingletonTest, OnceOneIsDestroyedEveryCallRefuses) {
    const Line refusal{engine::LogLevel::Warning,
                       "[Singleton] Instance '" + kName +
                           "' already destroyed on application quit. Won't create again "
                           "- returning null."};
    // By destruction during the run, and by the explicit shutdown call.
    for (bool explicitCall : {false, true}) {
        SCOPED_TRACE(explicitCall ? "applicationQuitting()" : "destroyed");
        // Lifts the refusal left by the first pass, so that the next line can create an object
        // again.
        Jukebox::resetForNewRun();
        // Nothing is in the scene at this point, so Instance() makes the object that is then shut
        // down.
        engine::Object* holder = &Jukebox::Instance(world)->object();
        if (explicitCall) {
            // The object itself is still alive afterwards. The call alone is enough to cause the
            // refusal.
            Jukebox::applicationQuitting();
        } else {
            world.destroy(holder);
            world.step(0.25f);
        }
        // Drops the line logged on creation.
        log.clear();
        EXPECT_FALSE(Jukebox::Instance(world));
        EXPECT_FALSE(Jukebox::Instance(world));
        // Unlike the "already created" line, the refusal is logged on each call.
        EXPECT_EQ(log, (std::vector<Line>{refusal, refusal}));
        // In this pass the holder has not been destroyed yet.
        if (explicitCall) world.destroy(holder);
        world.step(0.25f);
    }
}

}  // namespace singletontest
