// Hook order: the engine's promise that creation hooks of a whole scene run
// before any first frame, and that switching on and off reaches exactly the
// components that are affected.
#include "core_fixture.h"

using namespace coretest;
using engine::Object;

namespace {

// One object for each state: A is on, B is on below it, C is an inactive child, and D is active
// but its component is disabled. Each recorder's id is its object's name in lower case.
const char* kScene = R"({
  "objects": [
    {"name": "A", "components": [{"type": "Recorder", "id": "a"}],
     "children": [{"name": "B", "components": [{"type": "Recorder", "id": "b"}]},
                  {"name": "C", "active": false, "components": [{"type": "Recorder", "id": "c"}]}]},
    {"name": "D", "components": [{"type": "Recorder", "id": "d", "enabled": false}]}
  ]
})";

using Journal = std::vector<std::string>;

class Lifecycle : public CoreTest {
protected:
    void load() {
        useBuild({{"Main", "main.json"}});
        dir.write("main.json", kScene);
        // ASSERT_TRUE returns from the function it stands in, so this helper has to return void.
        // No frame is stepped here, which leaves the creation hooks alone in the journal.
        ASSERT_TRUE(world->loadSceneNow("Main"));
    }
};

TEST_F(Lifecycle, CreationHooksOfTheWholeSceneRunBeforeAnyFirstFrame) {
    // The order is depth first, parent before child, with each component's awake directly followed
    // by its own onEnable. So a is already enabled when b is awoken.
    load();
    // Disabled components are still awoken; inactive objects are not.
    EXPECT_EQ(journal(), (Journal{"a.awake", "a.onEnable", "b.awake", "b.onEnable", "d.awake"}));
    journal().clear();
    frames(1);
    // All starts come before the first update, not start and update component by component.
    EXPECT_EQ(journal(), (Journal{"a.start", "b.start", "a.update", "b.update"}));
}

TEST_F(Lifecycle, SwitchingOffAndOnReachesTheSubtreeOnly) {
    load();
    frames(1);
    journal().clear();
    Object* a = world->findPath("/A");
    // The hooks run inside setActive, with no frame needed. B keeps its own active flag and is off
    // only through its parent, which is why switching A on again brings B back but leaves C off.
    a->setActive(false);
    EXPECT_EQ(journal(), (Journal{"a.onDisable", "b.onDisable"}));
    EXPECT_FALSE(world->findPath("/A/B")->activeInHierarchy());
    EXPECT_TRUE(world->findPath("/A/B")->activeSelf());
    journal().clear();
    frames(1);
    EXPECT_TRUE(journal().empty()) << "switched-off components must not update";
    a->setActive(true);
    EXPECT_EQ(journal(), (Journal{"a.onEnable", "b.onEnable"}));
    journal().clear();
    frames(1);
    EXPECT_EQ(journal(), (Journal{"a.update", "b.update"})) << "start runs once per component";
}

TEST_F(Lifecycle, AnObjectFirstSwitchedOnLaterIsAwokenThenAndStartsNextFrame) {
    load();
    frames(1);
    journal().clear();
    // C missed its awake at load, so it runs inside this call. Its start waits for the next frame
    // and comes before every update there, even those of a and b, which are updated ahead of c.
    world->findPath("/A/C")->setActive(true);
    EXPECT_EQ(journal(), (Journal{"c.awake", "c.onEnable"}));
    journal().clear();
    frames(1);
    EXPECT_EQ(journal(), (Journal{"c.start", "a.update", "b.update", "c.update"}));
}

TEST_F(Lifecycle, EnablingAComponentStartsItOnceAndDisablingSkipsItsUpdates) {
    load();
    frames(1);
    auto* d = world->findPath("/D")->getComponent<Recorder>();
    journal().clear();
    // D was awoken at load, so enabling it journals onEnable alone and the next frame adds its
    // start. The later off and on pair gives onDisable and onEnable but no second start.
    d->setEnabled(true);
    frames(1);
    d->setEnabled(false);
    d->setEnabled(true);
    frames(1);
    EXPECT_EQ(journal(),
              (Journal{"d.onEnable", "d.start", "a.update", "b.update", "d.update", "d.onDisable",
                       "d.onEnable", "a.update", "b.update", "d.update"}));
}

TEST_F(Lifecycle, DestroyRunsDisableAndDestroyHooksAtTheEndOfTheFrame) {
    load();
    frames(1);
    journal().clear();
    Object* a = world->findPath("/A");
    engine::Ref<Object> ref(a);
    auto* rec = a->getComponent<Recorder>();
    engine::Ref<Recorder> compRef(rec);
    // Destruction has two stages: references and look-ups lose the object in this call, while the
    // hooks wait for the next step. The references are taken beforehand because the raw pointers
    // cannot show that change.
    world->destroy(a);
    EXPECT_FALSE(ref) << "a destroyed object reads as none at once";
    EXPECT_FALSE(compRef);
    EXPECT_TRUE(journal().empty()) << "hooks wait for the end of the frame";
    EXPECT_EQ(world->findPath("/A"), nullptr) << "look-ups no longer find it";
    // No update of a or b appears in this frame, since objects marked for destruction are skipped.
    // B goes with its parent without a destroy call of its own.
    frames(1);
    EXPECT_EQ(journal(), (Journal{"a.onDisable", "a.onDestroy", "b.onDisable", "b.onDestroy"}))
        << "c was never switched on, so it was never awoken and gets no destroy hook";
    EXPECT_EQ(world->findPath("/A"), nullptr);
    EXPECT_EQ(world->findObject("B"), nullptr);
}

TEST_F(Lifecycle, ComponentsAddedAtRunTimeAreAwokenAtOnce) {
    Object* o = world->createObject("Runtime");
    // Both hooks finish before addComponent returns, so they are journalled under the default id;
    // the name set below shows only from start onwards.
    auto* r = o->addComponent<Recorder>();
    EXPECT_EQ(journal(), (Journal{"?.awake", "?.onEnable"}));
    r->id = "r";
    journal().clear();
    frames(1);
    EXPECT_EQ(journal(), (Journal{"r.start", "r.update"}));
}

TEST_F(Lifecycle, AHookThatSwitchesItsOwnObjectOffStopsTheRestOfTheActivation) {
    struct SelfOff : engine::Component {
        void onEnable() override { object().setActive(false); }
    };
    engine::Registry::get().add<SelfOff>("SelfOff");
    Object* parent = world->createObject("P");
    // The parent is off before anything is added to it, so the setActive(true) below is the first
    // activation either component sees. SelfOff then undoes it from inside that call, before the
    // walk reaches the child.
    parent->setActive(false);
    parent->addComponent<SelfOff>();
    Object* child = world->createObject("Child", parent);
    child->addComponent<Recorder>()->id = "child";
    journal().clear();
    parent->setActive(true);
    EXPECT_FALSE(parent->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(journal().empty())
        << "the child must not be enabled by an activation that was undone";
}

}  // namespace
