// Content that would grow without bound, numbers that do not fit their
// field, malformed descriptions and paths that leave the content folder:
// each is one clear error naming the file, and nothing of the scene is kept.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/content/content_library.h"
#include "tests/engine/core/core_fixture.h"

using namespace coretest;

namespace {

// One int and one float field, to try numbers that are valid JSON but too big for the field. 1e10
// is beyond the int limit of 2147483647, and 1e300 fits a double but not a float, whose largest
// value is about 3.4e38.
struct Numbers : engine::Component {
    int count = 0;
    float speed = 0;
};

// A minimal asset type, there so that a component field can refer to a file.
struct Note {
    std::string text;
};

// Its field is written in content as a path, which sends an asset reference through the same
// folder check as a prefab reference.
struct NoteHolder : engine::Component {
    std::shared_ptr<const Note> note;
};

// Lets content write a call with an argument, which has to fit the parameter of the called method:
// 4294967296 is 2 to the power 32 and does not fit the int of PingInt.
struct CallHolder : engine::Component {
    engine::Event onClick;
};

// Zero or fewer times gives empty text. The cases use it to stack 300 brackets, deep enough for
// the reader to refuse the text with a line number before objects are made from it.
std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Objects nested `levels` deep: {"name": "A", "children": [{"name": "L", ...}]}.
std::string nestedObjects(int levels) {
    // "A" is the first level, so only levels - 1 objects named "L" go inside it, each opened and
    // closed once; the last "]}]}" closes A and the scene. With 101 levels that is A and 100 more,
    // one past the limit of 100. The brackets then go about 200 deep, which must stay below the
    // reader's own nesting limit, or the error would be about the text and not the objects.
    return R"({"objects": [{"name": "A", "children": [)" +
           repeat(R"({"name": "L", "children": [)", levels - 1) + repeat("]}", levels - 1) + "]}]}";
}

// One broken scene and the error it must give. Cases fill it with designated initializers, which
// must follow the order of the fields here, so moving a field breaks the tables below.
struct LimitCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files =
        {};  // beside the scene, under the content folder
    std::string scene;
    const char* expected;    // a fragment of one of the errors
    std::size_t errors = 1;  // how many there are
};

// Adds the component and asset types these tests need to the registry and points the world at a
// content folder inside the test's own directory. Types must be registered before a scene that
// uses them is loaded, or the error would be an unknown type and not the one under test.
class LimitsFixture : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        auto& r = engine::Registry::get();
        r.add<Numbers>("Numbers").field("count", &Numbers::count).field("speed", &Numbers::speed);
        // A note without "text" loads with an empty text, so the asset cases turn only on the
        // path.
        r.addAsset<Note>("note", [](const nlohmann::json& j, engine::LoadContext&) {
            auto note = std::make_shared<Note>();
            note->text = j.value("text", "");
            return note;
        });
        r.add<NoteHolder>("NoteHolder").field("note", &NoteHolder::note);
        r.add<CallHolder>("CallHolder").field("onClick", &CallHolder::onClick);
        root = dir.path() / "content";
        // Prefab and asset paths in a scene are relative to this root, and "outside" in the error
        // messages means outside of it.
        world->content().setRoot(root);
    }
    // Writes the helper files first, because the scene refers to them while it loads. The result
    // is a copy of all errors the world has gathered so far, not just those of this load, so a
    // second load in the same test also returns the earlier ones.
    std::vector<std::string> load(const LimitCase& c) {
        for (const auto& [rel, text] : c.files) dir.write("content/" + rel, text);
        world->loadSceneFile(dir.write("content/scene.json", c.scene), "S");
        return world->contentErrors();
    }
    std::filesystem::path root;
};

