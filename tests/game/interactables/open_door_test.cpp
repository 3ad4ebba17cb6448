// The door finder: which doors and drawers get which labels, when labels go,
// and which door a typed number reaches.
#include "game/interactables/open_door.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/collider.h"
#include "engine/ui/ui.h"
#include "game/interactables/open_anim.h"
#include "scene_fixture.h"

namespace {

using scenetest::json;

// The box reaches from the object's origin one unit along z, like a door hung at its edge, and is
// 0.2 thick along x. Its +x face therefore has its middle at (0.1, 1, 0.5), which is where a label
// is expected.
json door(const std::string& name, glm::vec3 at, const char* tag = "DOOR") {
    return {{"name", name},
            {"tag", tag},
            {"position", {at.x, at.y, at.z}},
            {"components",
             json::array({{{"type", "BoxCollider"}, {"center", {0, 1, 0.5}}, {"size", {0.2, 2, 1}}},
                          {{"type", "h004_openAnim_S"}, {"Type", "Door"}}})}};
}

// The player stands at the origin with no body, so no physics step raises a
// trigger notification and the finder's sample stays at zero distance: the
// tests raise stays and set the sampled distance themselves.
class FinderTest : public scenetest::SceneTest {
protected:
    // Four such frames make up the finder's sampling period of 0.2 s.
    static constexpr float kDt = 0.05f;

