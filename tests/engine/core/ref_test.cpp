// References never dangle, and a missing one stops only the step that used it.
#include "core_fixture.h"

using namespace coretest;
using engine::Object;
using engine::Ref;

namespace {

TEST_F(CoreTest, ReferencesReadAsNoneOnceTheTargetIsDestroyedEvenWhenTheSlotIsReused) {
    Object* a = world->createObject("A");
    Ref<Object> ref(a);
    Ref<Recorder> comp(a->addComponent<Recorder>());
    world->destroy(a);
    frames(1);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(comp);
    EXPECT_EQ(ref.get(), nullptr);
    // New objects reuse handle slots; the old reference must not see them.
    for (int i = 0; i < 8; ++i) world->createObject("New" + std::to_string(i));
    // Eight new objects make reuse of the freed slot likely, so a reference that compared slots
    // alone would now appear valid.
    EXPECT_FALSE(ref);
    // get() hands back nullptr for a none reference, but the arrow operator throws, so a step that
    // uses it ends there.
    EXPECT_THROW((void)ref->name(), engine::NullReference);
}

TEST_F(CoreTest, AMissingReferenceInACallIsLoggedAndTheFrameGoesOn) {
    Object* a = world->createObject("A");
    auto* rec = a->addComponent<Recorder>();
    rec->id = "a";
    const engine::OpInfo* op = rec->type().findOp("TouchOther");
    ASSERT_NE(op, nullptr);
    // Nothing ever set the recorder's other reference, so TouchOther throws. callOperation turns
    // that into a false result and a log line naming type, operation and object path, and the
    // exception does not reach the caller.
    EXPECT_FALSE(world->callOperation(*rec, *op, {}, "test"));
    EXPECT_TRUE(loggedContains("Recorder.TouchOther on /A stopped: a reference to object is none"));
    frames(2);
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "a.update"), 2);
}

TEST_F(CoreTest, AMessageReachesEveryComponentWithThatOperation) {
    Object* a = world->createObject("A");
    auto* r1 = a->addComponent<Recorder>();
    auto* r2 = a->addComponent<Recorder>();
    a->addComponent<Quiet>();
    // The result counts the components that took the message: the two recorders do, while Quiet
    // registered no operations and is passed over.
    EXPECT_EQ(a->sendMessage("Ping"), 2);
    EXPECT_EQ(r1->pings + r2->pings, 2);
    EXPECT_EQ(a->sendMessage("PingInt", 5), 2);
    EXPECT_EQ(r2->lastArg, 5);
    EXPECT_EQ(a->sendMessage("PingInt", std::string("five")), 0)
        << "an argument of the wrong kind reaches nobody";
    EXPECT_EQ(a->sendMessage("Nothing"), 0);
}

TEST_F(CoreTest, RuntimeListenersOwnedByADestroyedComponentAreSkipped) {
    Object* a = world->createObject("A");
    auto* rec = a->addComponent<Recorder>();
    engine::Event ev;
    int calls = 0;
    ev.addListener(*rec, [&calls, rec] {  // would dangle without the owner check
        ++calls;
        rec->Ping();
    });
    // Shows that the listener does run while its owner lives; without this, the unchanged count at
    // the end would prove nothing.
    ev.invoke();
    EXPECT_EQ(calls, 1);
    world->destroy(a);
    // Past this frame rec must not be used. The second invoke would do so through the lambda's
    // captured pointer if the listener still ran.
    frames(1);
    ev.invoke();
    EXPECT_EQ(calls, 1);
}

}  // namespace
