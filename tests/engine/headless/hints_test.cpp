/*
 * Checks the spelling help behind the error messages: editDistance measures how far apart two
 * words are, nearestNames picks the names worth offering, and didYouMean puts them into words for
 * a person. The tests share nothing; each call gets its word and its list of names directly.
 */
#include "engine/headless/hints.h"

#include <gtest/gtest.h>

namespace {

using namespace engine::headless;

TEST(Hints, EditDistanceIgnoresCaseAndCountsASwapAsOne) {
    struct Case {
        const char* a;
        const char* b;
        std::size_t distance;
    };
    const Case cases[] = {
        {.a = "", .b = "", .distance = 0},
        {.a = "", .b = "abc", .distance = 3},
        {.a = "PlayBtm", .b = "PlayBtn", .distance = 1},
        {.a = "out of range", .b = "Out of range", .distance = 0},
        {.a = "GameManagr", .b = "GameManager", .distance = 1},
        {.a = "CurrentLevel", .b = "CurentLevel", .distance = 1},
        {.a = "levles", .b = "levels", .distance = 1},
        {.a = "kitten", .b = "sitting", .distance = 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(editDistance(c.a, c.b), c.distance);
        // The distance must not depend on which word was the typed one, so each pair is tried both
        // ways round.
        EXPECT_EQ(editDistance(c.b, c.a), c.distance);
    }
}

TEST(Hints, NearestNamesAreCloseEnoughNearestFirstAndAtMostThree) {
    const std::vector<std::string> names = {"PlayBtn", "PauseBtn", "PlayBtm2",
                                            "Panel",   "playbtn",  "PlayBtn"};
    // All three lie one edit away, since case does not count, so they keep the order of the list;
    // the second PlayBtn is dropped as a duplicate.
    EXPECT_EQ(nearestNames("PlayBtm", names),
              (std::vector<std::string>{"PlayBtn", "PlayBtm2", "playbtn"}));
    EXPECT_EQ(nearestNames("PlayBtm", names, 1), (std::vector<std::string>{"PlayBtn"}));
    // Short words allow one edit; nothing near gives nothing.
    EXPECT_EQ(nearestNames("Pan", {"Pen", "Pane", "Panels"}),
              (std::vector<std::string>{"Pen", "Pane"}));
    EXPECT_TRUE(nearestNames("Garage", names).empty());
    // The word itself is no hint.
    EXPECT_TRUE(nearestNames("Panel", {"Panel"}).empty());
    EXPECT_EQ(didYouMean("out of range", {"Out of range", "Loaded"}),
              " (did you mean \"Out of range\"?)");
    EXPECT_EQ(didYouMean("rnu", {"run", "help"}, false), " (did you mean run?)");
    EXPECT_EQ(didYouMean("Pan", {"Pen", "Pane", "Pant"}, false),
              " (did you mean Pen, Pane or Pant?)");
    EXPECT_EQ(didYouMean("xyz", {"run"}), "");
    // A very long word is never a typo of a name.
    EXPECT_TRUE(nearestNames(std::string(201, 'a'), {std::string(200, 'a')}).empty());
    // Both long pairs are one edit apart, so the length alone decides: 200 characters still get a
    // hint, 201 get none.
    EXPECT_EQ(nearestNames(std::string(200, 'a'), {std::string(199, 'a')}).size(), 1u);
}

}  // namespace
