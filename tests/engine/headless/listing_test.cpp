/*
 * Runs the listing command against content folders and reads what it prints, as text for a person
 * and as JSON for a program. The fixture registers the component types once; list() then turns a
 * test's Args into ListOptions, calls runList and leaves the two outputs in out and err. Some
 * tests read the shared test data, others build a small content folder under the temp directory
 * and remove it at the end. The exit code tells results apart: 0 for a listing, 2 for a mistake.
 */
#include "engine/headless/listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/engine.h"
#include "engine/headless/script.h"
#include "engine/physics/collider.h"
#include "tests/engine/headless/headless_probe.h"

namespace {

using namespace engine::headless;
namespace fs = std::filesystem;

const fs::path kData = fs::path(FAMILYDAY_TEST_DATA_DIR) / "headless";

// Fields whose kinds name other classes: a base class that is no
// registered type of its own, an enumeration named in lower case.
enum class Mood { calm, cross };
struct KindProbe : engine::Component {
    engine::Ref<engine::Collider> collider;
    Mood mood = Mood::calm;
};

class Listing : public ::testing::Test {
protected:
    // The registry is reached through one global accessor, so the types are added once for the
    // suite and not before each test.
    static void SetUpTestSuite() {
        engine::registerEngineTypes();
        headlesstest::registerProbe();
        // The labels stand in the order of the enumerators, so calm is index 0 and cross is index
        // 1; the name given here is the one the listing shows for the field's kind.
        engine::Registry::get().addEnum<Mood>("enumMood", {"calm", "cross"});
        engine::Registry::get()
            .add<KindProbe>("KindProbe")
            .field("collider", &KindProbe::collider)
            .field("mood", &KindProbe::mood);
    }
    // Runs the listing; its output in out, errors in err.
    // Every field has a default of its own, so a case names only what it sets.
    struct Args {
        std::string what{}, build{}, scene{}, match{};
        bool json = false, quiet = false, verbose = false;
        fs::path contentDir = kData;
    };
    int list(const Args& a) {
        // Tests call this more than once, so the text of the last call must go first; otherwise
        // exact comparisons and JSON parsing would see both outputs.
        out.str("");
        err.str("");
        ListOptions o;
        o.what = a.what;
        o.contentDir = a.contentDir;
        o.build = a.build;
        o.scene = a.scene;
        o.match = a.match;
        o.json = a.json;
        o.quiet = a.quiet;
        o.verbose = a.verbose;
        return runList(o, out, err);
    }
    std::ostringstream out, err;
};

// What each listing prints for a person: the lines it must hold, or all of it.
TEST_F(Listing, EachListingPrintsWhatAScriptCanName) {
    struct Case {
        const char* about;
        Args options;
        std::vector<std::string> has{};  // lines the output holds
        bool inOrder = false;            // ... one after the other
        std::string begins{};            // the output's start
        std::string exactly{};           // the whole output
        std::string errHas{};            // said on standard error
    };
    // A case fills only the checks it needs: an empty string or list skips its check, and a case
    // with none of them would test the exit code alone.
    const Case cases[] = {
        {.about = "objects of a scene as a tree, a parent before its children, with tags, states "
                  "and components",
         .options = {.what = "objects", .build = "test", .scene = "Menu"},
         .has = {"/Canvas  [Canvas]\n", "/Canvas/Title  [Text]\n", "/Canvas/Panel\n",
                 "/Canvas/Panel/Inner\n", "/Canvas/Panel/Second/Deep\n", "/Hidden  (off)\n",
                 "/Hidden/Child  (off with its parent)\n", "/Dup  tag \"first\"  (off)\n",
                 "/Intro  [TimelinePlayer]\n"},
         .inOrder = true},
        {.about = "objects matched by name and by component type (/Canvas/Locked is a Button)",
         .options = {.what = "objects",
                     .build = "test",
                     .scene = "Menu",
                     .match = "BUTTON",
                     .quiet = true},
         .exactly = "/Canvas/HideButton\n/Canvas/ShowButton\n/Canvas/Locked\n"
                    "/Canvas/Panel/PanelButton\n"},
        {.about = "objects with every field value",
         .options = {.what = "objects",
                     .build = "test",
                     .scene = "Menu",
                     .match = "Title",
                     .verbose = true},
         .has = {"    Text.text = \"Hello\"\n"}},
        {.about = "types with fields and operations",
         .options = {.what = "types", .match = "headlessprobe"},
         .begins = "HeadlessProbe\n  field target: a reference to an object\n"
                   "  field count: an integer\n  field startBonus: an integer\n"
                   "  field startLoads: a string\n  op    Ping()\n  op    Add(int)\n"},
        // A base class that is no registered type of its own (any collider)
        // and an enumeration, as a person writes them.
        {.about = "field kinds naming their classes",
         .options = {.what = "types", .match = "KindProbe"},
         .exactly = "KindProbe\n  field collider: a reference to Collider\n"
                    "  field mood: an enumMood name or index\n"},
        {.about = "commands with their usage",
         .options = {.what = "commands"},
         .has = {"  until CONDITION [within SECONDS]\n", "  position REF X Y Z [within METRES]\n",
                 "  walk-to REF\n"}},
        // A build that does not load is said on standard error, the others still listed.
        {.about = "alone: what it lists and the builds to name",
         .options = {},
         .has = {"  objects ", "  types ", "  commands ", "  scripts ", "  controls ",
                 "  test: \"Menu\", \"Other\", \"Broken\"\n"},
         .errHas = "bad_keys.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        ASSERT_EQ(list(c.options), 0) << err.str();
        const std::string text = out.str();
        std::size_t from = 0;
        for (const std::string& line : c.has) {
            // This looks for plain text anywhere in the output, so the newline inside an expected
            // line matters: "/Canvas/Panel\n" cannot be met by "/Canvas/Panel/Inner\n". With
            // inOrder the search starts behind the line found before.
            const std::size_t at = text.find(line, c.inOrder ? from : 0);
            EXPECT_NE(at, std::string::npos) << line << "\n" << text;
            // A missing line leaves from where it was, so the lines after it are still looked for
            // behind the last one found.
            if (at != std::string::npos) from = at + line.size();
        }
        if (!c.begins.empty()) {
            EXPECT_EQ(text.substr(0, c.begins.size()), c.begins) << text;
        }
        if (!c.exactly.empty()) {
            EXPECT_EQ(text, c.exactly);
        }
        if (!c.errHas.empty()) {
            EXPECT_NE(err.str().find(c.errHas), std::string::npos) << err.str();
        }
    }
}

TEST_F(Listing, ObjectsAsJsonReadBack) {
    ASSERT_EQ(list({.what = "objects", .build = "test", .scene = "Menu", .json = true}), 0)
        << err.str();
    const nlohmann::json all = nlohmann::json::parse(out.str());
    ASSERT_TRUE(all.is_array());
    int dups = 0;
    for (const auto& o : all) {
        if (o["path"] == "/Canvas/Title") {
            EXPECT_EQ(o["name"], "Title");
            EXPECT_EQ(o["active"], true);
            EXPECT_EQ(o["components"], nlohmann::json::array({"Text"}));
        }
        // The scene holds two objects named Dup, and a listing that keyed its entries by name
        // would lose one.
        if (o["name"] == "Dup") ++dups;
        if (o["path"] == "/Hidden/Child") {
            // active is the object's own switch, while activeInHierarchy also counts its parents:
            // Child is on by itself, but /Hidden above it is off.
            EXPECT_EQ(o["active"], true);
            EXPECT_EQ(o["activeInHierarchy"], false);
        }
    }
    EXPECT_EQ(dups, 2);
}

TEST_F(Listing, TypesAsJsonWithFieldsAndOperations) {
    ASSERT_EQ(list({.what = "types", .match = "HeadlessProbe", .json = true}), 0);
    const nlohmann::json t = nlohmann::json::parse(out.str()).at(0);
    EXPECT_EQ(t["name"], "HeadlessProbe");
    // Entries keep the order of registration in registerProbe: target is field 0 and count field
    // 1, as Ping is operation 0 and Add operation 1.
    EXPECT_EQ(t["fields"][1],
              (nlohmann::json{{"name", "count"}, {"kind", "an integer"}, {"access", "settable"}}));
    EXPECT_EQ(t["operations"][1]["signature"], "Add(int)");
}

TEST_F(Listing, CommandsAreTheParsersOwnTable) {
    ASSERT_EQ(list({.what = "commands", .json = true}), 0);
    const nlohmann::json all = nlohmann::json::parse(out.str());
    const auto& table = ScriptCommands::get();
    // Sizes are compared first, because the loop below walks only the names the JSON has and would
    // not notice one left out.
    ASSERT_EQ(all["commands"].size(), table.commandNames().size());
    ASSERT_EQ(all["conditions"].size(), table.conditionNames().size());
    for (const auto& c : all["commands"])
        EXPECT_EQ(c["usage"], table.command(c["name"].get<std::string>())->usage);
}

TEST_F(Listing, ScriptsOfABuildWithWhatEachIsAbout) {
    // The process id keeps test processes that run at the same time out of each other's folders,
    // and remove_all clears what a stopped run may have left under the same id.
    const fs::path dir =
        fs::temp_directory_path() / ("familyday_listing_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "builds");
    fs::create_directories(dir / "scenes");
    fs::create_directories(dir / "scripts/day/extra");
    fs::create_directories(dir / "playthroughs/day");
    std::ofstream(dir / "builds/day.json")
        << R"({"name": "day", "scenes": [{"name": "S", "file": "scenes/s.json"}]})";
    std::ofstream(dir / "scenes/s.json") << R"({"objects": []})";
    // Both comment lines belong to the description, joined by a space and without their marks; it
    // ends where the first command, wait 1, begins.
    std::ofstream(dir / "scripts/day/menu.script")
        << "# The menu opens. Then more\n# on a second line.\nwait 1\n";
    std::ofstream(dir / "scripts/day/extra/deep.script") << "wait 1\n";
    std::ofstream(dir / "scripts/day/notes.txt") << "not a script\n";
    std::ofstream(dir / "playthroughs/day/level-00.script") << "# Level 0.\nwait 1\n";
    ASSERT_EQ(list({.what = "scripts", .build = "day", .contentDir = dir}), 0) << err.str();
    // Each path as `run --script` takes it from here (the folder is not
    // under the current one: from the root).
    const std::string at = dir.generic_string() + "/";
    // The order is by path: playthroughs comes before scripts, and within scripts/day the extra
    // folder before menu.script. deep.script opens with no comment, so no description follows its
    // path, and notes.txt does not appear at all.
    EXPECT_EQ(out.str(), at + "playthroughs/day/level-00.script\n  Level 0.\n" + at +
                             "scripts/day/extra/deep.script\n" + at +
                             "scripts/day/menu.script\n  The menu opens. Then more on a second "
                             "line.\n");
    ASSERT_EQ(
        list({.what = "scripts", .build = "day", .match = "menu", .json = true, .contentDir = dir}),
        0);
    EXPECT_EQ(nlohmann::json::parse(out.str()),
              nlohmann::json::array({{{"path", at + "scripts/day/menu.script"},
                                      {"inContent", "scripts/day/menu.script"},
                                      {"about", "The menu opens. Then more on a second line."}}}));
    // From the content folder itself, the paths are short.
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process, so it is put back before the output is
    // checked; a failed check then cannot leave later tests in a folder that is about to be
    // removed.
    fs::current_path(dir);
    list({.what = "scripts", .build = "day", .match = "deep", .quiet = true, .contentDir = dir});
    fs::current_path(before);
    EXPECT_EQ(out.str(), "scripts/day/extra/deep.script\n");
    // A comment saved in Latin-1 still lists, its stray byte replaced.
    std::ofstream(dir / "scripts/day/latin.script") << "# Caf\xe9 scene.\nwait 1\n";
    ASSERT_EQ(
        list(
            {.what = "scripts", .build = "day", .match = "latin", .json = true, .contentDir = dir}),
        0)
        << err.str();
    // The lone byte E9 is not valid UTF-8, which JSON text must be, so it comes back as U+FFFD,
    // the bytes EF BF BD. The space after it also ends the hex escape in the literal.
    EXPECT_EQ(nlohmann::json::parse(out.str()).at(0).at("about"), "Caf\xef\xbf\xbd scene.");
    fs::remove_all(dir);
}

TEST_F(Listing, ObjectsVerboseSayWhereEachStands) {
    const fs::path dir =
        fs::temp_directory_path() / ("familyday_listing_at_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "builds");
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "builds/day.json")
        << R"({"name": "day", "scenes": [{"name": "S", "file": "scenes/s.json"}]})";
    std::ofstream(dir / "scenes/s.json") << R"({"objects": [
        {"name": "Car", "position": [1, 2, 3.5], "children": [{"name": "Wheel", "position": [0, -1, 0]}]},
        {"name": "Origin"}]})";
    // Wheel's place is its own position added to its parent's, as Car has no turn or scale here:
    // 1+0, 2-1 and 3.5+0 give 1 1 3.5. Origin names no position and stands at 0 0 0. Only Wheel,
    // having a parent, shows a local position.
    ASSERT_EQ(
        list({.what = "objects", .build = "day", .scene = "S", .verbose = true, .contentDir = dir}),
        0)
        << err.str();
    // In the world's frame, as `position REF X Y Z` checks; a child also as written.
    EXPECT_EQ(out.str(),
              "/Car\n    position 1 2 3.5\n/Car/Wheel\n    position 1 1 3.5  (local 0 -1 0)\n"
              "/Origin\n    position 0 0 0\n");
    ASSERT_EQ(list({.what = "objects",
                    .build = "day",
                    .scene = "S",
                    .match = "Wheel",
                    .json = true,
                    .contentDir = dir}),
              0);
    // The match leaves Car out, so Wheel is the first entry, yet its world position still counts
    // the parent that is not listed.
    const nlohmann::json wheel = nlohmann::json::parse(out.str()).at(0);
    // JSON numbers compare by value, so the whole numbers here equal the same values written as
    // 1.0.
    EXPECT_EQ(wheel.at("position"), nlohmann::json::array({1, 1, 3.5}));
    EXPECT_EQ(wheel.at("localPosition"), nlohmann::json::array({0, -1, 0}));
    fs::remove_all(dir);
}

TEST_F(Listing, MistakesExitWithTwoAndSayWhy) {
    struct Case {
        Args options;
        const char* message;
    };
    // Scene and build names must match in case: menu and Test are refused, though the hints ignore
    // case and offer the right spelling. A misspelt kind of listing, a missing option and a scene
    // that cannot load end with the same code.
    const Case cases[] = {
        {.options = {.what = "objecs"}, .message = "list objecs (did you mean objects?)"},
        {.options = {.what = "objects", .build = "test"},
         .message = "needs --build NAME and --scene"},
        {.options = {.what = "objects", .build = "test", .scene = "menu"},
         .message = "the build \"test\" has no scene \"menu\" (did you mean \"Menu\"?)"},
        {.options = {.what = "objects", .build = "nope", .scene = "Menu"}, .message = "nope.json"},
        {.options = {.what = "objects", .build = "Test", .scene = "Menu"},
         .message = "(did you mean \"test\"?); the builds: bad_keys, probe, test"},
        {.options = {.what = "objects", .build = "test", .scene = "Broken"},
         .message = "Text.text: expected a string"},
        {.options = {.what = "scripts"}, .message = "needs --build NAME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(list(c.options), 2);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
}

}  // namespace
