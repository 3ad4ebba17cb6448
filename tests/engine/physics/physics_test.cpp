/*
 * Steps small worlds built in code and checks trigger hooks, box queries, walking and driving by
 * reading back poses, speeds and a log of hook calls. PhysicsTest holds a world, its physics
 * service and the log; the walker and vehicle fixtures build on it, and ParkedCar adds a table of
 * wake causes to the vehicle one. TriggerLog components write into one shared list, so the order
 * of calls across objects can be compared. A test places objects, sets velocities or input, calls
 * steps() and then looks. Where cases must not affect each other, a test either makes a World per
 * case or destroys its objects and steps once more.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/vehicle.h"
#include "engine/ui/ui.h"

namespace {

using namespace engine;

// Fifty steps make one second, which is how the step counts below turn into distances: 5 m/s is
// 0.1 m a step.
constexpr float kStep = 0.02f;  // one physics step a frame

// Writes "Self: enter Other" lines for every trigger hook it hears.
class TriggerLog : public Component {
public:
    // Has to be set before the first hook arrives, because note() writes through it without a
    // check. listen() points it at the fixture's log; tests with their own World point it at a
    // local list.
    std::vector<std::string>* out = nullptr;
    void onTriggerEnter(Collider& o) override { note("enter", o); }
    void onTriggerStay(Collider& o) override { note("stay", o); }
    void onTriggerExit(Collider& o) override { note("exit", o); }

private:
    // The listener's object comes first and the other collider's object last. For a collider on a
    // child that is the child's name, not the name of the object with the body.
    void note(const char* what, Collider& o) {
        out->push_back(object().name() + ": " + what + " " + o.object().name());
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    // The walker, vehicle and parked car suites inherit this, so one run of the program can call
    // it several times. Registering the same types again must therefore do no harm.
    static void SetUpTestSuite() {
        registerEngineTypes();
        Registry::get().add<TriggerLog>("PhysicsTestTriggerLog");
    }

    // The position is local when there is a parent and in world space when there is none: "Front"
    // at {0, 0, 1} under a car at z 1.9 is at z 2.9.
    Object* make(const std::string& name, glm::vec3 pos, Object* parent = nullptr) {
        Object* o = world.createObject(name, parent);
        if (parent)
            o->transform().setLocalPosition(pos);
        else
            o->transform().setPosition(pos);
        return o;
    }
    TriggerLog* listen(Object* o) {
        auto* l = o->addComponent<TriggerLog>();
        l->out = &log;
        return l;
    }
    // The size is the full edge length, while overlapBox() takes half extents: a box of size 1
    // reaches 0.5 from its centre.
    BoxCollider* box(Object* o, glm::vec3 size, bool trigger = false) {
        auto* c = o->addComponent<BoxCollider>();
        c->size = size;
        c->isTrigger = trigger;
        return c;
    }
    SphereCollider* sphere(Object* o, float r, bool trigger = false) {
        auto* c = o->addComponent<SphereCollider>();
        c->radius = r;
        c->isTrigger = trigger;
        return c;
    }
    // The mass is handed on as given, even 0, which the test of non-positive masses relies on.
    Rigidbody* body(Object* o, bool kinematic, float mass = 1) {
        auto* rb = o->addComponent<Rigidbody>();
        rb->setKinematic(kinematic);
        rb->mass = mass;
        return rb;
    }
    // One unit thick and centred at y -0.5, so its top face lies at y 0 and heights can be read as
    // heights above ground.
    Object* ground() {
        Object* g = make("Ground", {0, -0.5f, 0});
        box(g, {200, 1, 200});
        return g;
    }
    // Each pass is one frame that holds exactly one physics step, so hook counts can be compared
    // with step counts.
    void steps(int n) {
        for (int i = 0; i < n; ++i) world.step(kStep);
    }
    // Each line once, in first-seen order: "Ball: enter Zone", "Ball: stay Zone", ...
    std::vector<std::string> phases() const {
        std::vector<std::string> out;
        for (auto& l : log)
            if (std::find(out.begin(), out.end(), l) == out.end()) out.push_back(l);
        return out;
    }
    int count(const std::string& line) const {
        return static_cast<int>(std::count(log.begin(), log.end(), line));
    }

    World world;
    // A reference into world, so world has to be declared, and thus built, before it.
    PhysicsWorld& physics = world.service<PhysicsWorld>();
    std::vector<std::string> log;
};

// ---- trigger hooks -------------------------------------------------------------

TEST_F(PhysicsTest, BodyPassingThroughATriggerEntersStaysAndExitsOnBothSides) {
    // Without gravity the ball keeps its height and crosses the zone in a straight line.
    physics.setGravity({0, 0, 0});
    Object* zone = make("Zone", {0, 0, 0});
    box(zone, {1, 1, 1}, true);
    listen(zone);
    Object* ball = make("Ball", {0, 0, -3});
    sphere(ball, 0.25f);
    // At 0.1 m a step, 100 steps carry the ball 10 m, from z -3 to about 7, well beyond the 5
    // checked below.
    body(ball, false)->setVelocity({0, 0, 5});
    listen(ball);
    steps(100);  // 2 s at 5 m/s: through and well past

    EXPECT_GT(ball->transform().position().z, 5.0f) << "the trigger must not stop the body";
    // Within each phase the zone, created first, hears before the ball. Repeated stays are folded
    // into one line by phases(), so this checks the order and the counts below check how often.
    const std::vector<std::string> expected = {"Zone: enter Ball", "Ball: enter Zone",
                                               "Zone: stay Ball",  "Ball: stay Zone",
                                               "Zone: exit Ball",  "Ball: exit Zone"};
    EXPECT_EQ(phases(), expected);
    EXPECT_EQ(count("Zone: enter Ball"), 1);
    EXPECT_EQ(count("Zone: exit Ball"), 1);
    // Touching while the centre is within 0.75 of the zone's (half its size
    // plus the radius): 1.5 m at 0.1 m a step, fifteen steps, the first of
    // them the enter.
    EXPECT_GE(count("Zone: stay Ball"), 14);
    EXPECT_LE(count("Zone: stay Ball"), 15);
    EXPECT_EQ(log.back(), "Ball: exit Zone");
}

// Hooks need a trigger on at least one side and a body on at least one side; a kinematic body is
// enough. Two triggers without a body stay silent, and so do two solids with one.
TEST_F(PhysicsTest, PairsNeedATriggerAndABody) {
    struct Case {
        const char* name;
        bool aTrigger, aBody, aKinematic;
        // The kinematic flags matter only in rows where the same side has a body.
        bool bTrigger, bBody, bKinematic;
        bool hooks;
    };
    const Case cases[] = {
        {"two static, one a trigger", true, false, false, false, false, false, false},
        {"two static triggers", true, false, false, true, false, false, false},
        {"static trigger, kinematic body", true, false, false, false, true, true, true},
        {"static trigger, dynamic body", true, false, false, false, true, false, true},
        {"trigger on a kinematic body, static solid", true, true, true, false, false, false, true},
        {"trigger on a body, static trigger", true, true, true, true, false, false, true},
        {"two solids, one a body", false, false, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own world, so no pair or log line from the row before can be counted.
        World w;
        w.service<PhysicsWorld>().setGravity({0, 0, 0});
        std::vector<std::string> seen;
        // Both sides listen and write to the same list, so an empty list means that neither heard
        // anything.
        auto side = [&](const char* name, glm::vec3 at, bool trigger, bool hasBody,
                        bool kinematic) {
            Object* o = w.createObject(name);
            o->transform().setPosition(at);
            auto* col = o->addComponent<BoxCollider>();
            col->isTrigger = trigger;
            if (hasBody) o->addComponent<Rigidbody>()->setKinematic(kinematic);
            o->addComponent<TriggerLog>()->out = &seen;
        };
        // A is created first, so when hooks come the first line must be A's.
        side("A", {0, 0, 0}, c.aTrigger, c.aBody, c.aKinematic);
        side("B", {0.5f, 0, 0}, c.bTrigger, c.bBody, c.bKinematic);
        for (int i = 0; i < 3; ++i) w.step(kStep);
        EXPECT_EQ(!seen.empty(), c.hooks);
        if (c.hooks) {
            EXPECT_EQ(seen.front(), "A: enter B");
        }
    }
}

TEST_F(PhysicsTest, SimultaneousEntersFollowCreationOrder) {
    physics.setGravity({0, 0, 0});
    Object* zone = make("Zone", {0, 0, 0});
    box(zone, {10, 1, 1}, true);
    listen(zone);
    // Created in this order but placed right to left: pointer or position order would differ.
    const char* names[] = {"First", "Second", "Third"};
    for (int i = 0; i < 3; ++i) {
        // The x positions are 4, 0 and -4, all inside the zone's width of 10. With equal z and
        // speed the three touch in the same step, after about 1.25 m of their way from z -2.
        Object* b = make(names[i], {4.0f - 4.0f * static_cast<float>(i), 0, -2});
        sphere(b, 0.25f);
        body(b, false)->setVelocity({0, 0, 5});
    }
    // Twenty steps bring the balls to about z 0, inside the zone, so they have entered and not yet
    // left.
    steps(20);
    // Stays are dropped, and as the balls have no listener only the zone's enters remain.
    std::vector<std::string> enters;
    for (auto& l : log)
        if (l.find("enter") != std::string::npos) enters.push_back(l);
    const std::vector<std::string> expected = {"Zone: enter First", "Zone: enter Second",
                                               "Zone: enter Third"};
    EXPECT_EQ(enters, expected);
}

TEST_F(PhysicsTest, ExactShapesNotBoundingBoxes) {
    // A sphere off the corner of a box: the boxes around them overlap long
    // before the shapes do.
    struct Case {
        float offset;  // from the corner along each axis
        bool overlaps;
    };
    // The distance from corner to centre is the offset times sqrt(3): 0.35 gives 0.61, beyond the
    // radius of 0.5, and 0.2 gives 0.35, within it. Along each single axis both offsets are below
    // 0.5, so the bounding boxes overlap in both cases.
    const Case cases[] = {{0.35f, false}, {0.2f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // Both cases share the fixture's world and log; this drops the lines left by the previous
        // case, including its exit.
        log.clear();
        Object* zone = make("Zone", {0, 0, 0});
        box(zone, {1, 1, 1}, true);
        listen(zone);
        glm::vec3 at(0.5f + c.offset);
        Object* ball = make("Ball", at);
        SphereCollider* s = sphere(ball, 0.5f);
        body(ball, true);
        steps(2);
        EXPECT_EQ(count("Zone: enter Ball"), c.overlaps ? 1 : 0);
        // A tiny box at the ball's centre has to find the ball in both cases, whether or not it
        // reaches the zone.
        std::vector<Collider*> hits = physics.overlapBox(at, glm::vec3(0.01f));
        EXPECT_EQ(std::find(hits.begin(), hits.end(), s) != hits.end(),
                  true);  // the ball's own centre
        // This point is offset * 0.5 * sqrt(3) from the ball's centre: 0.30 for the first case and
        // 0.17 for the second. Both are below the radius of 0.5, so the ball is expected among the
        // hits each time.
        hits = physics.overlapBox(glm::vec3(0.5f + c.offset * 0.5f), glm::vec3(0.001f));
        // The point halfway between corner and centre is inside the sphere only when it overlaps.
        EXPECT_EQ(std::find(hits.begin(), hits.end(), s) != hits.end(),
                  c.offset * 0.5f * std::sqrt(3.0f) < 0.5f);
        // Both objects go and a step is run, so the next case does not meet the old shapes.
        world.destroy(zone);
        world.destroy(ball);
        steps(1);
    }
}

TEST_F(PhysicsTest, HooksReachTheBodyOfAChildColliderAndNameTheRightPart) {
    physics.setGravity({0, 0, 0});
    Object* zone = make("Zone", {0, 0, 3});
    box(zone, {2, 2, 1}, true);
    listen(zone);
    Object* car = make("Car", {0, 0, 0});
    body(car, true);
    listen(car);
    // The car's own object has the body and the listener but no collider; its shapes are on the
    // two children.
    box(make("Front", {0, 0, 1}, car), {1, 1, 1});
    box(make("Back", {0, 0, -1}, car), {1, 1, 1});
    steps(1);
    // Front spans z 0.5 to 1.5 here and the zone starts at 2.5, so nothing has been heard yet.
    EXPECT_TRUE(log.empty());
    // Front reaches the zone (z 2.5..3.5); Back stays out (it ends at z 0.5 + 0.9).
    car->transform().setPosition({0, 0, 1.9f});
    steps(1);
    // The zone is told which part touched it, while the car hears through its body although the
    // collider is on a child. The whole log is compared, so the entering step may not add a stay,
    // and Back may not appear.
    const std::vector<std::string> expected = {"Zone: enter Front", "Car: enter Zone"};
    EXPECT_EQ(log, expected);
    // The question is asked about the car as a whole, and one touching child is enough for a yes.
    EXPECT_TRUE(physics.inTrigger(*zone->getComponent<Collider>(), *car));
}

// ---- leaving the physics world -------------------------------------------------

TEST_F(PhysicsTest, ASwitchedOffOrDestroyedColliderEndsItsPairs) {
    struct Case {
        const char* name;
        // Null marks the case where the ball is destroyed by a hook during a step and not by the
        // test between steps.
        void (*leave)(World&, Object* ball);
        int ballHearsExit;  // its other components still listen unless the object is gone or off
        // Tells the cleanup that the ball no longer exists, so its pointer must not be used again.
        bool ballGone;
    };
    // Disabling or destroying just the collider leaves the ball's listener alive, so it still
    // hears the exit. Switching off or destroying the whole object silences the listener as well.
    // The zone hears the exit in every case.
    const Case cases[] = {
        {"collider disabled",
         [](World&, Object* b) { b->getComponent<Collider>()->setEnabled(false); }, 1, false},
        {"object switched off", [](World&, Object* b) { b->setActive(false); }, 0, false},
        {"collider destroyed", [](World& w, Object* b) { w.destroy(b->getComponent<Collider>()); },
         1, false},
        {"object destroyed", [](World& w, Object* b) { w.destroy(b); }, 0, true},
        {"body's object destroyed from inside a hook", nullptr, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        physics.setGravity({0, 0, 0});
        Object* zone = make("Zone", {0, 0, 0});
        box(zone, {2, 2, 2}, true);
        listen(zone);
        Object* ball = make("Ball", {0, 0, 0});
        sphere(ball, 0.25f);
        body(ball, false);
        listen(ball);
        // The first step makes the pair and the second keeps it, so each case starts from an
        // established contact.
        steps(2);
        ASSERT_EQ(count("Zone: enter Ball"), 1);
        if (c.leave) {
            c.leave(world, ball);
        } else {
            // Destroy from the zone's stay hook: the rest of the frame's steps must cope.
            struct SelfDestruct : Component {
                // Sits on the zone beside its TriggerLog and destroys the object that owns the
                // other collider while the hooks are still being called.
                void onTriggerStay(Collider& other) override { world().destroy(&other.object()); }
            };
            Registry::get().add<SelfDestruct>("PhysicsTestSelfDestruct");
            zone->addComponent<SelfDestruct>();
            world.step(3 * kStep);  // three physics steps in one frame
        }
        steps(3);
        // Exactly one exit, however the ball left: none would leave the zone believing it is
        // occupied, and two would count the ball out twice.
        EXPECT_EQ(count("Zone: exit Ball"), 1);
        EXPECT_EQ(count("Ball: exit Zone"), c.ballHearsExit);
        EXPECT_EQ(log.back().find("stay"), std::string::npos) << "no stay after the exit";
        world.destroy(zone);
        // Only a ball that still exists is destroyed here; in the other cases that has happened
        // already.
        if (!c.ballGone) world.destroy(ball);
        steps(1);
    }
}

TEST_F(PhysicsTest, SwitchedBackOnItEntersAgain) {
    Object* zone = make("Zone", {0, 0, 0});
    BoxCollider* trigger = box(zone, {2, 2, 2}, true);
    listen(zone);
    Object* ball = make("Ball", {0, 0, 0});
    sphere(ball, 0.25f);
    // Kinematic, so the ball stays inside the zone although this test leaves gravity on.
    body(ball, true);
    steps(1);
    trigger->setEnabled(false);
    // Hooks come out of physics steps, so each switch is followed by one. The second enter shows
    // that the earlier contact was forgotten when the trigger went off.
    steps(1);
    trigger->setEnabled(true);
    steps(1);
    const std::vector<std::string> expected = {"Zone: enter Ball", "Zone: exit Ball",
                                               "Zone: enter Ball"};
    EXPECT_EQ(log, expected);
}

TEST_F(PhysicsTest, NonPositiveMassIsReportedAndSimulatedAsOne) {
    std::vector<std::string> lines;
    // Added before the first step so that the report is caught. The ten steps below must give a
    // single line: the mass is reported once, not on each step.
    world.log().addSink([&](LogLevel, std::string_view m) { lines.emplace_back(m); });
    Object* ball = make("Ball", {0, 5, 0});
    sphere(ball, 0.5f);
    // Bullet treats a mass of 0 as a static body, so passed on unchanged it would leave the ball
    // hanging in the air.
    body(ball, false, 0);
    steps(10);
    EXPECT_LT(ball->transform().position().y, 5.0f) << "falls like any dynamic body";
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Rigidbody on /Ball: mass must be above 0, found 0"), std::string::npos)
        << lines[0];
}

// ---- queries -------------------------------------------------------------------

TEST_F(PhysicsTest, OverlapBoxListsLiveShapesInCreationOrder) {
    // C is created before A and stands to its right, so neither names nor positions give the
    // expected order. The box spans x 0.1 to 1.1 and the ball below reaches from -1.1 to -0.1, so
    // both cross the query's -0.5 to 0.5.
    Object* c = make("C", {0.6f, 0, 0});
    BoxCollider* cBox = box(c, {1, 1, 1}, true);
    Object* a = make("A", {-0.6f, 0, 0});
    SphereCollider* aBall = sphere(a, 0.5f);
    // Off and Disabled stand in the middle of the query, so only their being switched off can keep
    // them out of the result.
    Object* off = make("Off", {0, 0, 0});
    box(off, {1, 1, 1});
    off->setActive(false);
    Object* disabled = make("Disabled", {0, 0, 0});
    box(disabled, {1, 1, 1})->setEnabled(false);
    Object* far = make("Far", {10, 0, 0});
    box(far, {1, 1, 1});
    Object* car = make("Car", {0, 0, 0.7f});
    body(car, true);
    // Two boxes on one body are judged one by one: Unused ends up at z 5.7, far outside, while
    // Part spans z 0.45 to 0.95 and reaches into the query by 0.05.
    box(make("Unused", {0, 0, 5}, car), {1, 1, 1});
    BoxCollider* part = box(make("Part", {0, 0, 0}, car), {0.5f, 0.5f, 0.5f});

    // Asked before any physics step has run: new objects have to be found straight away. Triggers
    // are listed beside solid shapes.
    std::vector<Collider*> hits = physics.overlapBox({0, 0, 0}, {0.5f, 0.5f, 0.5f});
    const std::vector<Collider*> expected = {cBox, aBall, part};
    EXPECT_EQ(hits, expected);
    // The collider is on the child and the body on its parent.
    EXPECT_EQ(part->attachedRigidbody(), car->getComponent<Rigidbody>());
    EXPECT_TRUE(physics.overlapBox({0, 5, 0}, {0.4f, 0.4f, 0.4f}).empty());
}

// Asked twice with nothing in between the same box is answered from memory;
// anything that changes what it holds must be seen by the second asking,
// within the same frame and without a physics step.
TEST_F(PhysicsTest, OverlapBoxSeesEveryChangeBetweenTwoAskings) {
    struct Case {
        const char* name;
        glm::vec3 start;    // of the probe's parent
        glm::vec3 probeAt;  // in its parent
        void (*change)(World&, Object* parent, Object* probe);
        // Speaks of the probe alone; the second box in the scene has to be found before and after
        // every change.
        bool insideAfter;
        // The probe's collider: a box of 0.2, a sphere of radius 0.1 or an
        // upright capsule 0.2 wide and 0.2 high.
        ColliderShape::Kind probeKind = ColliderShape::Kind::Box;
    };
    constexpr auto kSphere = ColliderShape::Kind::Sphere;
    constexpr auto kCapsule = ColliderShape::Kind::Capsule;
    const Case cases[] = {
        {"probe moved out",
         {0, 0, 0},
         {0, 0, 0},
         [](World&, Object*, Object* p) {
             p->transform().setPosition({3, 0, 0});
         },
         false},
        {"parent moved in",
         {3, 0, 0},
         {0, 0, 0},
         [](World&, Object* parent, Object*) {
             parent->transform().setPosition({0, 0, 0});
         },
         true},
        // 3 along the parent's +z, until the parent turns its +z to point down.
        {"parent turned the probe in",
         {0, 3, 0},
         {0, 0, 3},
         [](World&, Object* parent, Object*) {
             // Turning 90 degrees about x takes the parent's +z to world -y, so the probe goes
             // from (0, 3, 3) to 3 below (0, 3, 0), which is the origin.
             parent->transform().setEulerAngles({90, 0, 0});
         },
         true},
        // Every way a transform is moved counts as a move, through every
        // level between the collider and its root.
        {"probe moved out in its parent",
         {0, 0, 0},
         {0, 0, 0},
         [](World&, Object*, Object* p) {
             p->transform().setLocalPosition({3, 0, 0});
         },
         false},
        {"parent translated in",
         {3, 0, 0},
         {0, 0, 0},
         [](World&, Object* parent, Object*) {
             parent->transform().translate({-3, 0, 0}, Space::World);
         },
         true},
        {"parent given a local rotation",
         {0, 3, 0},
         {0, 0, 3},
         [](World&, Object* parent, Object*) {
             parent->transform().setLocalRotation(
                 glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
         },
         true},
        {"parent given local Euler angles",
         {0, 3, 0},
         {0, 0, 3},
         [](World&, Object* parent, Object*) {
             parent->transform().setLocalEulerAngles({90, 0, 0});
         },
         true},
        {"parent rotated about its own axis",
         {0, 3, 0},
         {0, 0, 3},
         [](World&, Object* parent, Object*) {
             parent->transform().rotate(glm::vec3(90, 0, 0), Space::Self);
         },
         true},
        {"parent rotated about a world axis",
         {0, 3, 0},
         {0, 0, 3},
         [](World&, Object* parent, Object*) {
             parent->transform().rotate({1, 0, 0}, 90, Space::World);
         },
         true},
        {"parent looked the probe in",
         {3, 0, 0},
         {0, 0, 3},
         [](World&, Object* parent, Object*) {
             // From x 3, looking at x -10 points the parent's +z along world -x, and the probe 3
             // units along it lands on the origin.
             parent->transform().lookAt({-10, 0, 0});
         },
         true},
        {"probe put under another object",
         {0, 0, 0},
         {0, 0, 0},
         [](World& w, Object* parent, Object* p) {
             Object* holder = w.createObject("Holder", parent);
             holder->transform().setLocalPosition({3, 0, 0});
             // With false the probe keeps its local position of zero and so jumps to the holder at
             // x 3. Keeping its world position would have left it inside.
             p->transform().setParent(holder, false);
         },
         false},
        {"parent scaled the probe out",
         {0, 0, 0},
         {0.2f, 0, 0},
         [](World&, Object* parent, Object*) {
             // The probe's local x of 0.2 becomes 4 in the world. Its width grows from 0.2 to 4 as
             // well, so it begins at x 2, still clear of the query's edge at 0.5.
             parent->transform().setLocalScale({20, 1, 1});
         },
         false},
        {"probe switched off",
         {0, 0, 0},
         {0, 0, 0},
         [](World&, Object*, Object* p) { p->setActive(false); },
         false},
        {"collider disabled",
         {0, 0, 0},
         {0, 0, 0},
         [](World&, Object*, Object* p) { p->getComponent<Collider>()->setEnabled(false); },
         false},
        {"probe destroyed",
         {0, 0, 0},
         {0, 0, 0},
         [](World& w, Object*, Object* p) { w.destroy(p); },
         false},
        {"box made bigger",
         {2, 0, 0},
         {0, 0, 0},
         [](World&, Object*, Object* p) {
             // The object stays at x 2; a width of 4 makes its box span 0 to 4 and so reach into
             // the query.
             p->getComponent<BoxCollider>()->size = {4, 1, 1};
         },
         true},
        {"centre shifted",
         {2, 0, 0},
         {0, 0, 0},
         [](World&, Object*, Object* p) {
             // Only the collider moves: its centre goes to the origin while the object stays at x
             // 2.
             p->getComponent<BoxCollider>()->center = {-2, 0, 0};
         },
         true},
        {"sphere made bigger",
         {2, 0, 0},
         {0, 0, 0},
         [](World&, Object*, Object* p) { p->getComponent<SphereCollider>()->radius = 2; },
         true,
         kSphere},
        {"capsule made wider",
         {2, 0, 0},
         {0, 0, 0},
         [](World&, Object*, Object* p) { p->getComponent<CapsuleCollider>()->radius = 2; },
         true,
         kCapsule},
        {"capsule made taller",
         {0, 2, 0},
         {0, 0, 0},
         [](World&, Object*, Object* p) { p->getComponent<CapsuleCollider>()->height = 4; },
         true,
         kCapsule},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object* parent = make("Parent", c.start);
        Object* probe = make("Probe", c.probeAt, parent);
        Collider* probeBox = nullptr;
        if (c.probeKind == kSphere) {
            probeBox = sphere(probe, 0.1f);
        } else if (c.probeKind == kCapsule) {
            auto* capsule = probe->addComponent<CapsuleCollider>();
            capsule->radius = 0.1f;
            capsule->height = 0.2f;
            probeBox = capsule;
        } else {
            probeBox = box(probe, {0.2f, 0.2f, 0.2f});
        }
        Object* still = make("Still", {0.3f, 0, 0});
        BoxCollider* stillBox = box(still, {0.2f, 0.2f, 0.2f});
        steps(1);
        // Before the change a probe is either within 0.2 of the origin or at least 2 away, so
        // comparing its centre with 0.5 decides it without looking at its shape.
        const bool insideBefore = glm::length(probe->transform().position()) < 0.5f;
        std::vector<Collider*> expected{stillBox};
        // The probe was created before Still and therefore comes first in the answer.
        if (insideBefore) expected.insert(expected.begin(), probeBox);
        // This first asking gives the query an answer to remember. No step is run between it and
        // the second one, so the change itself has to make that answer out of date.
        ASSERT_EQ(physics.overlapBox({0, 0, 0}, {0.5f, 0.5f, 0.5f}), expected);
        c.change(world, parent, probe);
        std::vector<Collider*> after = physics.overlapBox({0, 0, 0}, {0.5f, 0.5f, 0.5f});
        EXPECT_EQ(std::find(after.begin(), after.end(), probeBox) != after.end(), c.insideAfter);
        // Still was not touched, so a change to the probe must not lose it.
        EXPECT_NE(std::find(after.begin(), after.end(), stillBox), after.end());
        // Another box in the same frame is its own question.
        EXPECT_EQ(physics.overlapBox({0.3f, 0, 0}, {0.05f, 0.05f, 0.05f}).back(), stillBox);
        // The next case compares its first answer exactly, so nothing from this one may be left in
        // the world.
        world.destroy(parent);
        world.destroy(still);
        steps(1);
    }
}

TEST_F(PhysicsTest, OverlapBoxSeesWhereTheLastStepLeftABody) {
    physics.setGravity({0, 0, 0});
    Object* ball = make("Ball", {-2, 0, 0});
    SphereCollider* s = sphere(ball, 0.25f);
    body(ball, false)->setVelocity({50, 0, 0});  // 1 unit a step
    // One step takes the ball from x -2 to -1. Its radius of 0.25 then reaches only to -0.75,
    // short of the query's edge at -0.5.
    steps(1);
    std::vector<Collider*> seen;
    for (int i = 0; i < 4; ++i) {
        std::vector<Collider*> hits = physics.overlapBox({0, 0, 0}, {0.5f, 0.5f, 0.5f});
        // Each pass asks first and steps afterwards, so the entries belong to x -1, 0, 1 and 2.
        // Null stands for an empty answer.
        seen.push_back(hits.empty() ? nullptr : hits.front());
        steps(1);
    }
    const std::vector<Collider*> expected = {nullptr, s, nullptr, nullptr};  // at x -1, 0, 1, 2
    EXPECT_EQ(seen, expected);
}

// ---- walking -------------------------------------------------------------------

class WalkerTest : public PhysicsTest {
protected:
    Object* player(glm::vec3 at) {
        Object* p = make("Player", at);
        auto* cap = p->addComponent<CapsuleCollider>();
        // Half the height of 1.8 is 0.9, so a player placed at y 0.9 has its feet on a ground
        // whose top is at 0.
        cap->radius = 0.3f;
        cap->height = 1.8f;
        body(p, false, 70);
        walker = p->addComponent<CharacterWalker>();
        return p;
    }
    CharacterWalker* walker = nullptr;
};

TEST_F(WalkerTest, WalksWithTheStickUntilAWallStopsIt) {
    struct Case {
        const char* name;
        bool wall;
        // On open ground 3 m/s for 3 s is 9 m, and the lower limit of 8 allows for getting up to
        // speed. At the wall the centre stops at 3 - 0.3 = 2.7.
        float minZ, maxZ;
    };
    // 3 m/s for 3 s; the wall's face is at z=3, the capsule's radius 0.3.
    const Case cases[] = {{"open ground", false, 8.0f, 9.5f}, {"wall ahead", true, 2.5f, 2.75f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        auto ground = w.createObject("Ground");
        ground->transform().setPosition({0, -0.5f, 0});
        ground->addComponent<BoxCollider>()->size = {100, 1, 100};
        if (c.wall) {
            Object* wall = w.createObject("Wall");
            // One unit thick and centred at z 3.5, so the face towards the player is at z 3.
            wall->transform().setPosition({0, 1, 3.5f});
            wall->addComponent<BoxCollider>()->size = {10, 2, 1};
        }
        Object* p = w.createObject("Player");
        p->transform().setPosition({0, 0.9f, 0});
        auto* cap = p->addComponent<CapsuleCollider>();
        cap->radius = 0.3f;
        cap->height = 1.8f;
        p->addComponent<Rigidbody>()->mass = 70;
        p->addComponent<CharacterWalker>();
        w.input().setStick({0, 1});
        for (int i = 0; i < 150; ++i) w.step(kStep);
        glm::vec3 at = p->transform().position();
        EXPECT_GT(at.z, c.minZ);
        EXPECT_LT(at.z, c.maxZ);
        EXPECT_NEAR(at.x, 0, 0.05f);
        EXPECT_NEAR(at.y, 0.9f, 0.1f) << "stands on the ground";
        EXPECT_GT(glm::dot(p->transform().forward(), glm::vec3(0, 0, 1)), 0.99f)
            << "faces where it walks";
    }
}

TEST_F(WalkerTest, TurnsToFaceItsMotionAlongWorldAxes) {
    ground();
    Object* p = player({0, 0.9f, 0});
    // The stick's x is world +x whatever way the player faces, so the walk may not drift along z.
    world.input().setStick({1, 0});
    steps(50);
    EXPECT_GT(p->transform().position().x, 2.5f);
    EXPECT_NEAR(p->transform().position().z, 0, 0.05f);
    EXPECT_GT(glm::dot(p->transform().forward(), glm::vec3(1, 0, 0)), 0.99f);
    world.input().setStick({0, 0});
    // The walker has 0.2 s to come to a stop once the stick is at rest.
    steps(10);
    EXPECT_LT(p->getComponent<Rigidbody>()->speed(), 0.05f) << "stops with the stick";
}

TEST_F(WalkerTest, DoesNotMoveWhenKinematicOrWithoutItsCollider) {
    struct Case {
        const char* name;
        void (*off)(Object*);
    };
    const Case cases[] = {
        {"kinematic", [](Object* p) { p->getComponent<Rigidbody>()->setKinematic(true); }},
        {"collider off", [](Object* p) { p->getComponent<CapsuleCollider>()->setEnabled(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        Object* p = w.createObject("Player");
        p->transform().setPosition({0, 5, 0});  // no ground either: not even falling
        p->addComponent<CapsuleCollider>();
        p->addComponent<Rigidbody>();
        p->addComponent<CharacterWalker>();
        // One step with everything working comes first, so each case switches off a player that is
        // already being simulated.
        w.step(kStep);
        c.off(p);
        const glm::vec3 before = p->transform().position();
        // This stick would move a working walker, so the unchanged position below shows that both
        // the walking and the falling have stopped.
        w.input().setStick({1, 1});
        for (int i = 0; i < 50; ++i) w.step(kStep);
        EXPECT_TRUE(approximatelyEqual(p->transform().position(), before))
            << p->transform().position().y;
        // Moved by hand, it stays where it was put.
        p->transform().setPosition({3, 4, 5});
        w.step(kStep);
        EXPECT_TRUE(approximatelyEqual(p->transform().position(), {3, 4, 5}));
    }
}

TEST_F(WalkerTest, WalksOnlyWhileItsOnScreenStickIsShown) {
    struct Case {
        const char* name;
        bool hasStick;
        void (*change)(Object& joystick);
        bool walks;
    };
    // Naming no stick and naming one that was destroyed differ: the first player walks freely, the
    // second stands still.
    const Case cases[] = {
        {"no stick named", false, [](Object&) {}, true},
        {"stick shown", true, [](Object&) {}, true},
        {"stick's canvas off", true,
         [](Object& j) { j.getComponent<engine::Canvas>()->setEnabled(false); }, false},
        {"stick's object off", true, [](Object& j) { j.setActive(false); }, false},
        {"stick gone", true, [](Object& j) { j.world().destroy(&j); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        Object* ground = w.createObject("Ground");
        ground->transform().setPosition({0, -0.5f, 0});
        ground->addComponent<BoxCollider>()->size = {100, 1, 100};
        Object* p = w.createObject("Player");
        p->transform().setPosition({0, 0.9f, 0});
        p->addComponent<CapsuleCollider>();
        p->addComponent<Rigidbody>()->mass = 70;
        auto* walker = p->addComponent<CharacterWalker>();
        if (c.hasStick) {
            Object* joystick = w.createObject("Joystick");
            joystick->addComponent<engine::Canvas>();
            // Set before the change, so that in the last case the walker names a stick that then
            // goes away.
            walker->controls = joystick;
            c.change(*joystick);
        }
        w.input().setStick({0, 1});
        // At 3 m/s, 1.2 s covers about 3.6 m, so the limit of 1.5 clearly separates walking from
        // standing.
        for (int i = 0; i < 60; ++i) w.step(kStep);
        EXPECT_EQ(p->transform().position().z > 1.5f, c.walks) << p->transform().position().z;
    }
}

TEST_F(WalkerTest, TeleportedBodyStopsWhereItIsPut) {
    ground();
    Object* p = player({0, 0.9f, 0});
    Rigidbody* rb = p->getComponent<Rigidbody>();
    world.input().setStick({0, 1});
    steps(20);
    // Let go before the teleport, otherwise the walker would drive the body on from its new place.
    world.input().setStick({0, 0});
    rb->teleport({5, 0.9f, 5});
    // Checked before the next step: the teleport itself clears the velocity.
    EXPECT_EQ(rb->velocity(), glm::vec3(0));
    steps(1);
    EXPECT_NEAR(p->transform().position().x, 5, 1e-3f);
    EXPECT_NEAR(p->transform().position().z, 5, 1e-3f);
}

// ---- driving -------------------------------------------------------------------

class VehicleTest : public PhysicsTest {
protected:
    void SetUp() override {
        ground();
        car = make("Car", {0, 1.0f, 0});
        box(car, {1.8f, 0.8f, 4});
        rb = body(car, false, 1000);
        vehicle = car->addComponent<Vehicle>();
        follow = make("Camera", {0, 5, -10})->addComponent<FollowCamera>();
        follow->target = car;
        // The car starts a little above its resting height and gets two seconds to settle. The
        // tests below begin from this state, and ParkedCar needs the car to be asleep by the end
        // of it.
        steps(100);  // settle on the suspension
    }
    Object* car = nullptr;
    Rigidbody* rb = nullptr;
    Vehicle* vehicle = nullptr;
    FollowCamera* follow = nullptr;
};

TEST_F(VehicleTest, RestsOnItsWheels) {
    // Fully extended, the wheels would hold the centre at 0.2 + 0.3 + 0.4 = 0.9. The springs sag
    // under the car's weight, so it rests somewhat below that, and the limits lie on both sides.
    float y = car->transform().position().y;
    // Wheel rays from 0.2 below the centre, 0.3 rest + 0.4 radius, sagging a little.
    EXPECT_GT(y, 0.6f);
    EXPECT_LT(y, 0.95f);
    // Bullet's wheels push after the step's integration, so the velocity read
    // between steps carries the next step's lift; the pose is what settles.
    glm::vec3 before = car->transform().position();
    steps(25);
    EXPECT_LT(glm::length(car->transform().position() - before), 0.01f);
    EXPECT_NEAR(vehicle->speed(), 0, 0.05f);
}

TEST_F(VehicleTest, AcceleratesOnThrottleAndBrakesWhenControlIsTakenAway) {
    world.input().setStick({0, 1});
    // Three seconds of full throttle, straight ahead along +z, so x should hardly change.
    steps(150);
    float speed = vehicle->speed();
    EXPECT_GT(speed, 5.0f);
    EXPECT_GT(car->transform().position().z, 5.0f);
    EXPECT_NEAR(car->transform().position().x, 0, 0.2f);
    // The camera followed: behind and above, looking at the car.
    glm::vec3 cam = follow->object().transform().position();
    EXPECT_LT(cam.z, car->transform().position().z);
    EXPECT_GT(glm::dot(follow->object().transform().forward(),
                       glm::normalize(car->transform().position() - cam)),
              0.99f);

    // Losing player control has to mean braking and not coasting: the car must be nearly still
    // after three seconds although the input is unchanged.
    vehicle->setPlayerControl(false);  // the stick still says full throttle
    steps(150);
    EXPECT_LT(std::abs(vehicle->speed()), 0.3f);

    follow->setTarget(nullptr);
    glm::vec3 before = follow->object().transform().position();
    // The car jumps far away so that a camera still following it would be seen to move; the
    // comparison below is exact.
    car->getComponent<Rigidbody>()->teleport({50, 1, 50});
    steps(10);
    EXPECT_EQ(follow->object().transform().position(), before) << "no target: the camera stays";
}

// A parked car sleeps: no wheel rays, no integration, so it stays exactly
// where it settled; each of these wakes it, and it is simulated again.
class ParkedCar;
// ParkedCar is declared ahead because the wake functions take it by reference before the class is
// defined.
struct WakeCase {
    const char* name;
    void (*wake)(ParkedCar& t);
    // False for steering alone: it has to wake the car, but turning the wheels of a standing car
    // need not move it.
    bool moves;  // the car then leaves its parked pose (by a millimetre at least)
};

// The wake functions are plain lambdas in a table and cannot reach the fixture's protected
// members, so these public methods hand them out. The parameter comes through WithParamInterface
// because VehicleTest is already a test class.
class ParkedCar : public VehicleTest, public ::testing::WithParamInterface<WakeCase> {
public:
    World& w() { return world; }
    Object* carObject() { return car; }
    Rigidbody* carBody() { return rb; }
    Vehicle* carVehicle() { return vehicle; }
    Object* spawn(const std::string& name, glm::vec3 at) { return make(name, at); }
    void ball(Object* o) {
        sphere(o, 0.3f);
        body(o, false, 50);
    }
};

const WakeCase kWakes[] = {
    {"stick",
     [](ParkedCar& t) {
         t.w().input().setStick({0, 1});
     },
     true},
    {"throttle", [](ParkedCar& t) { t.carVehicle()->setThrottle(1); }, true},
    {"steering", [](ParkedCar& t) { t.carVehicle()->setSteer(1); }, false},
    {"velocity",
     [](ParkedCar& t) {
         t.carBody()->setVelocity({0, 0, 3});
     },
     true},
    {"impulse",
     [](ParkedCar& t) {
         // 3000 on a mass of 1000 changes the speed by 3 m/s, the same push as in the velocity
         // case.
         t.carBody()->addImpulse({0, 0, 3000});
     },
     true},
    {"teleport",
     [](ParkedCar& t) {
         t.carBody()->teleport({20, 1, 20});
     },
     true},
    {"a ball dropped on the roof",
     [](ParkedCar& c) {
         // From 1.5 above the car's centre, less 0.4 for half the body and 0.3 for the ball's
         // radius, the gap is 0.8 m. The fall takes about 0.4 s or 20 steps, within the 60 that
         // the test waits.
         c.ball(c.spawn("Ball", c.carObject()->transform().position() + glm::vec3(0, 1.5f, 0)));
     },
     true},
    {"the ground taken away",
     [](ParkedCar& c) {
         // The car itself is not touched here; it has to wake because what its wheels stood on is
         // gone.
         c.w().findPath("/Ground")->getComponent<BoxCollider>()->setEnabled(false);
     },
     true},
};

TEST_P(ParkedCar, SleepsWhereItSettledAndWakes) {
    ASSERT_TRUE(physics.asleep(*rb)) << "parked, at rest, no input";
    const glm::vec3 parked = car->transform().position();
    const glm::quat turned = car->transform().rotation();
    steps(50);
    EXPECT_TRUE(physics.asleep(*rb));
    // Compared exactly: a sleeping car is not integrated, so not even rounding may move it during
    // these 50 steps.
    EXPECT_EQ(car->transform().position(), parked);
    EXPECT_EQ(car->transform().rotation(), turned);
    EXPECT_EQ(rb->velocity(), glm::vec3(0));

    GetParam().wake(*this);
    // Remembered at the first step that finds the car awake, because a car that was only steered
    // could fall asleep again before a later look.
    bool woke = false;
    for (int i = 0; i < 60 && !woke; ++i) {
        steps(1);
        woke = !physics.asleep(*rb);
    }
    EXPECT_TRUE(woke);
    // Gives the cause time to become a movement larger than the millimetre asked for below.
    steps(20);
    if (GetParam().moves) {
        EXPECT_GT(glm::length(car->transform().position() - parked), 1e-3f);
    }
}

// GoogleTest allows only letters, digits and underscores in these names, so "the ground taken
// away" becomes "the_ground_taken_away".
INSTANTIATE_TEST_SUITE_P(Causes, ParkedCar, ::testing::ValuesIn(kWakes), [](const auto& info) {
    std::string n = info.param.name;
    std::replace(n.begin(), n.end(), ' ', '_');
    return n;
});

TEST_F(VehicleTest, ADrivenCarNeverSleepsAndOneLeftAloneSleepsAgain) {
    world.input().setStick({0, 1});
    // Asked after every step, so the car may not doze off even for one step while it is still slow
    // at the start.
    for (int i = 0; i < 150; ++i) {
        steps(1);
        ASSERT_FALSE(physics.asleep(*rb)) << "step " << i;
    }
    // The stick goes to rest first, as commands from code act only while it does; the brake then
    // takes hold.
    world.input().setStick({0, 0});
    vehicle->setBrake(1);
    int stepsToSleep = 0;
    // The limit of 1000 steps, or 20 s, ends the loop if the car stays awake, and the check below
    // then fails.
    while (!physics.asleep(*rb) && stepsToSleep < 1000) {
        steps(1);
        ++stepsToSleep;
    }
    EXPECT_LT(stepsToSleep, 1000) << "braked to a stop, it sleeps";
}

// Wheels meet a turned box on its face, with that face's normal: a braked
// car on a tilted slab rests along it, above it, and stays put.
TEST_F(PhysicsTest, ABrakedCarOnATiltedSlabRestsAlongIt) {
    const glm::quat tilt = quatFromEuler({8, 0, 0});
    Object* slab = make("Slab", {0, -0.5f, 0});
    slab->transform().setRotation(tilt);
    box(slab, {40, 1, 40});
    Object* car = make("Car", {0, 1.0f, 0});
    // The car gets the same turn as the slab, so its wheels meet the surface together and it need
    // not tip over first.
    car->transform().setRotation(tilt);
    box(car, {1.8f, 0.8f, 4});
    body(car, false, 1000);
    car->addComponent<Vehicle>()->setPlayerControl(false);  // full brake
    steps(150);
    const glm::vec3 up = car->transform().up();
    const glm::vec3 normal = tilt * glm::vec3(0, 1, 0);
    // Both vectors have length one, so a dot product above cos 2° means that the car's up is
    // within 2 degrees of the slab's normal. A car standing upright would be 8 degrees off.
    EXPECT_GT(glm::dot(up, normal), std::cos(glm::radians(2.0f))) << "along the slab";
    // Height above the slab's top face, along its normal: on the wheels.
    const float above =
        glm::dot(car->transform().position() - slab->transform().position(), normal) - 0.5f;
    // The same range as on level ground: 0.9 with the springs fully extended, less their sag. A
    // chassis lying on the slab would be at 0.4, half its height.
    EXPECT_GT(above, 0.5f);
    EXPECT_LT(above, 1.0f);
    const glm::vec3 rested = car->transform().position();
    steps(50);
    // Less than a centimetre in one second: the braked wheels hold the car against the slope.
    EXPECT_LT(glm::length(car->transform().position() - rested), 0.01f);
}

TEST_F(VehicleTest, SteersRightAndReversesOnCommand) {
    // Code commands act while the stick rests.
    vehicle->setThrottle(1);
    vehicle->setSteer(1);
    steps(100);
    EXPECT_GT(car->transform().position().x, 1.0f) << "positive steer turns toward +x";
    vehicle->setSteer(0);
    vehicle->setThrottle(0);
    // The car is brought to a stop before it reverses, so the negative speed at the end comes from
    // the reverse throttle alone.
    vehicle->setBrake(1);
    steps(100);
    EXPECT_LT(std::abs(vehicle->speed()), 0.3f);
    // The brake stays as it was set until it is released, so it is taken off before the throttle
    // is reversed.
    vehicle->setBrake(0);
    vehicle->setThrottle(-1);
    steps(60);
    // The speed carries a sign: driving backwards reads as below zero.
    EXPECT_LT(vehicle->speed(), -1.0f);
}

}  // namespace
