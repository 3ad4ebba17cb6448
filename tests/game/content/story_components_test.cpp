// The story day's components as level content places them: every field by
// the name a level designer writes, the buttons bound by name, and a level's
// clock started, shown and ended from content alone.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/physics/collider.h"
#include "engine/save/pref_store.h"
#include "engine/ui/ui.h"
#include "game/game.h"
#include "game/mission/level_timers.h"
#include "game/mission/ui_manager.h"
#include "game/objectives/car_objectives.h"
#include "game/player/cameras.h"

namespace {

using json = nlohmann::json;

// Builds one scene object with an Image and a Button whose onClick holds a single binding. The
// call is written as "Component.method" and is looked up on the target path, so "/Canvas" with
// "UIManager.onClickNext" reaches the UIManager on the Canvas. json::array is spelled out because
// nlohmann's braced lists turn into an object when every element is a pair that begins with a
// string.
json button(const char* name, const char* target, const char* call, bool active = true) {
    return {{"name", name},
            {"active", active},
            {"components",
             json::array({{{"type", "Image"}},
                          {{"type", "Button"},
                           {"onClick", json::array({{{"target", target}, {"call", call}}})}}})}};
}

// Builds the level in memory so that a test can alter one field before writing it out. Paths come
// in three forms: "/Canvas/Won" starts at the scene root, "./Pause" is a child of the object that
// holds the component, and "../Closing" is a sibling of it. A part that is renamed or moved must
// have its paths here and in the tests changed with it.
json storyScene() {
    json objects = json::array();
    // This object must stay first, with the clock as its first component, because the refusal test
    // edits objects[0].components[0]. The component is loaded disabled, so a later enabled() can
    // be true only if something in the level switched it on. Its panels belong to the Canvas
    // pushed after it, so references have to resolve whatever the listing order.
    objects.push_back({{"name", "Win"},
                       {"tag", "Win"},
                       {"components", json::array({{{"type", "TimeRequiredScript"},
                                                    {"enabled", false},
                                                    {"time", 75},
                                                    {"time2", 0},
                                                    {"levelfailed", "/Canvas/Failed"},
                                                    {"WinPanel", "/Canvas/Won"},
                                                    {"canvas1", "/Canvas/Hud"},
                                                    {"Canvas2", "/Canvas/Joystick"}}})}});
    // The clock's entry sets no timerLabel, yet the clock test reads the time from the Timer text,
    // so the link between them does not come from a path in this scene. Failed, Won, Pause,
    // Loading and StopBtn start inactive; a test that finds one of them active has therefore seen
    // it switched on by a component.
    objects.push_back(
        {{"name", "Canvas"},
         {"components",
          json::array(
              {{{"type", "Canvas"}},
               {{"type", "UIManager"}, {"pausePanel", "./Pause"}, {"Loading", "./Loading"}}})},
         {"children",
          json::array({
              {{"name", "Timer"},
               {"tag", "Timr"},
               {"components", json::array({{{"type", "Text"}}})}},
              {{"name", "Hud"}},
              {{"name", "Joystick"}},
              {{"name", "Failed"}, {"active", false}},
              {{"name", "Won"},
               {"active", false},
               {"children", json::array({button("Next", "/Canvas", "UIManager.onClickNext")})}},
              {{"name", "Pause"}, {"active", false}},
              {{"name", "Loading"}, {"active", false}},
              button("PauseBtn", "/Canvas", "UIManager.onClickPauseBtn"),
              button("StopBtn", "/Level/StopZone", "CarStop.onClickBtn", false),
          })}});
    json level = {{"name", "Level"}, {"children", json::array()}};
    // A reference into level, so each push below grows the level itself. The finished level is
    // copied into objects at the end of the function, and a part added after that copy would not
    // reach the scene.
    auto& parts = level["children"];
    parts.push_back({{"name", "Clock"}, {"components", json::array({{{"type", "StartTime"}}})}});
    // The zone ties the car's arrival to the Canvas: its box is a trigger, and its button is the
    // inactive StopBtn, whose own onClick calls back into this CarStop. The two entries name each
    // other by path, so both must change together if either moves.
    parts.push_back({{"name", "StopZone"},
                     {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}},
                                                 {{"type", "CarStop"},
                                                  {"button", "/Canvas/StopBtn"},
                                                  {"oldcutScene", "../DriveView"},
                                                  {"newCutScene", "../Closing"},
                                                  {"driveCam", "../DriveCam"},
                                                  {"mainCam", "../MainCam"}}})}});
    // The starting states matter: the driving view and its camera are on, while the objects on the
    // next line, which the components switch to, are off. Closing in particular must start
    // inactive, or the check after the StopBtn click would pass without the click doing anything.
    for (const char* name : {"DriveView", "DriveCam"}) parts.push_back({{"name", name}});
    for (const char* name : {"Closing", "MainCam", "Parked", "ParkedScene", "RealCar"})
        parts.push_back({{"name", name}, {"active", false}});
    // drive_cam and driveCam are two separate fields that differ by an underscore, and both are
    // filled here. DriveView likewise serves as both car1 and oldScene, since one object may fill
    // several fields.
    parts.push_back({{"name", "Parking"},
                     {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}},
                                                 {{"type", "carParkingAfterShoping"},
                                                  {"carControls", "/Canvas/Joystick"},
                                                  {"car1", "../DriveView"},
                                                  {"car2", "../Parked"},
                                                  {"oldScene", "../DriveView"},
                                                  {"newScene", "../ParkedScene"},
                                                  {"drive_cam", "../DriveCam"},
                                                  {"driveCam", "../DriveCam"},
                                                  {"mainCam", "../MainCam"}}})}});
    parts.push_back(
        {{"name", "StandIn"},
         {"components", json::array({{{"type", "carDisable"}, {"car", "../RealCar"}}})}});
    // Shares the Failed panel with the clock's levelfailed, so the two ways of losing show the
    // same object.
    parts.push_back({{"name", "Pond"},
                     {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}},
                                                 {{"type", "Water_FailedPanel"},
                                                  {"FailedPanel", "/Canvas/Failed"}}})}});
    // A route is a parent whose children are the waypoints, here a single one tagged "Way". The
    // Kid below refers to the parent, not to the waypoint.
    parts.push_back(
        {{"name", "Route"}, {"children", json::array({{{"name", "W0"}, {"tag", "Way"}}})}});
    parts.push_back(
        {{"name", "Kid"},
         {"components", json::array({{{"type", "FollowToBus"}, {"ways", "../Route"}}})}});
    // The same object is listed four times, and the field test expects a size of 4, so the loader
    // has to keep repeated entries instead of merging them.
    parts.push_back(
        {{"name", "Tv"},
         {"components", json::array({{{"type", "TvSystem"},
                                      {"Tvs", json::array({"../DriveView", "../DriveView",
                                                           "../DriveView", "../DriveView"})}}})}});
    parts.push_back({{"name", "Needs"},
                     {"components", json::array({{{"type", "ThingsRequiredOnDifferentLevels"},
                                                  {"things", json::array({"../Parked"})}}})}});
    parts.push_back({{"name", "Finale"},
                     {"active", false},
                     {"components", json::array({{{"type", "GameEnd"}}, {{"type", "Granny"}}})}});
    // Four components share one object, which shows that they load side by side. The values cover
    // different kinds of field: a path, plain numbers, and an offset written as three integers
    // that must arrive as a float vector.
    parts.push_back({{"name", "Cam"},
                     {"components", json::array({{{"type", "SmoothFollowCamera"},
                                                  {"target", "../Kid"},
                                                  {"smoothSpeed", 0.25},
                                                  {"offset", {0, 2, -3}}},
                                                 {{"type", "CameraShake"},
                                                  {"mobile", "."},
                                                  {"shakeMagnetude", 0.1},
                                                  {"shakeTime", 0.25}},
                                                 {{"type", "h004_findCam"}},
                                                 {{"type", "MainCamOff"}}})}});
    // Copies the level into the scene as the second and last step of assembly; objects now holds
    // Win, Canvas and Level, in that order.
    objects.push_back(level);
    return {{"objects", objects}};
}