// Runs the checks below once for each LimitCase, each time with a fresh fixture.
class ContentLimits : public LimitsFixture, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ContentLimits, AreReportedNamingTheFileAndBuildNothing) {
    const LimitCase& c = GetParam();
    auto errors = load(c);
    std::string all;
    for (const auto& e : errors) all += "\n  " + e;
    // The exact number matters as much as the text: a prefab that includes itself twice, or one
    // that multiplies into thousands of objects, must still give one error and not one per copy.
    ASSERT_EQ(errors.size(), c.errors) << c.name << ":" << all;
    // With two errors expected, either may hold the fragment; the other is only counted.
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& e) {
        return e.find(c.expected) != std::string::npos;
    })) << all;
    // Holds for mistakes inside a prefab too: the message gives the prefab's own position but must
    // also name the scene that led there.
    for (const auto& e : errors)
        EXPECT_NE(e.find("scene.json"), std::string::npos) << "names the file: " << e;
    // Each case names its top object "A", even where the prefab itself has another name, so this
    // one path serves them all.
    EXPECT_EQ(world->findPath("/A"), nullptr) << "nothing of a broken scene is kept";
}

// Prefab pN holds ten instances of prefab pN+1: six levels make 111,111 objects.
std::vector<std::pair<std::string, std::string>> tenfoldPrefabs(int levels) {
    std::vector<std::pair<std::string, std::string>> files;
    // The first half of the loop condition below is false for the last prefab, which therefore
    // gets no children and ends the chain. Six levels are 1 + 10 + 100 + 1,000 + 10,000 + 100,000
    // = 111,111 objects, just past the limit of 100,000, although only six small files are
    // involved.
    for (int i = 0; i < levels; ++i) {
        std::string children;
        for (int k = 0; i + 1 < levels && k < 10; ++k)
            children += std::string(k ? ", " : "") + R"({"prefab": "prefabs/p)" +
                        std::to_string(i + 1) + R"(.json"})";
        files.push_back({"prefabs/p" + std::to_string(i) + ".json",
                         R"({"name": "P", "children": [)" + children + "]}"});
    }
    return files;
}

// Prefab chN holds one instance of chN+1, `levels` distinct files in all.
std::vector<std::pair<std::string, std::string>> prefabChain(int levels) {
    std::vector<std::pair<std::string, std::string>> files;
    // Grows in depth and not in number. As each file is a different one, the check for a prefab
    // that includes itself cannot be what stops it. 18 levels give ch0 to ch17, where ch17 has no
    // children, and pass the limit of 16.
    for (int i = 0; i < levels; ++i)
        files.push_back({"prefabs/ch" + std::to_string(i) + ".json",
                         i + 1 < levels ? R"({"name": "C", "children": [{"prefab": "prefabs/ch)" +
                                              std::to_string(i + 1) + R"(.json"}]})"
                                        : std::string(R"({"name": "C"})")});
    return files;
}

const std::string kOutsidePrefab = R"({"name": "Outside"})";

