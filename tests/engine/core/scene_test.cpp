// Scene loads: the switch happens at the end of the frame, the caller's
// remaining steps still run, kept-alive objects survive, bad names change
// nothing, and asynchronous loads report progress.
#include "core_fixture.h"

using namespace coretest;
using engine::Object;

namespace {

struct Loader : engine::Component {
    std::string target;
    bool afterLoadRan = false;
    void Go() {
        // This only files the request. The component calling it belongs to the scene about to go,
        // and it stays alive until the switch at the end of the frame.
        world().loadScene(target);
        afterLoadRan = true;  // the rest of the caller's step still runs
    }
    void KeepMe() { world().keepAlive(&object()); }
};

class Scenes : public CoreTest {
protected:
    void SetUp() override {
        // The base setup comes first because it creates the world and registers Recorder, which
        // the scene files use.
        CoreTest::SetUp();
        engine::Registry::get()
            .add<Loader>("SceneLoaderProbe")
            .field("target", &Loader::target)
            .op("Go", &Loader::Go)
            .op("KeepMe", &Loader::KeepMe);
        dir.write("one.json", R"({"objects": [
            {"name": "One", "components": [{"type": "SceneLoaderProbe", "target": "Two"}, {"type": "Recorder", "id": "one"}]},
            {"name": "Service", "components": [{"type": "SceneLoaderProbe"}]}]})");
        dir.write(
            "two.json",
            R"({"objects": [{"name": "Two", "components": [{"type": "Recorder", "id": "two"}]}]})");
        // Two scene names share one file, so a test can load the same content again under another
        // name.
        useBuild({{"One", "one.json"}, {"Two", "two.json"}, {"Also Two", "two.json"}});
        ASSERT_TRUE(world->loadSceneNow("One"));
        // This frame uses up the start hooks, so journals in the tests below begin with updates
        // and show no "one.start".
        frames(1);
        journal().clear();
    }
    // The pointer belongs to the running scene. Once another scene has replaced it, findPath gives
    // null for this path, so call this before the switch.
    Loader* loader() { return world->findPath("/One")->getComponent<Loader>(); }
};

TEST_F(Scenes, ASynchronousLoadSwitchesAtTheEndOfTheFrame) {
    Loader* l = loader();
    l->Go();
    EXPECT_TRUE(l->afterLoadRan);
    EXPECT_EQ(world->activeScene()->name, "One") << "nothing changes before the frame ends";
    // One still gets its full update in this frame. Then the old scene is disabled and destroyed
    // before the new one is awoken, and two.start is left for the following frame.
    frames(1);
    EXPECT_EQ(world->activeScene()->name, "Two");
    EXPECT_EQ(world->findPath("/One"), nullptr);
    EXPECT_EQ(journal(), (std::vector<std::string>{"one.update", "one.onDisable", "one.onDestroy",
                                                   "two.awake", "two.onEnable"}));
}

TEST_F(Scenes, KeptAliveObjectsSurviveLoadsAndAreFoundAfterTheNewScene) {
    world->findPath("/Service")->getComponent<Loader>()->KeepMe();
    loader()->Go();
    frames(1);
    ASSERT_NE(world->findPath("/Service"), nullptr);
    EXPECT_TRUE(world->findPath("/Service")->activeInHierarchy());
    // Two entries: the loaded scene, and one more because of the kept object.
    ASSERT_EQ(world->scenes().size(), 2u);
    EXPECT_EQ(world->scenes()[0]->name, "Two") << "the loaded scene comes first in search order";
    // Reloading the same content again keeps exactly one service.
    ASSERT_TRUE(world->loadSceneNow("Also Two"));
    // The loader on One went with its scene and two.json holds none, so the one left is on
    // Service.
    EXPECT_EQ(world->findObjectsOfType<Loader>().size(), 1u);
}

