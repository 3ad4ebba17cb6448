// The context action button against the shipped classic levels: every step
// it knows, run in the volume the level places for it, and the two-item
// delivery from the first pick-up to the win.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "classic_gameplay.h"
#include "engine/audio/audio.h"
#include "engine/core/registry.h"
#include "engine/ui/ui.h"
#include "game/mission/game_manager.h"
#include "game/objectives/conditioner.h"

namespace classictest {
namespace {

using game::Conditioner;

// Drives both ends of the check on the animator's "Carrying" flag. The flag starts as carrying !=
// On and must end as carrying != Off. On therefore goes false to true and Off goes true to false,
// while Untouched starts true and has to stay true.
enum class Carry { Untouched, On, Off };

// Objects named relative to the press: "volume" (the volume the player
// stands in), "volume 0" (its child 0), "level 2/0" (a level path),
// "hand Bags/1" (child 1 of a carried-item node), "hand clothes".
struct ActionRow {
    // Doubles as the test's name once the name generator below has cleaned it, so two labels must
    // still differ after punctuation and spaces have turned into underscores.
    const char* label;
    int level;
    const char* volume;         // level path of the volume the player stands in
    // A pointer to member rather than a name, so that one loop can compare the row's counter with
    // the three counters of Conditioner and expect 0 in those the row does not own.
    int Conditioner::*counter;  // the row's delivery counter; nullptr: none
    int counterBefore, counterAfter;
    // Checked through activeSelf, an object's own flag. An inactive parent does not matter, and
    // each object that should change has to be listed itself.
    std::vector<std::string> shown, hidden, kept;  // kept: on before and after
    // Names in these two lists must lead to an object with a BoxCollider, because box()
    // dereferences the component it finds.
    std::vector<std::string> collidersOn, collidersOff;
    const char* brief;  // nullptr: left as it was
    Carry carrying;
    // Any value above zero also means that "LevelCompletefunction" must be pending right after the
    // press; with 0 it must not be.
    float winAfter;        // seconds; 0: no win scheduled
    const char* cutscene;  // nullptr: none started
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing row. It
// has to stay in the namespace of ActionRow, or the struct is dumped as raw bytes.
void PrintTo(const ActionRow& r, std::ostream* os) {
    *os << r.label;
}

// Rows are filled by position, so a field added to ActionRow needs a value at the same place in
// each row. As an example, "dropPointBag first" stands in level 1's "1/0" with bagPlaced at 0. The
// press must raise it to 1, show child 0 of the volume and the second bag ("level 3/1"), swap the
// two drop colliders, change the brief and clear "Carrying", with no win scheduled.
const ActionRow kRows[] = {
    // ---- steps without carrying ----
    {"WakeUpChild",
     0,
     "1",
     nullptr,
     0,
     0,
     {},
     {"volume"},
     {},
     {},
     {},
     nullptr,
     Carry::Untouched,
     0,
     "ChildWakeUp"},
    {"Sleep",
     14,
     "1",
     nullptr,
     0,
     0,
     {},
     {"volume"},
     {},
     {},
     {},
     nullptr,
     Carry::Untouched,
     0,
     "GranySleep"},
    {"Lunch",
     7,
     "2/2/0",
     nullptr,
     0,
     0,
     {},
     {"volume"},
     {},
     {},
     {},
     nullptr,
     Carry::Untouched,
     0,
     "Lunch"},
    {"Bye",
     4,
     "1",
     nullptr,
     0,
     0,
     {},
     {},
     {"volume"},
     {},
     {},
     nullptr,
     Carry::Untouched,
     0,
     "ChildrenByeBye"},
    {"Maid1stTalk",
     1,
     "4",
     nullptr,
     0,
     0,
     {},
     {"volume"},
     {},
     {"level 1/0"},
     {},
     "Now Pick up the school bags from Tv lounge and Take Them to the Sofa Outside.",
     Carry::Untouched,
     0,
     "Maid1stTalk"},
    {"Switch",
     11,
     "1",
     nullptr,
     0,
     0,
     {"level 2"},
     {"volume", "level 3"},
     {},
     {},
     {},
     nullptr,
     Carry::Untouched,
     0,
     "FamilyTvOn"},
    {"Water_Plant",
     8,
     "3",
     nullptr,
     0,
     0,
     {},
     {"volume", "level 2/1"},
     {},
     {},
     {},
     nullptr,
     Carry::Untouched,
     0,
     "Water_Plant2"},

    // ---- pick-ups of the two-item deliveries ----
    {"Bag first",
     1,
     "3/0",
     &Conditioner::bagPlaced,
     0,
     0,
     {"hand Bags/0", "level 2/0"},
     {"volume"},
     {},
     {},
     {},
     "Take it to the Sofa Outside.",
     Carry::On,
     0,
     nullptr},
    {"Bag second",
     1,
     "3/1",
     &Conditioner::bagPlaced,
     1,
     1,
     {"hand Bags/1", "level 2/1"},
     {"volume", "level 3/1"},
     {},
     {},
     {},
     nullptr,
     Carry::On,
     0,
     nullptr},
    {"Tray first",
     3,
     "3/0",
     &Conditioner::TrayPlaced,
     0,
     0,
     {"hand Trays/0", "level 2/0"},
     {"volume", "level 3/0"},
     {},
     {},
     {},
     "Take it to the table.",
     Carry::On,
     0,
     nullptr},
    {"Tray second",
     13,
     "3/1",
     &Conditioner::TrayPlaced,
     1,
     1,
     {"hand Trays/1", "level 2/1"},
     {"volume", "level 3/1"},
     {},
     {},
     {},
     nullptr,
     Carry::On,
     0,
     nullptr},
    {"Food first",
     6,
     "3/0",
     &Conditioner::FoodPlaced,
     0,
     0,
     {"hand Foods/0", "level 2/0"},
     {"volume", "level 3/0"},
     {},
     {},
     {},
     "Take it to the counter.",
     Carry::On,
     0,
     nullptr},
    {"Food second",
     6,
     "3/1",
     &Conditioner::FoodPlaced,
     1,
     1,
     {"hand Foods/1", "level 2/1"},
     {"volume", "level 3/1"},
     {},
     {},
     {},
     "Take it to the counter.",
     Carry::On,
     0,
     nullptr},

    // ---- deliveries ----
    {"dropPointBag first",
     1,
     "1/0",
     &Conditioner::bagPlaced,
     0,
     1,
     {"volume 0", "level 3/1", "level 1/1/1"},
     {"hand Bags/0", "volume 1", "volume 2"},
     {},
     {"level 1/1"},
     {"volume"},
     "Now Go back and bring the other bag here.",
     Carry::Off,
     0,
     nullptr},
    {"dropPointBag second",
     1,
     "1/1",
     &Conditioner::bagPlaced,
     1,
     2,
     {"volume 0"},
     {"hand Bags/1", "volume 2"},
     {},
     {},
     {"volume"},
     nullptr,
     Carry::Off,
     3,
     nullptr},
    {"dropPointTray first",
     3,
     "1/0",
     &Conditioner::TrayPlaced,
     0,
     1,
     {"volume 0", "level 3/1", "level 1/1/1"},
     {"hand Trays/0", "volume 1", "volume 2", "level 3/0"},
     {},
     {"level 1/1"},
     {"volume"},
     "Now Go back and bring the other Tray here.",
     Carry::Off,
     0,
     nullptr},
    {"dropPointTray second, breakfast",
     3,
     "1/1",
     &Conditioner::TrayPlaced,
     1,
     2,
     {"volume 0"},
     {"hand Trays/1", "volume 2"},
     {},
     {},
     {"volume"},
     nullptr,
     Carry::Off,
     3,
     nullptr},
    {"dropPointTray second, dinner",
     13,
     "1/1",
     &Conditioner::TrayPlaced,
     1,
     2,
     {"volume 0"},
     {"hand Trays/1", "volume 2"},
     {},
     {},
     {"volume"},
     nullptr,
     Carry::Off,
     0,
     "dinnerTwo"},
    {"dropPointFood first",
     6,
     "1/0",
     &Conditioner::FoodPlaced,
     0,
     1,
     {"volume 0", "level 3/1", "level 1/1/1", "level 1/1/0"},
     {"hand Foods/0", "volume 1", "volume 2", "level 3/0"},
     {},
     {"level 1/1"},
     {"volume"},
     "Now Pick up the Meat Cutlets and bring here.",
     Carry::Off,
     0,
     nullptr},
    {"dropPointFood second",
     6,
     "1/1",
     &Conditioner::FoodPlaced,
     1,
     2,
     {"volume 0"},
     {"hand Foods/1", "volume 2"},
     {},
     {},
     {"volume"},
     nullptr,
     Carry::Off,
     3,
     nullptr},

    // ---- single-item carries ----
    {"Clothes",
     5,
     "4",
     nullptr,
     0,
     0,
     {"hand clothes", "level 2/0", "level 3/1"},
     {"volume", "level 3/0"},
     {},
     {},
     {},
     "Take it to washing Machine in Bathroom.",
     Carry::On,
     0,
     nullptr},
    {"Machine",
     5,
     "1",
     nullptr,
     0,
     0,
     {"volume 0"},
     {"hand clothes", "volume 1"},
     {"volume"},
     {},
     {},
     nullptr,
     Carry::Off,
     4,
     nullptr},
    {"ShopingBag",
     7,
     "1",
     nullptr,
     0,
     0,
     {"hand ShopingBag", "level 2/1", "level 3"},
     {"volume", "level 2/0"},
     {},
     {},
     {},
     "Now Get in the Car and Return to your Kids",
     Carry::Untouched,
     0,
     nullptr},
    {"Watering_Pot",
     8,
     "1",
     nullptr,
     0,
     0,
     {"hand Water_Pot", "level 2/1", "level 3"},
     {"volume", "level 2/0"},
     {},
     {},
     {},
     "Now water the Plants outside the house.",
     Carry::Untouched,
     0,
     nullptr},

    // ---- a volume the button does not know: only the button goes ----
    {"unknown volume (Park)",
     9,
     "3",
     nullptr,
     0,
     0,
     {},
     {},
     {"volume"},
     {},
     {},
     nullptr,
     Carry::Untouched,
     0,
     nullptr},
};

// Adds the table's naming scheme to the classic scene fixture. Each row runs as a test of its own
// with a new world and an in-memory save, so no row sees what another one changed.
class ActionButtonRow : public ClassicGamePlay, public ::testing::WithParamInterface<ActionRow> {
protected:
    // Splits a name at its first space and, for carried items, again at the slash. "hand Bags/1"
    // gives the kind "hand", the rest "Bags/1", the node "Bags" and finally child 1 of the
    // player's Bags object. An unknown kind throws, which fails the row with the offending name.
    engine::Object& resolve(const std::string& where, engine::Object& volume) {
        const auto space = where.find(' ');
        const std::string kind = where.substr(0, space);
        // The test for npos is needed for a plain "volume": npos + 1 wraps round to 0, so the rest
        // would become the whole word and the number conversion below would throw.
        const std::string rest = space == std::string::npos ? "" : where.substr(space + 1);
        // One index deep. Grandchildren of the volume are written as level paths instead, such as
        // "level 1/1/1".
        if (kind == "volume") return rest.empty() ? volume : *volume.child(std::stoi(rest));
        if (kind == "level") return level(rest);
        if (kind == "hand") {
            Conditioner& c = player();
            const std::string node = rest.substr(0, rest.find('/'));
            // The last branch takes whatever name the earlier ones did not match, so a new carried
            // item needs its own comparison before it.
            engine::Object* hand = node == "Bags"         ? c.Bags.get()
                                   : node == "Trays"      ? c.Trays.get()
                                   : node == "Foods"      ? c.Foods.get()
                                   : node == "clothes"    ? c.clothes.get()
                                   : node == "ShopingBag" ? c.ShopingBag.get()
                                                          : c.Water_Pot.get();
            // The hand objects are references held by the player's Conditioner. An empty one is
            // reported by name here instead of being dereferenced below.
            if (!hand) throw std::runtime_error("the player's " + node + " is not set");
            // Without a slash the node is itself the carried object, as in "hand clothes"; Bags,
            // Trays and Foods hold one child per item.
            if (rest.find('/') == std::string::npos) return *hand;
            return *hand->child(std::stoi(rest.substr(rest.find('/') + 1)));
        }
        throw std::runtime_error("bad object name in the table: " + where);
    }
    engine::BoxCollider& box(const std::string& where, engine::Object& volume) {
        return *resolve(where, volume).getComponent<engine::BoxCollider>();
    }
};

// Sets the opposite of the expected result, enters the volume, presses once and compares. The
// state is forced by hand, so a second delivery can be tested without playing the first.
TEST_P(ActionButtonRow, DoesItsStepsInTheLevelsVolume) {
    const ActionRow& row = GetParam();
    // Has to come before level() and player(): both look into the loaded scene, and level() also
    // needs the current GameManager to know which level node to search.
    game::GameManager& gm = startLevel(row.level);
    engine::Object& volume = level(row.volume);
    Conditioner& hands = player();

    // Everything the press should change starts the other way, so that each
    // check below can only pass because of the press.
    for (auto& w : row.shown) resolve(w, volume).setActive(false);
    for (auto& w : row.hidden) resolve(w, volume).setActive(true);
    for (auto& w : row.kept) resolve(w, volume).setActive(true);
    for (auto& w : row.collidersOn) box(w, volume).setEnabled(false);
    for (auto& w : row.collidersOff) box(w, volume).setEnabled(true);
    // A text that no row expects. A row with a brief cannot pass on what the level start wrote,
    // and a row without one shows that the press left the text alone.
    const char* kBriefBefore = "(brief before the press)";
    gm.MissionBrief->setText(kBriefBefore);
    gm.PlayerAnim->setBool("Carrying", row.carrying != Carry::On);
    // Writes through the member pointer. Rows starting at 1 put the player in the middle of a
    // delivery, with the first item already placed.
    if (row.counter) hands.*row.counter = row.counterBefore;

    enter(volume);
    at(kActionBtn).setActive(true);  // untagged volumes do not show it themselves
    // The press acts on the collider remembered in colObj, so this confirms that entering stored
    // the right one before anything is blamed on the press.
    EXPECT_EQ(hands.colObj.get(), &colliderOf(volume));
    // The ASSERT inside this helper returns from the helper alone. After a refused click the
    // checks below still run and fail too, so the first failure is the one to read.
    pressActionButton();

    // Names are resolved again after the press. This relies on path lookup finding inactive
    // objects too, since the entries of the hidden list are switched off by now.
    for (auto& w : row.shown)
        EXPECT_TRUE(resolve(w, volume).activeSelf()) << w << " should be shown";
    for (auto& w : row.hidden)
        EXPECT_FALSE(resolve(w, volume).activeSelf()) << w << " should be hidden";
    for (auto& w : row.kept) EXPECT_TRUE(resolve(w, volume).activeSelf()) << w << " should stay";
    for (auto& w : row.collidersOn) EXPECT_TRUE(box(w, volume).enabled()) << "collider of " << w;
    for (auto& w : row.collidersOff) EXPECT_FALSE(box(w, volume).enabled()) << "collider of " << w;
    EXPECT_EQ(gm.MissionBrief->text(), row.brief ? row.brief : kBriefBefore);
    EXPECT_EQ(gm.PlayerAnim->getBool("Carrying"), row.carrying != Carry::Off);
    EXPECT_FALSE(actionButtonShown()) << "every press ends by hiding the button";

    // Only deliveries count, and only their own counter.
    for (int Conditioner::*c :
         {&Conditioner::bagPlaced, &Conditioner::TrayPlaced, &Conditioner::FoodPlaced})
        EXPECT_EQ(hands.*c, c == row.counter ? row.counterAfter : 0);

    // Compares the whole list, so an extra timeline fails as well as a missing one. startLevel()
    // empties the list once the controls are back, which keeps the level's opening story out of
    // it.
    EXPECT_EQ(started,
              row.cutscene ? std::vector<std::string>{row.cutscene} : std::vector<std::string>{});

    // The win is scheduled by name, not run at once. The second dinner tray is a delivery without
    // a scheduled win: its row expects the "dinnerTwo" cutscene instead.
    EXPECT_EQ(gm.isInvoking("LevelCompletefunction"), row.winAfter > 0);
    if (row.winAfter > 0) {
        // Brackets the deadline. With winAfter 3 the world runs to 2.9 s, where the panel must be
        // hidden, and then to 3.1 s. The margin of 0.1 s is five frames of 0.02 s, so rounding of
        // the frame time does not decide the result.
        seconds(row.winAfter - 0.1f);
        EXPECT_FALSE(at("/Canvas/GameWinPanel").activeSelf()) << "won early";
        seconds(0.2f);
        EXPECT_TRUE(at("/Canvas/GameWinPanel").activeSelf());
        // The save starts empty, so 600 is the balance after a single win. A second win would
        // show: VolumesThatStayCanBeUsedAgain ends at 900.
        EXPECT_EQ(world.prefs().getInt("Cash"), 600);
    }
}

INSTANTIATE_TEST_SUITE_P(Classic, ActionButtonRow, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<ActionRow>& info) {
                             std::string name = info.param.label;
                             // GoogleTest accepts letters, digits and underscores in these names:
                             // "Bag first" becomes "Bag_first". The cast is needed because isalnum
                             // is undefined for negative char values.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// ---- whole tasks ---------------------------------------------------------------

class ActionButton : public ClassicGamePlay {
protected:
    // Walks in, presses, walks out: the hooks the physics raises around a press.
    void useVolume(const std::string& levelPath) {
        engine::Object& volume = level(levelPath);
        enter(volume);
        // Here the button has to appear by itself on entering, whereas the table test switches it
        // on by hand. Use this helper for volumes that offer the button.
        ASSERT_TRUE(actionButtonShown()) << volume.path() << " should offer the button";
        pressActionButton();
        // Sent by hand even when the press has just hidden the volume, so that the next volume is
        // entered with no old one remembered.
        leave(volume);
    }
};

// Plays level 1 in order without resetting anything between presses. Counters, colliders and
// hidden bags carry over from step to step, which the single-press rows cannot show.
TEST_F(ActionButton, SchoolBagsFromTheMaidToTheWin) {
    // The last check depends on this: winning level 1 moves the stored value from 1 to 2.
    world.prefs().setInt("UnlockedLevel", 1);  // as the selection screen leaves it
    game::GameManager& gm = startLevel(1);
    Conditioner& hands = player();
    engine::Object& firstDrop = level("1/0");
    engine::Object& secondDrop = level("1/1");
    EXPECT_FALSE(colliderOf(firstDrop).enabled()) << "the first drop point waits for the maid";

    useVolume("4");
    EXPECT_TRUE(colliderOf(firstDrop).enabled());
    EXPECT_EQ(timesStarted("Maid1stTalk"), 1);
    seconds(5);  // the talk hands the controls back

    // The state expected after a volume has been entered, used and left. The two drop points are
    // judged by their colliders, the second bag by its active flag.
    struct Step {
        const char* volume;
        bool carrying;
        int delivered;
        bool firstDropOpen, secondDropOpen, secondBagOut;
    };
    const Step steps[] = {
        {"3/0", true, 0, true, false, false},    // first bag picked up
        {"1/0", false, 1, false, true, true},    // put down: the second drop point and bag come out
        {"3/1", true, 1, false, true, false},    // second bag picked up
        {"1/1", false, 2, false, false, false},  // second bag put down
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.volume);
        useVolume(s.volume);
        EXPECT_EQ(gm.PlayerAnim->getBool("Carrying"), s.carrying);
        EXPECT_EQ(hands.bagPlaced, s.delivered);
        EXPECT_EQ(colliderOf(firstDrop).enabled(), s.firstDropOpen);
        EXPECT_EQ(colliderOf(secondDrop).enabled(), s.secondDropOpen);
        EXPECT_EQ(level("3/1").activeSelf(), s.secondBagOut);
        // Must stay false through the first three steps; a win pending after one bag would end the
        // level too early.
        EXPECT_EQ(gm.isInvoking("LevelCompletefunction"), s.delivered == 2);
    }
    // Written by the first put-down and still there at the end, because picking up and placing the
    // second bag leave the brief alone, as their table rows say with nullptr.
    EXPECT_EQ(gm.MissionBrief->text(), "Now Go back and bring the other bag here.");
    EXPECT_FALSE(hands.Bags->child(0)->activeSelf());
    EXPECT_FALSE(hands.Bags->child(1)->activeSelf());

    // useVolume() runs no frames, so the three seconds until the win count from here: 2.9 s is too
    // early and 3.1 s is past it.
    seconds(2.9f);
    EXPECT_FALSE(at("/Canvas/GameWinPanel").activeSelf());
    seconds(0.2f);
    EXPECT_TRUE(at("/Canvas/GameWinPanel").activeSelf());
    EXPECT_EQ(world.prefs().getInt("Cash"), 600);
    EXPECT_EQ(world.prefs().getInt("UnlockedLevel"), 2);
}

TEST_F(ActionButton, VolumesThatStayCanBeUsedAgain) {
    // "Bye" and "Machine" are not used up: walking out and back in offers
    // the same step again, with everything that comes with it.
    struct Case {
        int level;
        const char* volume;
        float between;        // seconds between the presses (a cutscene holds the controls)
        // Looked up among both the started timelines and the by-name calls, and the two counts are
        // added. The name should occur in one of the lists, so the sum is the number of presses
        // that took effect.
        const char* counted;  // the cutscene or by-name call that happens once per press
        int cashAfter;        // -1: up to the cutscene's timeline
    };
    // For "Machine" the presses come at 0 s and 1 s and each schedules a win 4 s later, at 4 s and
    // 5 s. The run ends at 6 s, after both.
    const Case cases[] = {
        {4, "1", 7, "ChildrenByeBye", -1},
        {5, "1", 1, "GameManager.LevelCompletefunction", 900},  // paid twice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counted);
        // The cases share one world and save, so the first one's money must not reach the second.
        // It has to precede startLevel(), which stores the level number in the same save.
        world.prefs().deleteAll();
        startLevel(c.level);
        useVolume(c.volume);
        seconds(c.between);
        useVolume(c.volume);
        seconds(5);
        EXPECT_EQ(timesStarted(c.counted) + timesCalled(c.counted), 2);
        if (c.cashAfter >= 0) {
            EXPECT_EQ(world.prefs().getInt("Cash"), c.cashAfter);
        }
    }
}

TEST_F(ActionButton, MachineStartsTheWashingSound) {
    startLevel(5);
    auto& audio = *level("1").getComponent<engine::AudioSource>();
    // Rules out a sound that was already running when the level began, which would make the checks
    // after the press meaningless.
    EXPECT_FALSE(audio.isPlaying());
    useVolume("1");
    EXPECT_TRUE(audio.enabled());
    EXPECT_TRUE(audio.isPlaying()) << "switching the machine's sound on is what starts it";
}

TEST_F(ActionButton, PressOutsideAnyVolumeDoesNothing) {
    game::GameManager& gm = startLevel(1);
    engine::Object& maid = level("4");
    // Entering and then leaving makes the player forget a volume it really had, which is a
    // stronger start than never having met one.
    enter(maid);
    leave(maid);
    // Fatal on purpose: with a volume still remembered, the press below would carry out the maid's
    // step.
    ASSERT_EQ(player().colObj.get(), nullptr);
    at(kActionBtn).setActive(true);
    gm.MissionBrief->setText("unchanged");

    pressActionButton();
    EXPECT_TRUE(actionButtonShown()) << "with no volume the press does not even hide the button";
    // These are the things the maid's step changes: it hides her volume, writes a brief and starts
    // "Maid1stTalk". None of them may happen.
    EXPECT_TRUE(maid.activeSelf());
    EXPECT_EQ(gm.MissionBrief->text(), "unchanged");
    EXPECT_TRUE(started.empty());
}

// Stands in for the physics, which reports the player leaving a volume the
// moment the volume is switched off.
struct ReportsLeavingWhenSwitchedOff : engine::Component {
    // Must be set before the volume is first switched off, since onDisable() dereferences it.
    engine::Collider* player = nullptr;
    // Runs inside the setActive(false) call, so the player's exit hook fires while the press is
    // still working through its steps. The component must sit on the volume itself, because it
    // takes the collider from its own object.
    void onDisable() override {
        engine::sendTriggerExit(*player, *object().getComponent<engine::Collider>());
    }
};

TEST_F(ActionButton, FinishesAPressThatMakesThePlayerLeaveTheVolume) {
    // "Tray" hides its own volume (level path 3/0) halfway through; "Switch"
    // hides the volume first. Either way the current volume is cleared in
    // the middle of the press, and the rest of the press must still happen.
    engine::Registry::get().add<ReportsLeavingWhenSwitchedOff>("ReportsLeavingWhenSwitchedOff");
    struct Case {
        int level;
        const char* volume;
    };
    const Case cases[] = {{3, "3/0"}, {11, "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        game::GameManager& gm = startLevel(c.level);
        engine::Object& volume = level(c.volume);
        // Added anew for each case, because startLevel() loads the scene again and the volume is a
        // different object.
        volume.addComponent<ReportsLeavingWhenSwitchedOff>()->player = &playerCollider();
        enter(volume);
        pressActionButton();
        // Guards the test itself: if the exit was not reported in mid-press, the checks below
        // would pass without having tried the interruption.
        EXPECT_EQ(player().colObj.get(), nullptr) << "the stand-in did not report the leaving";
        EXPECT_FALSE(volume.activeSelf());
        // Each branch looks at steps beyond hiding the volume: the tray in the hand and the
        // "Carrying" flag for level 3, the television node and its cutscene for level 11.
        if (c.level == 3) {
            EXPECT_TRUE(player().Trays->child(0)->activeSelf());
            EXPECT_TRUE(gm.PlayerAnim->getBool("Carrying"));
        } else {
            EXPECT_TRUE(level("2").activeSelf());
            EXPECT_EQ(started, std::vector<std::string>{"FamilyTvOn"});
        }
        EXPECT_FALSE(actionButtonShown());
    }
}

}  // namespace
}  // namespace classictest