// Positions in the messages are line and column, counted from 1. In "scene.json:2:18" the column
// is the first digit of 1e309 on the second line; in "scene.json:1:14" it is the opening brace of
// the object. A change to the spacing or line breaks of such a text moves the expected position. A
// number no double can hold, above about 1.8e308, is refused while reading the file and so has a
// position of its own; smaller ones that only the field cannot hold are reported by object and
// field name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentLimits,
    ::testing::Values(
        // ---- growth ----
        LimitCase{
            .name = "prefab including itself twice",
            .files =
                {{"prefabs/loop.json",
                  R"({"name": "Loop", "children": [{"prefab": "prefabs/loop.json"}, {"prefab": "prefabs/loop.json"}]})"}},
            .scene = R"({"objects": [{"prefab": "prefabs/loop.json", "name": "A"}]})",
            .expected = "object /A/Loop: prefab prefabs/loop.json includes itself ("},
        LimitCase{.name = "two prefabs including each other",
                  .files = {{"prefabs/a.json",
                             R"({"name": "A", "children": [{"prefab": "prefabs/b.json"}]})"},
                            {"prefabs/b.json",
                             R"({"name": "B", "children": [{"prefab": "prefabs/a.json"}]})"}},
                  .scene = R"({"objects": [{"prefab": "prefabs/a.json", "name": "A"}]})",
                  .expected = "scene.json -> prefabs/a.json -> prefabs/b.json -> prefabs/a.json)"},
        LimitCase{.name = "prefabs multiplying past the object limit",
                  .files = tenfoldPrefabs(6),
                  .scene = R"({"objects": [{"prefab": "prefabs/p0.json", "name": "A"}]})",
                  .expected = "more than 100000 objects in one load (prefabs: "},
        LimitCase{.name = "prefab chain too long",
                  .files = prefabChain(18),
                  .scene = R"({"objects": [{"prefab": "prefabs/ch0.json", "name": "A"}]})",
                  .expected = "prefabs nested more than 16 deep"},
        LimitCase{.name = "objects nested too deep",
                  .scene = nestedObjects(101),
                  .expected = "objects nested more than 100 levels deep"},
        LimitCase{.name = "arrays nested too deep in a scene",
                  .scene = "{\"objects\": [\n{\"name\": \"A\", \"components\": [{\"type\": "
                           "\"Recorder\",\n\"numbers\": " +
                           repeat("[", 300) + repeat("]", 300) + "}]}]}",
                  .expected = "scene.json:3:"},
        LimitCase{.name = "arrays nested too deep in a prefab",
                  .files = {{"prefabs/deep.json", "{\"name\": \"Deep\",\n\"x\": " +
                                                      repeat("[", 300) + repeat("]", 300) + "}"}},
                  .scene = R"({"objects": [{"prefab": "prefabs/deep.json", "name": "A"}]})",
                  .expected = "prefabs/deep.json:2:"},
        // ---- numbers and shapes the field cannot take ----
        LimitCase{.name = "number beyond a double",
                  .scene = "{\"objects\": [{\"name\": \"A\",\n \"position\": [0, 1e309, 0]}]}",
                  .expected = "scene.json:2:18: the number 1e309 is too large"},
        LimitCase{
            .name = "number beyond a double in a prefab",
            .files = {{"prefabs/big.json",
                       R"({"name": "Big", "components": [{"type": "Numbers", "speed": -2e308}]})"}},
            .scene = R"({"objects": [{"prefab": "prefabs/big.json", "name": "A"}]})",
            .expected = "prefabs/big.json:1:61: the number -2e308 is too large"},
        LimitCase{
            .name = "float-form integer beyond int",
            .scene =
                R"({"objects": [{"name": "A", "components": [{"type": "Numbers", "count": 1e10}]}]})",
            .expected = "object /A: Numbers.count: expected an integer, found the number "
                        "10000000000.0 (out of "
                        "range for a 32-bit integer)"},
        LimitCase{
            .name = "unsigned integer beyond int",
            .scene =
                R"({"objects": [{"name": "A", "components": [{"type": "Numbers", "count": 18446744073709551615}]}]})",
            .expected = "Numbers.count: expected an integer, found the number 18446744073709551615 "
                        "(out of range"},
        LimitCase{
            .name = "number beyond a float",
            .scene =
                R"({"objects": [{"name": "A", "components": [{"type": "Numbers", "speed": 1e300}]}]})",
            .expected = "Numbers.speed: expected a number, found the number 1e+300 (out of range "
                        "for a 32-bit float)"},
        LimitCase{.name = "position beyond a float",
                  .scene = R"({"objects": [{"name": "A", "position": [0, -1e39, 0]}]})",
                  .expected = "object /A: \"position\" must be an array of 3 numbers, found an "
                              "array of 3 elements (out of "
                              "range for a 32-bit float)"},
        LimitCase{
            .name = "call argument beyond int",
            .scene =
                R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}, {"type": "CallHolder",
                              "onClick": [{"target": "/A", "call": "Recorder.PingInt", "arg": 4294967296}]}]}]})",
            .expected = "PingInt(int) expects an integer, found the number 4294967296 (out of "
                        "range for a 32-bit "
                        "integer)"},
        LimitCase{.name = "source written by content",
                  .scene = R"({"objects": [{"name": "A", "$source": 5}]})",
                  .expected = "object /A: unknown key \"$source\""},
        LimitCase{.name = "override component that is not an object",
                  .files = {{"prefabs/item.json",
                             R"({"name": "Item", "components": [{"type": "Recorder"}]})"}},
                  .scene = R"({"objects": [{"prefab": "prefabs/item.json", "name": "A",
                              "override": {"": {"components": {"Recorder": 5}}}}]})",
                  .expected = "object /A: override \"\": components.Recorder: expected an object "
                              "of field values, found "
                              "the number 5"},
        LimitCase{
            .name = "override of a child that is not an object",
            .files = {{"prefabs/odd.json", R"({"name": "Odd", "children": [7]})"}},
            .scene =
                R"({"objects": [{"prefab": "prefabs/odd.json", "name": "A", "override": {"#0": {"tag": "x"}}}]})",
            .expected = "object /A: override \"#0\": no such child in the prefab",
            .errors = 2},
        LimitCase{
            .name = "instance components added to a prefab's non-array",
            .files = {{"prefabs/flat.json",
                       R"({"name": "Flat", "components": {"type": "Recorder"}})"}},
            .scene =
                R"({"objects": [{"prefab": "prefabs/flat.json", "name": "A", "components": [{"type": "Recorder"}]}]})",
            .expected = "object /A: the prefab's \"components\" must be an array",
            .errors = 2},
        LimitCase{
            .name = "override child found by a non-string name",
            .files = {{"prefabs/named.json",
                       R"({"name": "N", "children": [{"name": 3}, {"name": "B"}]})"}},
            .scene =
                R"({"objects": [{"prefab": "prefabs/named.json", "name": "A", "override": {"C": {"tag": "x"}}}]})",
            .expected = "override \"C\": no such child in the prefab",
            .errors = 2},
        // ---- paths out of the content folder ----
        LimitCase{.name = "prefab above the content folder",
                  .scene = R"({"objects": [{"prefab": "../outside.json", "name": "A"}]})",
                  .expected = "scene.json:1:14: object /A: \"prefab\": \"../outside.json\" leads "
                              "outside the content folder"},
        LimitCase{
            .name = "prefab climbing out through a folder",
            .scene = R"({"objects": [{"prefab": "prefabs/../../outside.json", "name": "A"}]})",
            .expected = "\"prefabs/../../outside.json\" leads outside the content folder"},
        LimitCase{
            .name = "prefab by absolute path",
            .scene = R"({"objects": [{"prefab": "/familyday-nowhere/outside.json", "name": "A"}]})",
            .expected =
                "object /A: \"prefab\": \"/familyday-nowhere/outside.json\" is an absolute path"},
        LimitCase{.name = "prefab naming a folder",
                  .files = {{"prefabs/x.json", "{}"}},
                  .scene = R"({"objects": [{"prefab": "prefabs", "name": "A"}]})",
                  .expected = "prefabs: not a regular file"},
        LimitCase{
            .name = "asset above the content folder",
            .scene =
                R"({"objects": [{"name": "A", "components": [{"type": "NoteHolder", "note": "../outside.json"}]}]})",
            .expected = "object /A: NoteHolder.note: \"../outside.json\" leads outside the content "
                        "folder"}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "prefab chain
        // too long" becomes "prefab_chain_too_long". Two case names that differ only in
        // punctuation would end up the same, and names within a suite must be unique.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        // The cast above matters because isalnum is undefined for negative values, which a plain
        // char can have.
        return n;
    });

