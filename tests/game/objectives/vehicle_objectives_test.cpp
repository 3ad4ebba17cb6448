// The story day's vehicle objectives: the stop zone and its button, the
// parking swap after shopping, the car's stand-in, the water fail panel and
// the walker following its waypoints.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/vehicle.h"
#include "engine/save/pref_store.h"
#include "engine/ui/ui.h"
#include "game/game.h"
#include "game/mission/level_timers.h"
#include "game/objectives/car_objectives.h"

namespace {

// Four frames make one second. The tests deliver most trigger messages by hand and then count
// frames of this length, so each expected moment can be worked out: 7 frames are 1.75 s and the
// eighth is 2 s.
constexpr float kFrame = 0.25f;  // exact in binary: game times add up exactly

// A world with the story day's win holder (its timer switched off, as before
// the level starts), a car collider tagged "Car" and a stray one.
struct Stage {
    // Builds what the stages share. The types are registered before the first component is added,
    // and no frame is run here, so that a derived stage can finish its wiring before any script
    // starts.
    Stage() {
        engine::registerEngineTypes();
        game::registerGameTypes();
        // The sink holds a pointer to this Stage, so a Stage must stay where it was built and must
        // not be copied or moved.
        world.log().addSink([this](engine::LogLevel l, std::string_view m) {
            if (l == engine::LogLevel::Error) errors.emplace_back(m);
        });
        // Without gravity nothing falls, and positions change only when a script moves something.
        world.service<engine::PhysicsWorld>().setGravity({0, 0, 0});
        winPanel = world.createObject("WinPanel");
        winPanel->setActive(false);
        win = world.createObject("WinHolder");
        // CarStop ends up with this object in its temp field, which the winning test checks.
        win->setTag("Win");
        auto* timer = win->addComponent<game::TimeRequiredScript>();
        timer->setEnabled(false);
        timer->WinPanel = winPanel;
        timer->canvas1 = world.createObject("Canvas1");
        timer->Canvas2 = world.createObject("Canvas2");
        // The three visitors stand 100 units apart and far from the zones near the origin, so the
        // physics finds no overlap of its own and only the messages sent by a test count.
        car = volume("Car", "Car", {100, 0, 0});
        stray = volume("Truck", "Untagged", {200, 0, 0});
        player = volume("Player", "Player", {300, 0, 0});
    }
    engine::BoxCollider* volume(const std::string& name, const std::string& tag, glm::vec3 at) {
        engine::Object* o = world.createObject(name);
        o->setTag(tag);
        o->transform().setPosition(at);
        auto* box = o->addComponent<engine::BoxCollider>();
        box->isTrigger = true;
        return box;
    }
    // Despite its name it makes a visible object when shown is true. The stages use it for both
    // kinds, so that the starting picture can be read from the calls.
    engine::Object* hidden(const std::string& name, bool shown = false) {
        engine::Object* o = world.createObject(name);
        o->setActive(shown);
        return o;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(kFrame);
    }
    // Game time, not frames: it stands still while the time scale is 0, which is why a wait on it
    // needs a limit.
    double now() const { return world.time().gameTime; }

