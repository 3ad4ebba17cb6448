// A world that was given no save keeps its values in memory; game code cannot
// tell that store from the SQLite one, so both must answer every read, skip
// every no-op write and report every change alike.
#include "engine/core/prefs.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/save/pref_store.h"

namespace {

// Everything the store says while a fixed series of calls runs through the
// interface: the observer's reports (with what a read sees at that moment)
// and the answers of the reads in between.
std::vector<std::string> record(engine::Prefs& prefs) {
    std::vector<std::string> seen;
    prefs.setObserver([&](std::string_view key, std::optional<int32_t> value) {
        seen.push_back("changed " + std::string(key) + "=" +
                       (value ? std::to_string(*value) : "deleted") + " reads " +
                       std::to_string(prefs.getInt(key, -7)) +
                       (prefs.hasKey(key) ? " present" : " absent"));
    });
    auto read = [&](std::string_view key) {
        seen.push_back("read " + std::string(key) + "=" + std::to_string(prefs.getInt(key)) + "/" +
                       std::to_string(prefs.getInt(key, 99)) +
                       (prefs.hasKey(key) ? " present" : " absent"));
    };
    auto list = [&] {
        std::string line = "entries";
        for (const auto& [k, v] : prefs.entries()) line += " " + k + "=" + std::to_string(v);
        seen.push_back(line);
    };
    read("Cash");
    prefs.setInt("Cash", 300);
    prefs.setInt("Cash", 300);  // unchanged
    prefs.setInt("Cash", 0);
    prefs.setInt("Level3", std::numeric_limits<int32_t>::min());
    prefs.setInt("CurentLevel", std::numeric_limits<int32_t>::max());
    prefs.setInt("", 5);  // an empty key is a key like any other
    read("Cash");
    read("");
    list();
    prefs.deleteKey("Missing");
    prefs.deleteKey("Cash");
    prefs.deleteKey("Cash");
    read("Cash");
    list();
    prefs.flush();
    prefs.deleteAll();  // every removed key, in key order
    prefs.deleteAll();  // nothing left: nothing reported
    list();
    // An observer that replaces itself during a report.
    prefs.setObserver([&](std::string_view key, std::optional<int32_t>) {
        seen.push_back("first observer saw " + std::string(key));
        prefs.setObserver([&](std::string_view k, std::optional<int32_t>) {
            seen.push_back("second saw " + std::string(k));
        });
    });
    prefs.setInt("a", 1);
    prefs.setInt("b", 2);
    return seen;
}

TEST(Prefs, AStoreInMemoryAnswersAndReportsExactlyAsTheSqliteStore) {
    engine::MemoryPrefs memory;
    const std::vector<std::string> fromMemory = record(memory);
    const std::vector<std::string> fromSqlite = record(*engine::PrefStore::open(":memory:"));
    EXPECT_EQ(fromMemory, fromSqlite);
    // The record itself, so that both agreeing on nothing would not pass.
    EXPECT_EQ(fromMemory.front(), "read Cash=0/99 absent");
    ASSERT_EQ(fromMemory.size(), 18u);
    EXPECT_EQ(fromMemory[12], "changed =deleted reads -7 absent")
        << "deleteAll reports in key order";
    EXPECT_EQ(fromMemory[16], "first observer saw a");
    EXPECT_EQ(fromMemory[17], "second saw b");
}

TEST(Prefs, AWorldGivenNoStoreTracesItsWritesAndKeepsThemUntilOneIsSet) {
    engine::World world;
    std::vector<std::string> traced;
    world.trace().addSink([&](const engine::TraceEvent& e) {
        if (e.event == "pref") traced.push_back(e.fields.dump());
    });
    world.prefs().setInt("Cash", 300);
    world.prefs().deleteKey("Cash");
    EXPECT_EQ(traced, (std::vector<std::string>{R"({"key":"Cash","value":300})",
                                                R"({"key":"Cash","deleted":true})"}));
    world.prefs().setInt("Level", 2);
    auto saved = std::shared_ptr<engine::Prefs>(engine::PrefStore::open(":memory:"));
    world.setPrefs(saved);
    EXPECT_EQ(&world.prefs(), saved.get());
    EXPECT_FALSE(world.prefs().hasKey("Level")) << "the store set replaces the one in memory";
    world.prefs().setInt("Cash", 1);
    EXPECT_EQ(traced.back(), R"({"key":"Cash","value":1})");
}

}  // namespace