// The same set-up without a parameter, for tests that need more than one load or a successful one.
class ContentPaths : public LimitsFixture {};

TEST_F(ContentPaths, OutsideFilesAreNeverReadButDotDotInsideTheFolderIsFine) {
    // A readable prefab stands just outside the content folder: were it read,
    // the load would succeed.
    dir.write("outside.json", kOutsidePrefab);
    // The counterpart inside the folder, reached below by a path that also contains "..".
    dir.write("content/prefabs/inside.json", R"({"name": "Inside"})");
    auto errors = load({.name = "outside",
                        .scene = R"({"objects": [{"prefab": "../outside.json", "name": "A"}]})",
                        .expected = ""});
    // Stops here if there is no error, as the next line reads the first one.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("leads outside"), std::string::npos) << errors[0];

    // "prefabs/../prefabs/inside.json" goes up one folder but ends inside the root, so what counts
    // is where a path leads and not whether it contains "..". The instance is given no name and
    // takes the prefab's own, "Inside".
    world->loadSceneFile(
        dir.write("content/scene.json",
                  R"({"objects": [{"prefab": "prefabs/../prefabs/inside.json"}]})"),
        "S");
    // Errors stay in the world from load to load, so the one counted here is still the refusal
    // from the first scene.
    EXPECT_EQ(world->contentErrors().size(), 1u)
        << "no new error: " << world->contentErrors().back();
    EXPECT_NE(world->findPath("/Inside"), nullptr);
}

