// "This object must have that": what a step needs is found, or its absence
// stops that step alone, with one wording naming the object and what it lacks.
#include "engine/core/require.h"

#include "core_fixture.h"

using namespace coretest;
using engine::Object;

namespace {

// Needs a Quiet on its own object and child 1 of its first child each frame.
struct Needy : engine::Component {
    // Counts the updates that reached their end. A failed require throws out of update before the
    // increment, so a stopped frame leaves it unchanged.
    int done = 0;
    void update() override {
        engine::require<Quiet>(object());
        // The inner call returns the first child and the outer one searches that, so the error
        // names whichever object lacks the child: this one, or its first child.
        engine::requireChild(engine::requireChild(object(), 0), 1);
        ++done;
    }
};

// Runs the call and returns the text of the NullReference it throws. Other exception types pass
// through and fail the test, and the fallback text matches none of the expected messages, so a
// call that does not throw fails the comparison.
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const engine::NullReference& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST_F(CoreTest, RequireFindsTheComponentOrNamesTheObjectAndTheRegisteredType) {
    Object* root = world->createObject("Root");
    Object* box = world->createObject("Box", root);
    auto* rec = box->addComponent<Recorder>();
    // Addresses are compared, so the very component that was added must come back, not merely one
    // of the same type.
    EXPECT_EQ(&engine::require<Recorder>(*box), rec);
    EXPECT_EQ(&engine::require<engine::Component>(*box), rec)
        << "a base type finds the derived component";
    EXPECT_EQ(messageOf([&] { engine::require<Quiet>(*box); }), "/Root/Box has no Quiet");
    EXPECT_EQ(messageOf([&] { engine::require<Recorder>(*root); }), "/Root has no Recorder");
    // A component on its way out is not there any more.
    world->destroy(rec);
    // No frame has run since the destroy call, so require already ignores a component that is only
    // marked for removal.
    EXPECT_EQ(messageOf([&] { engine::require<Recorder>(*box); }), "/Root/Box has no Recorder");
}

TEST_F(CoreTest, RequireChildTakesChildrenInOrderAndNamesTheIndexThatIsMissing) {
    Object* root = world->createObject("Root");
    Object* first = world->createObject("First", root);
    Object* second = world->createObject("Second", root);
    EXPECT_EQ(&engine::requireChild(*root, 0), first);
    EXPECT_EQ(&engine::requireChild(*root, 1), second);
    struct Case {
        Object* parent;
        int index;
        const char* message;
    };
    // The root has children 0 and 1, so 2 is the first index past the end. The other cases are a
    // negative index and a parent with no children.
    const Case cases[] = {
        {.parent = root, .index = 2, .message = "/Root has no child 2"},
        {.parent = root, .index = -1, .message = "/Root has no child -1"},
        {.parent = first, .index = 0, .message = "/Root/First has no child 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(messageOf([&] { engine::requireChild(*c.parent, c.index); }), c.message);
    }
}

TEST_F(CoreTest, SomethingMissingStopsOnlyTheStepThatNeededItAndIsLogged) {
    // The name given here is the one the log lines below use for the type.
    engine::Registry::get().add<Needy>("Needy");
    Object* a = world->createObject("A");
    auto* needy = a->addComponent<Needy>();
    auto* rec = world->createObject("B")->addComponent<Recorder>();
    rec->id = "b";
    // Each requirement is met in turn. Frame 1 stops at the missing Quiet, frame 2 gets past it
    // and stops at Holder, which has no child 1 yet, and frames 3 and 4 complete. That makes done
    // 2, while b has updated 4 times.
    frames(1);
    EXPECT_EQ(needy->done, 0);
    EXPECT_TRUE(loggedContains("update of Needy on /A stopped: /A has no Quiet"));
    a->addComponent<Quiet>();
    Object* holder = world->createObject("Holder", a);
    frames(1);
    EXPECT_TRUE(loggedContains("update of Needy on /A stopped: /A/Holder has no child 1"));
    world->createObject("X", holder);
    // Y becomes child 1, the index Needy asks for; X alone would fill only index 0.
    world->createObject("Y", holder);
    frames(2);
    EXPECT_EQ(needy->done, 2);
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "b.update"), 4)
        << "the other components ran every frame";
}

}  // namespace