    engine::World world;
    std::vector<std::string> errors;
    // The world owns these objects and components; the pointers are valid only while the Stage
    // lives and the object has not been destroyed.
    engine::Object *winPanel, *win;
    engine::BoxCollider *car, *stray, *player;
};

// ---- CarStop -------------------------------------------------------------------------

struct CarStopStage : Stage {
    // Places the zone at the origin and wires the script with the driving view shown and the
    // closing view hidden, so a press has to flip both.
    CarStopStage() {
        zone = volume("StopZone", "Untagged", {0, 0, 0});
        stop = zone->object().addComponent<game::CarStop>();
        stop->button = button = hidden("StopBtn");
        buttonImage = button->addComponent<engine::Image>();
        stop->oldcutScene = oldView = hidden("DrivingView", true);
        stop->newCutScene = cutscene = hidden("ClosingCutscene");
        stop->driveCam = driveCam = hidden("DriveCam", true);
        stop->mainCam = mainCam = hidden("MainCam");
        // Runs the first frame once every field is set, so the script has started before a test
        // sends it anything.
        frames(1);
    }
    engine::BoxCollider* zone;
    game::CarStop* stop;
    engine::Image* buttonImage;
    engine::Object *button, *oldView, *cutscene, *driveCam, *mainCam;
};

// Staying is tested as well as entering, since a car that is already inside the zone must also
// bring up the button. Leaving is sent in each case and must change nothing, neither hiding the
// button nor showing it.
TEST(CarStop, OnlyTheCarShowsTheButtonAndLeavingKeepsIt) {
    struct Case {
        const char* name;
        bool car;   // else the truck
        bool stay;  // reported as staying, not entering
        bool shown;
    };
    const Case cases[] = {
        {.name = "car enters", .car = true, .stay = false, .shown = true},
        {.name = "car stays", .car = true, .stay = true, .shown = true},
        {.name = "truck enters", .car = false, .stay = false, .shown = false},
        {.name = "truck stays", .car = false, .stay = true, .shown = false},
    };
    for (const Case& c : cases) {
        // A new stage for each case, because a button shown by one case would stay shown for the
        // next.
        CarStopStage s;
        engine::Collider& other = c.car ? static_cast<engine::Collider&>(*s.car) : *s.stray;
        if (c.stay)
            engine::sendTriggerStay(*s.zone, other);
        else
            engine::sendTriggerEnter(*s.zone, other);
        EXPECT_EQ(s.button->activeSelf(), c.shown) << c.name;
        engine::sendTriggerExit(*s.zone, other);
        EXPECT_EQ(s.button->activeSelf(), c.shown) << c.name << ": leaving hides nothing";
    }
}

TEST(CarStop, ButtonPlaysTheClosingCutsceneAndWinsFifteenSecondsLater) {
    CarStopStage s;
    // With level 9 selected, the win is expected to store 1 under "Level10", the key of the level
    // after it.
    s.world.prefs().setInt("LevelSelected", 9);
    engine::sendTriggerEnter(*s.zone, *s.car);
    s.stop->onClickBtn();
    // No frame runs between the press and this reading, so the 15 s are counted from the press
    // itself.
    const double pressed = s.now();
    EXPECT_FALSE(s.buttonImage->enabled());
    EXPECT_TRUE(s.button->activeSelf()) << "the button's object stays on";
    EXPECT_TRUE(s.mainCam->activeSelf());
    EXPECT_FALSE(s.driveCam->activeSelf());
    EXPECT_TRUE(s.cutscene->activeSelf());
    EXPECT_FALSE(s.oldView->activeSelf());
    // A win stops game time, so the wait is bounded by frames: a fault that stops the clock early
    // fails here instead of hanging the run.
    const int frameLimit = static_cast<int>(15 / kFrame) + 2;
    int waited = 0;
    // Stops one frame before the win is due. From the press that is 14.75 s or 59 frames, below
    // the limit of 15 / 0.25 + 2 = 62.
    for (; s.now() < pressed + 15 - kFrame && waited < frameLimit; ++waited) s.frames(1);
    ASSERT_LT(waited, frameLimit) << "game time stopped before the win was due";
    EXPECT_FALSE(s.winPanel->activeSelf());
    EXPECT_FALSE(s.world.prefs().hasKey("Level10"));
    // This is the 60th frame after the press, exactly 15 s, and both the panel and the saved key
    // must appear on it.
    s.frames(1);
    EXPECT_TRUE(s.winPanel->activeSelf());
    EXPECT_EQ(s.world.prefs().getInt("Level10"), 1);
    // temp must refer to the win holder, the object tagged "Win" in this world.
    EXPECT_EQ(s.stop->temp.get(), s.win);
}

TEST(CarStop, AButtonWithoutAnImageStopsThePressBeforeAnythingChanges) {
    CarStopStage s;
    s.world.destroy(s.buttonImage);
    // A frame after destroy() gives the removal time to take effect before the press looks for the
    // image.
    s.frames(1);
    // Called directly rather than through a button, so the exception reaches the test.
    EXPECT_THROW(s.stop->onClickBtn(), engine::NullReference);
    EXPECT_FALSE(s.cutscene->activeSelf());
    // The image is needed before the cutscene is switched or the win is scheduled, so a failed
    // press leaves no timer behind that could win the level later.
    EXPECT_FALSE(s.stop->isInvoking("WonGame"));
}

// ---- carParkingAfterShoping -------------------------------------------------------------

struct ParkingStage : Stage {
    // The objects are kept in two lists by their state at the start, so the checks below can loop
    // over them. The indices that follow depend on the order of the names in these loops.
    ParkingStage() {
        zone = volume("ParkingZone", "Untagged", {0, 0, 0});
        parking = zone->object().addComponent<game::carParkingAfterShoping>();
        for (const char* name : {"carControls", "drive_cam", "oldScene", "car1", "driveCam"})
            shownBefore.push_back(hidden(name, true));
        for (const char* name : {"car2", "mainCam", "newScene"})
            hiddenBefore.push_back(hidden(name));
        parking->carControls = shownBefore[0];
        parking->drive_cam = shownBefore[1];
        parking->oldScene = shownBefore[2];
        parking->car1 = shownBefore[3];
        parking->driveCam = shownBefore[4];
        parking->car2 = hiddenBefore[0];
        parking->mainCam = hiddenBefore[1];
        parking->newScene = hiddenBefore[2];
        frames(1);
    }
    // True only when all eight objects have changed sides. It is not the opposite of untouched():
    // after a partial swap both are false, which is why the test checks both.
    bool swapped() const {
        for (auto* o : shownBefore)
            if (o->activeSelf()) return false;
        for (auto* o : hiddenBefore)
            if (!o->activeSelf()) return false;
        return true;
    }
    bool untouched() const {
        for (auto* o : shownBefore)
            if (!o->activeSelf()) return false;
        for (auto* o : hiddenBefore)
            if (o->activeSelf()) return false;
        return true;
    }
    engine::BoxCollider* zone;
    game::carParkingAfterShoping* parking;
    std::vector<engine::Object*> shownBefore, hiddenBefore;
};

// "car twice" sends both entries before a frame has run, so two swaps may fall due together. The
// result has to be the same as for one, which holds as long as the swap sets fixed states and does
// not toggle them.
TEST(carParkingAfterShoping, TwoSecondsAfterTheCarArrivesTheParkedSceneShows) {
    struct Case {
        const char* name;
        int carEntries, truckEntries;
        bool swapped;
    };
    const Case cases[] = {
        {.name = "car", .carEntries = 1, .truckEntries = 0, .swapped = true},
        {.name = "car twice", .carEntries = 2, .truckEntries = 0, .swapped = true},
        {.name = "not the car", .carEntries = 0, .truckEntries = 1, .swapped = false},
    };
    for (const Case& c : cases) {
        ParkingStage s;
        for (int i = 0; i < c.carEntries; ++i) engine::sendTriggerEnter(*s.zone, *s.car);
        for (int i = 0; i < c.truckEntries; ++i) engine::sendTriggerEnter(*s.zone, *s.stray);
        s.frames(7);  // 1.75 s
        EXPECT_TRUE(s.untouched()) << c.name;
        // The eighth frame completes the 2 s. For the truck the same frame must leave the scene
        // untouched.
        s.frames(1);
        EXPECT_EQ(s.swapped(), c.swapped) << c.name;
        EXPECT_EQ(s.untouched(), !c.swapped) << c.name;
        s.frames(8);  // a second entry's swap leaves the same picture
        EXPECT_EQ(s.swapped(), c.swapped) << c.name;
    }
}

// ---- carDisable -------------------------------------------------------------------------

TEST(carDisable, ShowsTheCarAndGoesFourSecondsAfterItsFirstFrame) {
    Stage s;
    engine::Object* realCar = s.hidden("FamilyCar");
    engine::Object* standIn = s.hidden("StandIn");
    standIn->addComponent<game::carDisable>()->car = realCar;
    s.frames(4);
    standIn->setActive(true);  // a cutscene brings it on; its first frame is at 1.25 s
    s.frames(16);              // 5 s: not yet
    EXPECT_FALSE(realCar->activeSelf());
    EXPECT_TRUE(standIn->activeSelf());
    // The 17th frame after it was shown: its first frame was at 1.25 s, and 4 s later is 5.25 s.
    s.frames(1);
    EXPECT_TRUE(realCar->activeSelf());
    EXPECT_FALSE(standIn->activeSelf());
}

// ---- Water_FailedPanel ----------------------------------------------------------------------

TEST(Water_FailedPanel, ShowsTheFailPanelOnceForTheCar) {
    struct Case {
        const char* name;
        const char* zoneTag;
        const char* entering;  // "car", "truck" or "player"
        bool fails;
    };
    const Case cases[] = {
        {.name = "car", .zoneTag = "Untagged", .entering = "car", .fails = true},
        {.name = "truck", .zoneTag = "Untagged", .entering = "truck", .fails = false},
        {.name = "player on foot", .zoneTag = "Untagged", .entering = "player", .fails = false},
        // The zone's own tag is tested, so such a zone fires for anything.
        {.name = "zone tagged Player", .zoneTag = "Player", .entering = "truck", .fails = true},
    };
    for (const Case& c : cases) {
        Stage s;
        // The zone carries the tag given by the case, since one row depends on the zone's own tag
        // and not on the visitor's.
        engine::BoxCollider* water = s.volume("Pond", c.zoneTag, {0, 0, 0});
        engine::Object* panel = s.hidden("FailedPanel");
        water->object().addComponent<game::Water_FailedPanel>()->FailedPanel = panel;
        s.frames(1);
        // Made a string so that == below compares the text; between two char pointers it would
        // compare addresses.
        const std::string who = c.entering;
        engine::Collider& other = who == "car"     ? static_cast<engine::Collider&>(*s.car)
                                  : who == "truck" ? *s.stray
                                                   : *s.player;
        engine::sendTriggerEnter(*water, other);
        EXPECT_EQ(panel->activeSelf(), c.fails) << c.name;
        // The zone disables its own collider when it fires, so the panel cannot be triggered a
        // second time. A zone that did not fire must stay open for the car.
        EXPECT_EQ(water->enabled(), !c.fails) << c.name << ": a zone that fired is closed";
    }
}

// ---- FollowToBus ------------------------------------------------------------------------------

std::shared_ptr<const engine::AnimatorController> walkerController() {
    // The smallest controller the walker needs: an Idle flag for the script to set and the tests
    // to read, and a single state to be in.
    auto c = std::make_shared<engine::AnimatorController>();
    c->parameters.push_back({.name = "Idle", .type = engine::AnimatorController::ParamType::Bool});
    c->states.push_back({.name = "Walk"});
    return c;
}

// A walker on a route. The constructor already runs one frame, so every test starts with the
// walker 0.25 units along its way if there is a waypoint.
struct WalkerStage : Stage {
    // Waypoints at these positions under one parent; the walker at the origin.
    explicit WalkerStage(std::vector<glm::vec3> points) {
        route = world.createObject("Route");
        for (std::size_t i = 0; i < points.size(); ++i) {
            engine::BoxCollider* way = volume("Way" + std::to_string(i), "Way", points[i]);
            // The waypoints are the children of the route, in the order of points; index counts
            // through them in that order.
            way->object().transform().setParent(route);
            ways.push_back(way);
        }
        engine::Object* o = world.createObject("Kid");
        // The walker's own collider is the receiving side of the trigger messages, so the tests
        // send them to body with a waypoint as the other party.
        body = o->addComponent<engine::BoxCollider>();
        animator = o->addComponent<engine::Animator>();
        animator->setController(walkerController());
        walker = o->addComponent<game::FollowToBus>();
        walker->ways = route;
        frames(1);
    }
    glm::vec3 at() const { return walker->object().transform().position(); }