    // `first`: objects made before everything else (the first results of the box).
    void build(int doors, json first = json::array(), json extra = json::array()) {
        // The order of this list matters, because the box returns its results in the order the
        // objects were made: `first`, then the floor, the numbered doors and `extra`. Labels are
        // numbered in that order too.
        json objects = first;
        // The floor's top is at 0.1, so it reaches into the finder's box. It is not a door, which
        // makes it a neutral partner for a stay that starts a search.
        objects.push_back(
            {{"name", "Floor"},
             {"position", {0, -0.4, 0}},
             {"components", json::array({{{"type", "BoxCollider"}, {"size", {40, 1, 40}}}})}});
        objects.push_back(
            {{"name", "Player"},
             {"children",
              json::array(
                  {{{"name", "Finder"},
                    {"position", {0, 1, 0}},
                    {"scale", {6, 2, 6}},
                    {"components",
                     json::array({{{"type", "BoxCollider"}, {"isTrigger", true}},
                                  {{"type", "h004_openDoor_S"}, {"keyNumberP", "/Label"}}})}}})}});
        // The original that labels are copied from, kept far below the scene so that it is not
        // among the things the box finds.
        objects.push_back({{"name", "Label"},
                           {"position", {0, -40, 0}},
                           {"components", json::array({{{"type", "Text"}}})}});
        // Doors stand 0.4 apart from x = -2.5, so even the twelfth, at x = 1.9, is still near the
        // player and inside the box.
        for (int i = 0; i < doors; ++i)
            objects.push_back(door(fmt::format("D{}", i), {-2.5f + 0.4f * i, 0, 1}));
        for (auto& o : extra) objects.push_back(o);
        load(objects);
        frames(1, kDt);
    }
    game::h004_openDoor_S& finder() {
        return *at("/Player/Finder").getComponent<game::h004_openDoor_S>();
    }
    engine::Collider& colliderOf(const std::string& path) {
        return *at(path).getComponent<engine::Collider>();
    }
    // The distance is set before the notification, because the finder decides by it whether the
    // player is moving. The default of 1 counts as moving.
    void stayWith(const std::string& path, float dis = 1) {
        finder().dis = dis;
        engine::sendTriggerStay(*at("/Player/Finder").getComponent<engine::BoxCollider>(),
                                colliderOf(path));
    }
    // The label text on a door, or "" when it has none.
    std::string labelOn(const std::string& path) {
        engine::Object& d = at(path);
        // Labels being destroyed remain children until later, so they are skipped; otherwise a
        // door that was just labelled anew could answer with its old text.
        for (int i = 0; i < d.childCount(); ++i)
            if (!d.child(i)->isBeingDestroyed())
                if (auto* t = d.child(i)->getComponent<engine::Text>()) return t->text();
        return "";
    }
    game::h004_openAnim_S& driver(int i) {
        return *at(fmt::format("/D{}", i)).getComponent<game::h004_openAnim_S>();
    }
    // The button is held before the frame that reads the character and let go after it, so one
    // call is one key press and leaves nothing held for the next.
    void type(const std::string& chars, bool fire2) {
        if (fire2) world->input().hold("Fire2");
        world->input().queueTyped(chars);
        frames(1, kDt);
        world->input().release("Fire2");
    }
};

// Shelf has the same parts as a door but not the tag, and FarDoor has the tag but stands outside
// the box. Neither gets a label nor uses up a number, so the drawer follows as 3.
TEST_F(FinderTest, LabelsDoorsAndDrawersInTheBoxesOrder) {
    json extra = json::array({door("Drawer", {2, 0, 1}, "DRAWER"),
                              door("Shelf", {1, 0, 1}, "Untagged"), door("FarDoor", {0, 0, 9})});
    build(2, json::array(), extra);
    stayWith("/Floor");
    game::h004_openDoor_S& f = finder();
    // `on` is false while labels are up and true when there are none.
    EXPECT_FALSE(f.on);
    EXPECT_EQ(f.keyCount, 3);
    EXPECT_EQ(f.allCount, 3);
    const char* expected[][2] = {
        {"/D0", "1"}, {"/D1", "2"}, {"/Drawer", "3"}, {"/Shelf", ""}, {"/FarDoor", ""}};
    for (auto& [path, label] : expected) EXPECT_EQ(labelOn(path), label) << path;
    ASSERT_EQ(f.allDoor.size(), 3u);
    EXPECT_EQ(f.allDoor[2].get(), &at("/Drawer"));
    // On the middle of the box's +x face, in the door's frame, facing with it.
    engine::Object& label = *f.keyNumbers[0];
    EXPECT_EQ(label.parent(), &at("/D0"));
    EXPECT_TRUE(
        engine::approximatelyEqual(label.transform().localPosition(), glm::vec3(0.1f, 1, 0.5f)));
    EXPECT_TRUE(
        engine::approximatelyEqual(label.transform().localRotation(), glm::quat(1, 0, 0, 0)));
}

TEST_F(FinderTest, SearchesOnlyWhileMovingAndWithoutLabels) {
    struct Case {
        const char* name;
        bool labelledBefore;
        float dis;
        bool searched;
    };
    const Case cases[] = {
        {"moving, no labels", false, 0.5f, true},
        {"standing still", false, 0.1f, false},  // the threshold itself counts as still
        {"moving, labelled already", true, 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(1);
        if (c.labelledBefore) {
            stayWith("/Floor");
            // The rename marks the existing label. A new search would make another one named
            // "Label", so the name tells whether the old one survived.
            finder().keyNumbers[0]->setName("Old");
        }
        stayWith("/Floor", c.dis);
        // The count is checked first, since without a search there is no first label to read.
        const bool fresh = finder().allCount == 1 && finder().keyNumbers[0]->name() == "Label";
        EXPECT_EQ(fresh, c.searched);
    }
}

TEST_F(FinderTest, NoDoorInTheBoxLeavesTheFinderWithoutLabels) {
    build(0);
    stayWith("/Floor");
    // A search that finds nothing must leave the finder ready to search again at the next stay.
    EXPECT_TRUE(finder().on);
    EXPECT_TRUE(finder().allDoor.empty());
    EXPECT_TRUE(finder().keyNumbers.empty());
}

TEST_F(FinderTest, ADoorEnteringRebuildsTheLabelsOnlyWhenItIsNew) {
    json extra = json::array({door("Late", {0, 0, 20})});
    build(2, json::array(), extra);
    stayWith("/Floor");
    engine::Object* firstLabel = finder().keyNumbers[0].get();
    stayWith("/D1");  // known already: nothing changes
    EXPECT_EQ(finder().keyNumbers[0].get(), firstLabel);

    // The door moves into the box without a notification of its own.
    at("/Late").transform().setPosition({2.5f, 0, 1});
    stayWith("/D0", 0.05f);  // still: even a new door waits
    EXPECT_EQ(finder().keyNumbers[0].get(), firstLabel);
    // The stay comes from D0, which is known already, and still the labels are rebuilt: what
    // counts is what the box holds now, not who raised the stay.
    stayWith("/D0");
    EXPECT_EQ(finder().allCount, 3);
    EXPECT_EQ(labelOn("/Late"), "3");
    // No frame has run since the rebuild, so the old label still exists, marked for destruction,
    // and the pointer can be read.
    EXPECT_TRUE(firstLabel->isBeingDestroyed());
}

// The first result is normally the floor, so leaving it out does no harm. When a door was made
// before the floor, that door is the one left out, and the labels go although it is still in the
// box.
TEST_F(FinderTest, RemovalCountsEveryResultButTheFirst) {
    struct Case {
        const char* name;
        bool doorFirst;  // a door was made before the floor: the box's first result
        int doorsLeft;   // labelled doors still in the box afterwards
        float dis;
        bool removed;
    };
    const Case cases[] = {
        {"a labelled door stays", false, 1, 0.5f, false},
        {"none left", false, 0, 0.5f, true},
        {"none left, standing still", false, 0, 0.0f, false},
        {"only the first result left", true, 0, 0.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json first = c.doorFirst ? json::array({door("First", {0, 0, 1})}) : json::array();
        build(2, first);
        stayWith("/Floor");
        const int labels = finder().allCount;
        ASSERT_EQ(labels, c.doorFirst ? 3 : 2);
        // Walk the two later doors out of the box, keeping `doorsLeft` of them.
        for (int i = c.doorsLeft; i < 2; ++i)
            at(fmt::format("/D{}", i)).transform().setPosition({0, 0, 30});
        // Set after the stay, because stayWith needs a moving player to create the labels and has
        // overwritten the distance.
        finder().dis = c.dis;
        finder().exitDoor();
        EXPECT_EQ(finder().on, c.removed);
        int emptied = 0;
        // Removal empties the references and leaves the entries in place, so code that walks the
        // arrays afterwards must expect null ones.
        for (const auto& d : finder().allDoor) emptied += d ? 0 : 1;
        EXPECT_EQ(emptied, c.removed ? labels : 0);
        EXPECT_EQ(static_cast<int>(finder().allDoor.size()), labels)
            << "removal keeps the arrays' length";
    }
}

// A consequence of leaving out the first result: exitDoor takes the label off a door that never
// left, and the next stay puts it back.
TEST_F(FinderTest, TheFirstResultAloneIsLabelledAgainByTheNextStay) {
    build(0, json::array({door("First", {0, 0, 1})}));
    stayWith("/First");
    EXPECT_EQ(labelOn("/First"), "1");
    finder().exitDoor();
    EXPECT_EQ(labelOn("/First"), "");
    stayWith("/First");
    EXPECT_EQ(labelOn("/First"), "1");
}

// A plain digit reaches entry digit - 1, and with Fire2 entry digit + 9. So "2" reaches entry 1,
// label 2, and with Fire2 entry 11, label 12. Past the end a plain digit does nothing, while one
// with Fire2 logs an error.
TEST_F(FinderTest, TypedDigitsReachLabelsByPositionAndFire2AddsNine) {
    struct Case {
        int doors;
        const char* typed;
        bool fire2;
        std::vector<int> toggled;  // entry indices
        int outOfRange;
    };
    const Case cases[] = {
        {2, "1", false, {0}, 0},
        {2, "2", false, {1}, 0},
        {2, "3", false, {}, 0},
        {2, "0", false, {}, 0},
        {2, "x", false, {}, 0},
        {2, "21", false, {1}, 0},  // only the first character typed this frame
        {12, "9", false, {8}, 0},
        {12, "0", true, {9}, 0},   // label 10
        {12, "2", true, {11}, 0},  // label 12
        {12, "1", true, {10}, 2},  // label 11, and entries 10 and 11 answer to "1" too
        {12, "3", true, {}, 1},    // label 13 does not exist
        {2, "1", true, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            fmt::format("{} labels, typed {}{}", c.doors, c.typed, c.fire2 ? " with Fire2" : ""));
        build(c.doors);
        stayWith("/Floor");
        ASSERT_EQ(finder().allCount, c.doors);
        // Cleared after the labels are up, so that only messages caused by typing are counted.
        logged.clear();
        type(c.typed, c.fire2);
        for (int i = 0; i < c.doors; ++i) {
            const bool want = std::find(c.toggled.begin(), c.toggled.end(), i) != c.toggled.end();
            // Every door is checked and not just the expected one, so a digit that toggles a
            // second door fails the case.
            EXPECT_EQ(driver(i).open, want) << "door " << i;
            EXPECT_EQ(driver(i).animOn, want) << "door " << i;
        }
        EXPECT_EQ(loggedCount("Out of range"), c.outOfRange);
    }
}

// The second "1" turns the goal back to closed while animOn stays set, since the door still has to
// travel back.
TEST_F(FinderTest, TypingTwiceClosesAgainAndNothingAnswersAfterRemoval) {
    build(12);
    stayWith("/Floor");
    type("1", false);
    type("1", false);
    EXPECT_FALSE(driver(0).open);
    EXPECT_TRUE(driver(0).animOn);

    finder().destroy();
    logged.clear();
    // Typed plain and with Fire2, which would reach doors 0 and 10 if the finder were still
    // listening; neither may react, and no range error may appear.
    for (bool fire2 : {false, true}) type("1", fire2);
    EXPECT_FALSE(driver(0).open);
    EXPECT_FALSE(driver(10).open);
    EXPECT_EQ(loggedCount("Out of range"), 0);
}

// The sampled distance is the way between two samples, not a speed. The first sample has no
// earlier one and measures from the origin, so a player standing at (3, 0, 4) reads 5 until the
// next period brings it to 0.
TEST_F(FinderTest, SamplesThePlayersPositionEveryFifthOfASecond) {
    struct Case {
        glm::vec3 start;
        float speed;  // along x, units per second
        float seconds;
        float dis;
        float tolerance;
    };
    // At 2 units per second a frame covers 0.1. A period of four frames gives 0.4 and one of five
    // gives 0.5, so 0.45 with a tolerance of 0.051 accepts both.
    const Case cases[] = {
        {{0, 0, 0}, 0, 1, 0, 1e-4f},
        // 0.2 s worth of the walk, give or take the frame that ends the wait.
        {{0, 0, 0}, 2, 1, 0.45f, 0.051f},
        {{3, 0, 4}, 0, 0.1f, 5, 1e-4f},  // the first period measures from the world origin
        {{3, 0, 4}, 0, 1, 0, 1e-4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("from ({}, {}, {}) at {} for {} s", c.start.x, c.start.y,
                                 c.start.z, c.speed, c.seconds));
        load(json::array(
            {{{"name", "Player"},
              {"position", {c.start.x, c.start.y, c.start.z}},
              {"children",
               json::array({{{"name", "Finder"},
                             {"components", json::array({{{"type", "h004_openDoor_S"}}})}}})}}}));
        engine::Transform& player = at("/Player").transform();
        // The small margin absorbs the rounding error of adding 0.05 repeatedly, which could
        // otherwise let one frame too many through.
        for (float t = 0; t < c.seconds - 1e-4f; t += kDt) {
            // The player moves before the frame runs, so the finder sees the new position in that
            // same frame.
            player.translate({c.speed * kDt, 0, 0}, engine::Space::World);
            frames(1, kDt);
        }
        EXPECT_NEAR(finder().dis, c.dis, c.tolerance);
    }
}

}  // namespace