// Gives each test its own world, loaded from a real file, so the path from JSON text to live
// components is exercised whole. GoogleTest builds a new fixture object for each test, so time,
// prefs and switched panels do not carry over.
class StoryComponents : public ::testing::Test {
protected:
    // The types must be registered before the load, because the scene names its components by
    // string. This runs once per test, so registering again in the same process has to be
    // harmless. A failed ASSERT here makes GoogleTest skip the test body, which can therefore rely
    // on a level that loaded without errors.
    void SetUp() override {
        engine::registerEngineTypes();
        game::registerGameTypes();
        // The process id keeps test processes running side by side from overwriting each other's
        // scene.
        file_ = std::filesystem::path(::testing::TempDir()) /
                fmt::format("story_components_{}.json", ::getpid());
        // The stream is a temporary, destroyed at the end of this statement, so the text is
        // flushed and the file closed before the next line reads it. A named stream would still be
        // open at that point and could leave the file incomplete.
        std::ofstream(file_) << storyScene().dump(1);
        ASSERT_TRUE(world.loadSceneFile(file_, "GamePlay"));
        ASSERT_TRUE(world.contentErrors().empty())
            << fmt::format("{}", fmt::join(world.contentErrors(), "\n"));
    }
    void TearDown() override { std::filesystem::remove(file_); }
    // Throws instead of returning null, so a wrong path is reported by GoogleTest as a failure
    // that names the path, and callers can use the result directly.
    engine::Object& at(const std::string& path) {
        engine::Object* o = world.findPath(path);
        if (!o) throw std::runtime_error("no object at " + path);
        return *o;
    }
    // A frame is a quarter of a second, so four make one second and 60 make 15. A quarter is exact
    // in binary, so adding it up brings no rounding error into the clock.
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(0.25f);
    }
    engine::World world;
    std::filesystem::path file_;
};