    engine::Object* route;
    std::vector<engine::BoxCollider*> ways;
    engine::BoxCollider* body;
    engine::Animator* animator;
    game::FollowToBus* walker;
};

// The speed is checked by position after 0.25 s and after 1 s. The first waypoint lies straight
// ahead along z, so x has to stay 0 while the second one, off to the side, must have no influence
// yet.
TEST(FollowToBus, WalksAtOneUnitPerSecondFacingItsWaypoint) {
    WalkerStage s({{0, 0, 10}, {10, 0, 10}});
    EXPECT_NEAR(s.at().z, 0.25f, 1e-5f);  // the first frame walks too
    s.frames(3);
    EXPECT_NEAR(s.at().z, 1.0f, 1e-5f);
    EXPECT_NEAR(s.at().x, 0.0f, 1e-5f);
    const glm::vec3 facing = s.walker->object().transform().forward();
    EXPECT_NEAR(facing.z, 1.0f, 1e-5f);
    // A pause holds the walk.
    s.world.setTimeScale(0);
    // Four frames at time scale 0 would be a full unit of walking if the script moved by frames
    // and not by game time.
    s.frames(4);
    EXPECT_NEAR(s.at().z, 1.0f, 1e-5f);
}

TEST(FollowToBus, EachWaypointCountsOnceAndTheLastOneLeavesItIdle) {
    WalkerStage s({{0, 0, 1}, {1, 0, 1}});
    // With the frame from the constructor that is 1.25 s of walking for a distance of 1, so the
    // walker must stop at the waypoint and not overshoot it.
    s.frames(4);  // at the first waypoint
    EXPECT_NEAR(s.at().z, 1.0f, 1e-5f);
    engine::sendTriggerEnter(*s.body, *s.stray);  // not a waypoint
    // Standing on the waypoint's position does not advance the index, and neither does a collider
    // with another tag. Only the trigger message from a waypoint does.
    EXPECT_EQ(s.walker->index, 0);
    engine::sendTriggerEnter(*s.body, *s.ways[0]);
    EXPECT_EQ(s.walker->index, 1);
    // A counted waypoint has its collider disabled, so touching it again cannot skip the walker
    // ahead.
    EXPECT_FALSE(s.ways[0]->enabled());
    EXPECT_FALSE(s.animator->getBool("Idle"));
    s.frames(4);  // one unit along x, now facing +x
    EXPECT_NEAR(s.at().x, 1.0f, 1e-5f);
    EXPECT_NEAR(s.walker->object().transform().forward().x, 1.0f, 1e-5f);
    engine::sendTriggerEnter(*s.body, *s.ways[1]);
    // The index now equals the number of waypoints, which means there is no target left. Idle is
    // set at this moment and not when the walker first stands still.
    EXPECT_EQ(s.walker->index, 2);
    EXPECT_TRUE(s.animator->getBool("Idle"));
    const glm::vec3 end = s.at();
    s.frames(8);
    // Compared exactly, with no tolerance: two more seconds must not move the walker at all.
    EXPECT_EQ(s.at(), end) << "after the last waypoint it stays put";
}

// A route with no children is valid: no error is logged. Idle stays false because no last waypoint
// was ever reached, although the walker does not move.
TEST(FollowToBus, WithoutWaypointsItStandsStill) {
    WalkerStage s({});
    s.frames(8);
    EXPECT_EQ(s.at(), glm::vec3(0));
    EXPECT_FALSE(s.animator->getBool("Idle"));
    EXPECT_TRUE(s.errors.empty());
}

TEST(FollowToBus, WalksIntoItsWaypointsThroughThePhysics) {
    WalkerStage s({{0, 0, 3}, {2, 0, 3}});
    // The other tests send the messages by hand; here the physics world has to find the overlaps.
    // A kinematic body takes part in that while its position stays under the script's control.
    s.body->object().addComponent<engine::Rigidbody>()->setKinematic(true);
    // The route is about 3 + 2 = 5 units long, roughly 20 frames at one unit per second. The limit
    // of 60 frames ends the loop if a waypoint is missed, and the checks below then fail.
    for (int i = 0; i < 60 && !s.animator->getBool("Idle"); ++i) s.frames(1);
    EXPECT_EQ(s.walker->index, 2);
    EXPECT_TRUE(s.animator->getBool("Idle"));
    EXPECT_FALSE(s.ways[0]->enabled());
    EXPECT_FALSE(s.ways[1]->enabled());
}

// ways is left unset, which is different from a route without children: this is an error and has
// to be reported.
TEST(FollowToBus, NoRouteIsReportedOnceAndTheWalkerStandsStill) {
    Stage s;
    engine::Object* kid = s.world.createObject("Kid");
    kid->addComponent<engine::BoxCollider>();
    kid->addComponent<game::FollowToBus>();
    s.frames(4);
    EXPECT_EQ(kid->transform().position(), glm::vec3(0));
    // Four frames but one message: the fault may not be logged again on every frame. The text has
    // to name the field, so that the level's author can find it.
    ASSERT_EQ(s.errors.size(), 1u);
    EXPECT_NE(s.errors[0].find("\"ways\""), std::string::npos) << s.errors[0];
}

TEST(FollowToBus, ANegativeStartingWaypointIsReportedAndTheWalkerStandsStill) {
    Stage s;
    engine::Object* route = s.world.createObject("Route");
    // The route has a valid waypoint, so the negative index is the only thing wrong and the walker
    // would otherwise have somewhere to go.
    s.volume("Way0", "Way", {0, 0, 5})->object().transform().setParent(route);
    engine::Object* kid = s.world.createObject("Kid");
    kid->addComponent<engine::BoxCollider>();
    auto* walker = kid->addComponent<game::FollowToBus>();
    walker->ways = route;
    walker->index = -1;  // as a level file may hold it
    s.frames(4);
    EXPECT_EQ(kid->transform().position(), glm::vec3(0));
    // One error after four frames, with the bad value in its text. The walker must neither read
    // before the first waypoint nor start from it instead.
    ASSERT_EQ(s.errors.size(), 1u);
    EXPECT_NE(s.errors[0].find("\"index\" is -1"), std::string::npos) << s.errors[0];
}

}  // namespace