TEST_F(Scenes, AnUnknownSceneNameIsLoggedAndChangesNothing) {
    EXPECT_FALSE(world->loadScene("Nowhere"));
    frames(1);
    EXPECT_EQ(world->activeScene()->name, "One");
    EXPECT_TRUE(loggedContains("Scene \"Nowhere\" is not in the build"));
    auto async = world->loadSceneAsync("Nowhere");
    // A failed asynchronous request still returns an object to inspect, with its failed flag set,
    // instead of null.
    EXPECT_TRUE(async->failed);
}

TEST_F(Scenes, AsynchronousLoadReportsProgressThenDone) {
    // At 1/60 second a frame, half a second is about 30 frames: enough for the three samples
    // wanted below and well under the limit of 100.
    world->setAsyncLoadSeconds(0.5);
    auto load = world->loadSceneAsync("Two");
    std::vector<float> seen;
    while (!load->done) {
        frames(1);
        seen.push_back(load->progress);
        // Turns a load that never finishes into a test failure instead of an endless loop.
        ASSERT_LT(seen.size(), 100u);
    }
    EXPECT_EQ(world->activeScene()->name, "Two");
    EXPECT_FLOAT_EQ(load->progress, 1.0f);
    ASSERT_GE(seen.size(), 3u);
    // The bound leaves out the last sample, which is the one that reaches 1. All earlier samples
    // must stay at or below 0.9 and never fall. Writing i + 1 on the left also avoids the unsigned
    // wrap of size() - 1 on an empty list.
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
        EXPECT_LE(seen[i], 0.9f);
        EXPECT_LE(seen[i], seen[i + 1]);
    }
}

TEST_F(Scenes, ABrokenSceneLeavesTheRunningSceneUntouched) {
    dir.write("broken.json",
              R"({"objects": [{"name": "X", "components": [{"type": "NoSuchType"}]}]})");
    // Replacing the build does not disturb the scene already running, so One is still active when
    // the broken load is tried.
    useBuild({{"One", "one.json"}, {"Broken", "broken.json"}});
    EXPECT_FALSE(world->loadSceneNow("Broken"));
    EXPECT_EQ(world->activeScene()->name, "One");
    EXPECT_NE(world->findPath("/One"), nullptr);
    EXPECT_EQ(world->findPath("/X"), nullptr);
    ASSERT_EQ(world->contentErrors().size(), 1u);
    EXPECT_NE(world->contentErrors()[0].find("unknown component type \"NoSuchType\""),
              std::string::npos);
    frames(2);
    // Setup cleared the journal and One holds the scene's only recorder, so two frames give
    // exactly two updates; any disable or destroy hook would raise the count.
    EXPECT_TRUE(journal().size() == 2u) << "the old scene keeps running";
}

TEST_F(Scenes, AComponentDestroyedJustBeforeALoadGoesCleanlyWithItsScene) {
    // The request waits for the frame's end, but the load frees its object first.
    world->destroy(world->findPath("/One")->getComponent<Recorder>());
    ASSERT_TRUE(world->loadSceneNow("Two"));
    // The load itself runs the pending component's hooks, once each, before the new scene is
    // awoken.
    EXPECT_EQ(journal(), (std::vector<std::string>{"one.onDisable", "one.onDestroy", "two.awake",
                                                   "two.onEnable"}));
    frames(1);  // under ASan: no use of the freed component at the frame's end
    EXPECT_EQ(journal().back(), "two.update");
}

TEST_F(Scenes, FindingByNamePrefersActiveObjectsAndFollowsSceneOrder) {
    Object* a = world->createObject("Twin");
    // The inactive twin is created first, so plain creation order would return it; only the
    // preference for active objects makes b the answer.
    a->setActive(false);
    Object* b = world->createObject("Twin");
    EXPECT_EQ(world->findObject("Twin"), b);
    b->setActive(false);
    EXPECT_EQ(world->findObject("Twin"), a) << "with none active, the first inactive one";
    EXPECT_EQ(world->findObject("Nobody"), nullptr);
}

}  // namespace