TEST_F(StoryComponents, ContentSetsEveryFieldByItsName) {
    auto* timer = at("/Win").getComponent<game::TimeRequiredScript>();
    EXPECT_FALSE(timer->enabled());
    EXPECT_EQ(timer->time, 75);
    // Compares addresses, not names, so a path that resolved to some other object of the same name
    // would fail here.
    EXPECT_EQ(timer->WinPanel.get(), &at("/Canvas/Won"));
    EXPECT_EQ(timer->Canvas2.get(), &at("/Canvas/Joystick"));
    auto* stop = at("/Level/StopZone").getComponent<game::CarStop>();
    EXPECT_EQ(stop->newCutScene.get(), &at("/Level/Closing"));
    EXPECT_EQ(stop->mainCam.get(), &at("/Level/MainCam"));
    auto* parking = at("/Level/Parking").getComponent<game::carParkingAfterShoping>();
    EXPECT_EQ(parking->drive_cam.get(), &at("/Level/DriveCam"));
    EXPECT_EQ(parking->car2.get(), &at("/Level/Parked"));
    EXPECT_EQ(at("/Level/Kid").getComponent<game::FollowToBus>()->ways.get(), &at("/Level/Route"));
    EXPECT_EQ(at("/Level/Tv").getComponent<game::TvSystem>()->Tvs.size(), 4u);
    auto* follow = at("/Level/Cam").getComponent<game::SmoothFollowCamera>();
    EXPECT_EQ(follow->smoothSpeed, 0.25f);
    EXPECT_EQ(follow->offset, glm::vec3(0, 2, -3));
    // The file holds 0.1 as decimal text, which has no exact binary form. Equality holds because
    // the loaded value is narrowed to float and lands on the same float as the literal 0.1f.
    EXPECT_EQ(at("/Level/Cam").getComponent<game::CameraShake>()->shakeMagnetude, 0.1f);
    EXPECT_NE(at("/Level/Cam").getComponent<game::MainCamOff>(), nullptr);
    EXPECT_EQ(at("/Canvas").getComponent<game::UIManager>()->Loading.get(), &at("/Canvas/Loading"));
}