// The other side of the growth limit: 1 + 10 + 100 + 1,000 + 10,000 = 11,111 objects are allowed,
// even though four of the five prefabs are used ten times over by their parent.
TEST_F(ContentPaths, ManyInstancesBelowTheLimitsStillLoad) {
    // Five levels of tenfold prefabs: 11,111 objects, all built.
    for (const auto& [rel, text] : tenfoldPrefabs(5)) dir.write("content/" + rel, text);
    world->loadSceneFile(dir.write("content/scene.json",
                                   R"({"objects": [{"prefab": "prefabs/p0.json", "name": "A"}]})"),
                         "S");
    ASSERT_TRUE(world->contentErrors().empty()) << world->contentErrors()[0];
    // "#9" is the tenth child, counting from 0; an index is needed because all siblings are named
    // "P". Four steps below A reach the last object of the deepest level, so the load did not stop
    // partway.
    EXPECT_NE(world->findPath("/A/#9/#9/#9/#9"), nullptr);
}

// The name passed to loadBuild is separate from the text, so a case can go wrong in either. It
// defaults to "t", the file the test writes.
struct BuildCase {
    const char* name;
    std::string buildName = "t";
    std::string text;
    const char* expected;
};

// Needs none of the extra types or the content root of the scene tests, because loadBuild is given
// the folder directly.
class BadBuild : public CoreTest, public ::testing::WithParamInterface<BuildCase> {};

// A scene load gathers its errors in the world, but a bad build throws a ContentError, so this
// test catches the error where the scene tests read a list.
TEST_P(BadBuild, IsAContentErrorNamingTheFileAndField) {
    const BuildCase& c = GetParam();
    // Always written as t.json, whatever name the case asks for.
    dir.write("content/builds/t.json", c.text);
    dir.write("content/scenes/s.json", R"({"objects": []})");
    // A valid scene just above the content folder, so "../outside.json" is refused for where it
    // leads and not because the file is absent.
    dir.write("outside.json", R"({"objects": []})");
    try {
        engine::loadBuild(dir.path() / "content", c.buildName);
        // Reached only if nothing was thrown; FAIL also leaves the test.
        FAIL() << c.name << ": loaded";
    } catch (const engine::ContentError& e) {
        EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
}

// Entries are counted from 0, so "scenes[1].file" is the second scene, and the correct first one
// shows that the check does not stop there. The build name is joined into "builds/<name>.json"
// before it is checked, which is why the message for "../../t" quotes both the name and the path
// made from it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadBuild,
    ::testing::Values(
        BuildCase{.name = "number beyond a double",
                  .text = "{\"scenes\": [{\"name\": \"S\", \"file\": \"scenes/s.json\"}],\n "
                          "\"settings\": {\"x\": 1e309}}",
                  .expected = "t.json:2:20: the number 1e309 is too large"},
        BuildCase{
            .name = "scene above the content folder",
            .text =
                R"({"scenes": [{"name": "S", "file": "scenes/s.json"}, {"name": "O", "file": "../outside.json"}]})",
            .expected =
                "t.json: scenes[1].file: \"../outside.json\" leads outside the content folder"},
        BuildCase{
            .name = "scene by absolute path",
            .text = R"({"scenes": [{"name": "S", "file": "/familyday-nowhere/outside.json"}]})",
            .expected =
                "t.json: scenes[0].file: \"/familyday-nowhere/outside.json\" is an absolute path"},
        BuildCase{.name = "scene file that is a folder",
                  .text = R"({"scenes": [{"name": "S", "file": "scenes"}]})",
                  .expected = "t.json: scenes[0].file: scenes is a folder, not a file"},
        BuildCase{
            .name = "build name climbing out",
            .buildName = "../../t",
            .text = R"({"scenes": [{"name": "S", "file": "scenes/s.json"}]})",
            .expected =
                "build \"../../t\": \"builds/../../t.json\" leads outside the content folder"}),
    [](const auto& info) {
        // "number beyond a double" is in both tables; that is allowed because names only have to
        // differ within one suite.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

}  // namespace
