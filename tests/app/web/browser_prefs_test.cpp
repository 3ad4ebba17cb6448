#include "app/web/browser_prefs.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace familyday::web {
namespace {

// The page's storage as a string, with a switch for each way it fails.
struct FakeStorage final : SaveStorage {
    // Lives outside the storage object, which BrowserPrefs owns and destroys, so a test can change
    // the failures midway and look at the stored text afterwards. It must outlive the prefs opened
    // on it.
    struct State {
        std::optional<std::string> text;
        std::optional<std::string> aside;
        int writes = 0;
        bool readThrows = false;
        std::string writeFails;  // why writes fail; empty: they succeed
    };
    explicit FakeStorage(State& s) : s(s) {}
    std::optional<std::string> read() override {
        if (s.readThrows) throw std::runtime_error("SecurityError: storage is disabled");
        return s.text;
    }
    std::string write(const std::string& text) override {
        // A refused write leaves both the old text and the count untouched, so writes counts
        // successful stores.
        if (!s.writeFails.empty()) return s.writeFails;
        ++s.writes;
        s.text = text;
        return {};
    }
    std::string remove() override {
        s.text.reset();
        return {};
    }
    std::string keepAside(const std::string& text) override {
        s.aside = text;
        return {};
    }
    std::string describe() const override { return "the test's storage"; }
    State& s;
};

BrowserPrefs open(FakeStorage::State& s) {
    return BrowserPrefs(std::make_unique<FakeStorage>(s));
}

TEST(BrowserPrefs, AFramesWritesAreStoredTogetherAndReadBackAfterAReload) {
    FakeStorage::State s;
    {
        BrowserPrefs p = open(s);
        p.setInt("Level", 3);
        // The lowest int32 is spelled as a subtraction because 2147483648 by itself does not fit
        // in an int.
        p.setInt("Cash", -2147483647 - 1);
        p.setInt("Level1", 2147483647);
        EXPECT_TRUE(p.pending());
        EXPECT_EQ(s.writes, 0) << "nothing is stored before the frame ends";
        p.endFrame();
        EXPECT_EQ(s.writes, 1);
        EXPECT_FALSE(p.pending());
        p.setInt("Level", 3);  // no change
        p.endFrame();
        EXPECT_EQ(s.writes, 1) << "a frame that changed nothing writes nothing";
        p.deleteKey("Cash");
        p.endFrame();
    }
    BrowserPrefs again = open(s);
    EXPECT_EQ(again.message(), "");
    EXPECT_FALSE(again.recoveryMessage());
    // Both ends of a key prefix (Level, Level1) stay separate keys, and the deleted Cash does not
    // come back.
    EXPECT_EQ(again.entries(),
              (std::vector<std::pair<std::string, int32_t>>{{"Level", 3}, {"Level1", 2147483647}}));
}

TEST(BrowserPrefs, AFailedStoreKeepsTheLastGoodSaveSaysWhyAndIsTriedAgain) {
    FakeStorage::State s;
    BrowserPrefs p = open(s);
    p.setInt("Level", 1);
    p.endFrame();
    const std::optional<std::string> good = s.text;
    s.writeFails = "QuotaExceededError: the quota has been exceeded";
    p.setInt("Level", 2);
    p.setInt("Cash", 50);
    p.endFrame();
    EXPECT_EQ(s.text, good) << "the frame's writes are stored all together or not at all";
    EXPECT_TRUE(p.pending());
    EXPECT_NE(p.message().find("QuotaExceededError"), std::string::npos) << p.message();
    EXPECT_EQ(p.getInt("Level"), 2) << "the game goes on with what it wrote";
    s.writeFails.clear();
    // No value is set between the two calls, so this store happens purely because the failed frame
    // is still pending.
    p.endFrame();
    EXPECT_FALSE(p.pending());
    EXPECT_EQ(p.message(), "");
    EXPECT_EQ(open(s).getInt("Cash"), 50);
}

TEST(BrowserPrefs, AStoredTextThatIsNotASaveIsKeptAsideAndTheGameStartsAfresh) {
    struct Case {
        std::string text, says;
    };
    // The two large numbers lie one past either end of int32, so a reader that wrapped them
    // instead of rejecting them would fail here.
    const Case cases[] = {
        {"{\"Level\": 3", "expected a JSON object"},
        {"[1, 2]", "expected a JSON object"},
        {"{\"Level\": \"3\"}", "key \"Level\": expected a whole number"},
        {"{\"Level\": 1.5}", "key \"Level\": expected a whole number"},
        {"{\"Level\": 2147483648}", "key \"Level\": expected a whole number"},
        {"{\"Level\": -2147483649}", "key \"Level\": expected a whole number"},
        {"{\"\": 1}", "key \"\": expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeStorage::State s;
        s.text = c.text;
        BrowserPrefs p = open(s);
        EXPECT_TRUE(p.entries().empty());
        EXPECT_NE(p.message().find(c.says), std::string::npos) << p.message();
        EXPECT_NE(p.message().find("kept aside"), std::string::npos) << p.message();
        EXPECT_EQ(s.aside, c.text);
        // What a session logs as the game starts.
        EXPECT_EQ(p.recoveryMessage(), p.message());
    }
}

TEST(BrowserPrefs, StorageThatCannotBeReadIsNeverWrittenOverUntilReset) {
    FakeStorage::State s;
    s.text = "{\"Level\":9}";
    s.readThrows = true;
    BrowserPrefs p = open(s);
    EXPECT_NE(p.message().find("SecurityError"), std::string::npos) << p.message();
    EXPECT_EQ(p.recoveryMessage(), p.message());
    // The value is usable in memory, yet the stored 9 must survive: a save that could not be read
    // may still be good.
    p.setInt("Level", 1);
    p.endFrame();
    EXPECT_EQ(s.text, "{\"Level\":9}");
    EXPECT_EQ(p.getInt("Level"), 1);
    // Removing the old text lifts the block on writing, even though readThrows is still set.
    p.reset();
    EXPECT_FALSE(s.text.has_value());
    p.setInt("Level", 2);
    p.endFrame();
    EXPECT_EQ(s.text, "{\"Level\":2}");
}

TEST(BrowserPrefs, ResetEmptiesTheSaveAndTellsTheWorld) {
    FakeStorage::State s;
    BrowserPrefs p = open(s);
    p.setInt("Level", 4);
    p.setInt("Cash", 10);
    p.endFrame();
    std::vector<std::string> removed;
    p.setObserver([&](std::string_view key, std::optional<int32_t> v) {
        if (!v) removed.emplace_back(key);
    });
    p.reset();
    // An observer receives an empty optional for a removed key. Keys arrive in sorted order, not
    // in the order they were set.
    EXPECT_EQ(removed, (std::vector<std::string>{"Cash", "Level"}));
    // The removal reaches the storage without an endFrame().
    EXPECT_FALSE(s.text.has_value());
    EXPECT_TRUE(open(s).entries().empty());
}

}  // namespace
}  // namespace familyday::web