// One continuous story, where each step relies on the state left by the one before: the clock
// starts, the game pauses and resumes, the car stops, the finale plays, and the win leads to the
// next level. Reordering the steps changes how much time has passed at each check.
TEST_F(StoryComponents, TheLevelsClockRunsAndItsButtonsWorkFromContent) {
    frames(1);  // the level's StartTime switches the clock on
    EXPECT_TRUE(at("/Win").getComponent<game::TimeRequiredScript>()->enabled());
    frames(4);
    // The clock is set to 75 seconds, which is 1:15. The four frames after it was switched on take
    // one second, and 74 seconds is 1 minute and 14.
    EXPECT_EQ(at("/Canvas/Timer").getComponent<engine::Text>()->text(), "1:14");
    ASSERT_TRUE(at("/Canvas/PauseBtn").getComponent<engine::Button>()->click());
    EXPECT_TRUE(at("/Canvas/Pause").activeSelf());
    EXPECT_EQ(world.timeScale(), 0);
    // The pause set the time scale to 0 and the scene has no resume button, so the test restores
    // it by hand. Otherwise the 60 frames below would pass without game time moving and the finale
    // would not end.
    world.setTimeScale(1);
    // The car stops in its zone: the button shows and plays the finale.
    engine::Collider* car = world.createObject("Car")->addComponent<engine::BoxCollider>();
    // The tag has to be in place before the trigger is sent, since the handler receives this
    // collider and may look at its object at once.
    car->object().setTag("Car");
    // Calls the zone's trigger handlers directly, so neither the car's position nor a physics step
    // matters. The zone is expected to bring up StopBtn, which was loaded inactive.
    engine::sendTriggerStay(*at("/Level/StopZone").getComponent<engine::Collider>(), *car);
    ASSERT_TRUE(at("/Canvas/StopBtn").getComponent<engine::Button>()->click());
    EXPECT_TRUE(at("/Level/Closing").activeSelf());
    frames(60);  // 15 s
    // Only 65 frames, or 16.25 seconds, have run in all, far less than the clock's 75, so the
    // panel is not there because time ran out.
    EXPECT_TRUE(at("/Canvas/Won").activeSelf());
    // Win keys count levels from 1 while LevelSelected counts from 0. No level was chosen here, so
    // the first one is played: winning it sets Level1, and Next then stores 1, the index of the
    // second level.
    EXPECT_EQ(world.prefs().getInt("Level1"), 1);
    ASSERT_TRUE(at("/Canvas/Won/Next").getComponent<engine::Button>()->click());
    EXPECT_EQ(world.prefs().getInt("LevelSelected"), 1);
    EXPECT_TRUE(at("/Canvas/Loading").activeSelf());
}

// What the clock keeps for itself content may not set, and the panels it
// shows it must name: each is refused when the level loads, naming the
// object, the component and the field, before any frame runs.
TEST(StoryContract, ClockStateAndEmptyPanelsAreRefusedAtLoad) {
    // This is a plain TEST without the fixture, so it must register the types itself before any
    // scene names them.
    engine::registerEngineTypes();
    game::registerGameTypes();
    struct Case {
        const char* change;  // set to `value`, or removed when null
        json value;
        const char* expected;
    };
    // The first two cases set a field that is the clock's own state, and the last two take away a
    // panel it needs. The expected text is matched as a part of the message, so wording may follow
    // it, but the object, component and field must appear just as written.
    const Case cases[] = {
        {"islevelfailed", true,
         "object /Win: TimeRequiredScript.islevelfailed: \"islevelfailed\" is state"},
        {"minutes", 2, "object /Win: TimeRequiredScript.minutes: \"minutes\" is state"},
        {"WinPanel", nullptr,
         "object /Win: TimeRequiredScript.WinPanel: \"WinPanel\" must name an object"},
        {"levelfailed", nullptr,
         "object /Win: TimeRequiredScript.levelfailed: \"levelfailed\" must name an object"},
    };
    // The name differs from the fixture's file, and the cases take turns with it: opening the
    // stream again truncates what the previous case wrote.
    const auto file = std::filesystem::path(::testing::TempDir()) /
                      fmt::format("story_contract_{}.json", ::getpid());
    for (const Case& c : cases) {
        // Starts from an unaltered scene each time, so that a case has just its own change in it
        // and exactly one error to expect.
        json scene = storyScene();
        json& clock = scene["objects"][0]["components"][0];
        // Erasing the key tests a field that is absent, which is what a designer who forgot it
        // would write; assigning null would test a different input.
        if (c.value.is_null())
            clock.erase(c.change);
        else
            clock[c.change] = c.value;
        std::ofstream(file) << scene.dump(1);
        // A new world per case, so errors and objects from the case before cannot affect the
        // counts below.
        engine::World world;
        EXPECT_FALSE(world.loadSceneFile(file, "GamePlay")) << c.change;
        // This must be an ASSERT, because the next check reads the first error. Exactly one also
        // means that a single mistake does not set off further messages.
        ASSERT_EQ(world.contentErrors().size(), 1u) << c.change;
        EXPECT_NE(world.contentErrors()[0].find(c.expected), std::string::npos)
            << world.contentErrors()[0];
        EXPECT_EQ(world.findPath("/Win"), nullptr) << "nothing of a refused level is built";
    }
    std::filesystem::remove(file);
}

}  // namespace

namespace {

// The names level content writes, in the order the level designer's sheet
// lists them: a field that content cannot name is one a level cannot set.
TEST(StoryContract, ContentNamesEveryFieldInItsListedOrder) {
    // Compares the registry with a list written out by hand. The lists include state such as
    // islevelfailed and minutes, which are registered even though a level may not set them.
    engine::registerEngineTypes();
    game::registerGameTypes();
    struct Case {
        const char* type;
        std::vector<std::string> fields;
    };
    // Spelling and case must match exactly, odd forms included: DriveCAnvas in one type and
    // DriveCanvas in another are different names, and level2PlayerActivation has both player and
    // Player. A new field goes in at the same position here as in its registration. An empty list
    // means that the type must exist and have no fields at all.
    const Case cases[] = {
        {.type = "TimeRequiredScript",
         .fields = {"islevelfailed", "timerLabel", "levelfailed", "WinPanel", "canvas1", "Canvas2",
                    "time", "minutes", "seconds", "time2"}},
        {.type = "StartTime", .fields = {}},
        {.type = "GameEnd", .fields = {}},
        {.type = "Granny", .fields = {}},
        {.type = "TvSystem", .fields = {"Tvs", "tvIndex", "time"}},
        {.type = "ThingsRequiredOnDifferentLevels", .fields = {"things"}},
        {.type = "UIManager", .fields = {"pausePanel", "Loading"}},
        {.type = "CarStop",
         .fields = {"button", "oldcutScene", "newCutScene", "driveCam", "mainCam", "temp"}},
        {.type = "carParkingAfterShoping",
         .fields = {"carControls", "car1", "car2", "oldScene", "newScene", "drive_cam", "driveCam",
                    "mainCam"}},
        {.type = "carDisable", .fields = {"car"}},
        {.type = "Water_FailedPanel", .fields = {"FailedPanel"}},
        {.type = "FollowToBus", .fields = {"ways", "index"}},
        {.type = "level10StartingTask",
         .fields = {"controls", "player", "Destination", "cutScene", "MainCam", "PlayerCam",
                    "joy"}},
        {.type = "level13StartingTask",
         .fields = {"Car", "DestCar", "driveCam", "DriveCAnvas", "Cutscene", "bus", "tyre1",
                    "tyre2", "MainCam"}},
        {.type = "level14StartingTask",
         .fields = {"Destination", "controls", "player", "MainCam", "PlayerCam", "joy"}},
        {.type = "level15startingTask",
         .fields = {"Car", "DestCar", "driveCam", "DriveCanvas", "Timeline", "MAinCam"}},
        {.type = "level3OnStart",
         .fields = {"joy", "player", "Destination", "controls", "MainCam", "PlayerCam"}},
        {.type = "level4Manager1",
         .fields = {"player", "Destination", "MainCam", "PlayerCam", "joy", "timeLine",
                    "controls"}},
        {.type = "level5TaskManager",
         .fields = {"player", "controls", "Destination", "cutScene", "MainCamera", "PlayerCam",
                    "joy"}},
        {.type = "level6StartingTask1",
         .fields = {"Car", "DestCar", "driveControls", "driveCam", "mainCam", "dummyPalyer",
                    "player", "PlayerCam"}},
        {.type = "level7StartingTask",
         .fields = {"player", "granny", "Destination", "cube1", "controlss", "MainCam",
                    "frameinHand", "cutScene", "PlayerCam", "PlayerAnim", "joy"}},
        {.type = "level89Startingtask",
         .fields = {"controls", "player", "Destination", "cutScene", "MainCam", "PlayerCam",
                    "joy"}},
        {.type = "level9StartingTask",
         .fields = {"joy", "controls", "player", "Destination", "cutScene", "boy", "girl",
                    "MainCam", "PlayerCam"}},
        {.type = "breakfastTask",
         .fields = {"breakfastOnTable", "breakfastinHand", "buttonOncollision", "nextCollider",
                    "playerAnim"}},
        {.type = "Level11CakepUttingOnTable",
         .fields = {"breakfastOnTable", "breakfastinHand", "buttonOncollision", "nextCollider",
                    "playerAnim"}},
        {.type = "pickingHappyBdayTask",
         .fields = {"happyOnTable", "happyInhand", "buttonOncollision", "nextCollider", "ribbns",
                    "playerAnim"}},
        {.type = "pickandDropObjects",
         .fields = {"PlayerAnim", "allBtns", "cake1", "cake2", "tray", "Playercamera", "controls",
                    "cutScene2", "cube", "mainCam", "nextCube", "wcb", "trail1", "trail2", "joy"}},
        {.type = "balloonsTask",
         .fields = {"BalloonOnWall", "BalloonInHand", "nextballoonBtn", "controls", "joy",
                    "playerAnim"}},
        {.type = "clothesChanging",
         .fields = {"btn", "temp", "player", "rend", "nextBtn", "teamUniforms"}},
        {.type = "cutscene2Manager",
         .fields = {"cutScene2", "player", "dummyGranny", "button", "controls", "mainCam",
                    "PlayerCam", "joy1", "joy2"}},
        {.type = "level3Task",
         .fields = {"player", "control", "newCam", "clothBtn", "taskBtn", "MainCam", "PlayerCam",
                    "joy", "temp"}},
        {.type = "level4GameManager2",
         .fields = {"Car", "DestCar", "carEnterBtn", "oldCutScene", "newCutscene", "DriveCan",
                    "player", "controls", "sitMom", "driveCam", "oldMom", "mainCam", "PlayerCam",
                    "joy"}},
        {.type = "level5TaskonCounter",
         .fields = {"player", "cutScene", "mainCam", "controls", "PlayerCam", "joy"}},
        {.type = "level7selectionTask",
         .fields = {"button1", "wallPainting", "frameinHand", "Animcamera", "playerCamera",
                    "PlayerAnim", "temp"}},
        {.type = "level2curscene2Manager",
         .fields = {"cutScene1", "cutScene2", "timeline1", "timeline2", "player", "button",
                    "controls", "MainCam", "PlayerCam", "temp", "joy"}},
        {.type = "level3Task2", .fields = {"girl", "boy", "timeline", "playerCam", "temp"}},
        {.type = "level10AgainTimeline",
         .fields = {"playerCam", "timeline", "controls", "MainCam", "temp", "joy"}},
        {.type = "level11FinalCUUUT", .fields = {"playerCam", "cutScene", "mainCam", "temp"}},
        {.type = "level12FinalCut",
         .fields = {"Cutscene", "driveCamera", "DriveCanvas", "button", "mainCamera", "temp"}},
        {.type = "level13FinalCut",
         .fields = {"button", "cutsceneNew", "DriveCan", "mainCam", "DriveCam", "car", "temp"}},
        {.type = "level14FinalTask",
         .fields = {"btn", "timline1", "timeline2", "player", "controls", "MainCam", "PlayerCam",
                    "temp", "joy"}},
        {.type = "level15FinalTask",
         .fields = {"driveCam", "DriveCanvas", "Cutscene1", "cutscene2", "button", "MainCam"}},
        {.type = "playerActivation",
         .fields = {"player", "Destination", "controls", "momdummy", "cutScene", "maincam", "img",
                    "PlayerCam", "joy"}},
        {.type = "level2PlayerActivation",
         .fields = {"player", "Destination", "controls", "dummyMom", "dummyCarDad", "MainnCam",
                    "PlayerCam", "Player", "joy"}},
        {.type = "onCamerScript", .fields = {"playerCam", "temp"}},
        {.type = "SmoothFollowCamera", .fields = {"target", "smoothSpeed", "offset"}},
        {.type = "CameraShake",
         .fields = {"mobile", "shakeMagnetude", "shakeTime", "cameraInitialPosition"}},
        {.type = "h004_findCam", .fields = {"Target"}},
        {.type = "MainCamOff", .fields = {}},
        {.type = "Rotate", .fields = {"speed"}},
        {.type = "Rotationn", .fields = {"speeed"}},
        {.type = "rotation2", .fields = {"speeed"}},
        {.type = "Movement", .fields = {"speed"}},
        {.type = "Movet", .fields = {"speed"}},
    };
    for (const Case& c : cases) {
        const engine::TypeInfo* type = engine::Registry::get().find(c.type);
        // Stops the test at a type that is not registered, because the pointer is followed just
        // below.
        ASSERT_NE(type, nullptr) << c.type << " is not a component content can place";
        std::vector<std::string> registered;
        for (const engine::FieldInfo& f : type->fields) registered.push_back(f.name);
        // Comparing vectors checks count, spelling and order together: car2 registered before car1
        // would fail even with both present. As an EXPECT it lets the loop go on, so one run
        // reports every type whose list differs.
        EXPECT_EQ(registered, c.fields) << c.type;
    }
}

}  // namespace
