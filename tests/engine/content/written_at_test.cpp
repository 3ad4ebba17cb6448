// Content written over a prefab's objects (an instance's own keys,
// components and children, an override) is wrong where it was written: an
// error in it names that file, line and column, not the prefab whose object
// it lands on. And where a JSON pointer leads in a file's text.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/content/content_library.h"
#include "tests/engine/core/core_fixture.h"

using namespace coretest;

namespace {

TEST(JsonPointerPosition, FindsTheKeyOrElementThePointerLeadsTo) {
    const std::string text =
        "// a comment {\"not\": 1}\n"
        "{\"root\": {\"children\": [\n"
        "  {\"name\": \"A\"},\n"
        "  {\"name\": \"B\", /* \"override\": 0 */ \"override\": {\"Label/Text\": {\"x\": 1}}}\n"
        "]}, \"a~b\": [1, \"}\\\"\", 3]}\n";
    struct Case {
        const char* pointer;
        std::optional<std::pair<std::size_t, std::size_t>> at;  // line, column
    };
    const Case cases[] = {
        {"", {{2, 1}}},
        {"/root", {{2, 2}}},
        {"/root/children/0", {{3, 3}}},
        {"/root/children/1/name", {{4, 4}}},
        {"/root/children/1/override", {{4, 37}}},  // not the one in the comment
        {"/root/children/1/override/Label~1Text/x", {{4, 65}}},
        {"/a~0b/2", {{5, 23}}},  // past a string holding a brace and a quote
        {"/root/children/2", std::nullopt},
        {"/root/children/x", std::nullopt},
        {"/root/nope", std::nullopt},
        {"/a~0b/1/deeper", std::nullopt},
        {"root", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointer);
        const auto found = engine::jsonPointerPosition(text, c.pointer);
        ASSERT_EQ(found.has_value(), c.at.has_value());
        if (!found) continue;
        EXPECT_EQ(found->line, c.at->first);
        EXPECT_EQ(found->column, c.at->second);
    }
    // Text that stops reading as JSON before the value is reached.
    EXPECT_FALSE(engine::jsonPointerPosition(std::string("{\"a\": [1, 2"), "/b").has_value());
    EXPECT_EQ(engine::jsonPointerToken("a/b~c"), "a~1b~0c");
}

// scene.json holds an instance of level.json (as a gameplay scene holds its
// levels); level.json instances p.json and writes over it.
class WrittenAt : public CoreTest {
protected:
    std::vector<std::string> load(const std::string& level) {
        dir.write("p.json", R"({"root": {"name": "Thing", "children": [
            {"name": "Inner", "components": [{"type": "Recorder", "id": "inner"}]}]}})");
        dir.write("level.json", level);
        world = std::make_unique<engine::World>();
        const auto scene = dir.write("scene.json", R"({"objects": [{"prefab": "level.json"}]})");
        world->content().setRoot(dir.path());
        world->loadSceneFile(scene, "S");
        return world->contentErrors();
    }
};

TEST_F(WrittenAt, AnErrorWrittenOverAPrefabNamesTheLineThatWroteIt) {
    struct Case {
        const char* name;
        const char* line3;  // the level's third line, inside an instance of p.json
        const char* where;  // the start of the error
        const char* what;   // a part of the error
    };
    const Case cases[] = {
        {"a misspelt field in an override",
         R"("override": {"Inner": {"components": {"Recorder": {"idd": "x"}}}}})", "level.json:3:52",
         "Recorder: unknown field \"idd\""},
        {"a misspelt component type in an override",
         R"("override": {"Inner": {"components": {"Recordr": {"id": "x"}}}}})", "level.json:3:39",
         "unknown component type \"Recordr\""},
        {"a dangling reference in an override",
         R"("override": {"Inner": {"components": {"Recorder": {"other": "/Nowhere"}}}}})",
         "level.json:3:52", "dangling reference \"/Nowhere\""},
        {"an override of a child the prefab lacks", R"("override": {"Iner": {"active": false}}})",
         "level.json:3:14", "\"Iner\": no such child"},
        {"a bad value the override writes on the child",
         R"("override": {"Inner": {"position": [1, 2]}}})", "level.json:3:24",
         "\"position\" must be an array of 3 numbers"},
        {"a component the instance adds", R"("components": [{"type": "Recorder", "id": 7}]})",
         "level.json:3:37", "Recorder.id"},
        {"the instance's own position", R"("position": "up"})", "level.json:3:1",
         "\"position\" must be an array of 3 numbers"},
        {"a child the instance adds",
         R"("children": [{"name": "Extra", "components": [{"type": "Recorder", "numbers": "x"}]}]})",
         "level.json:3:68", "Recorder.numbers"},
        {"an override on an object that is no prefab instance",
         R"("prefab": "p.json"}, {"name": "Plain", "override": {"Inner": {"active": false}}})",
         "level.json:3:40", "\"override\" changes the objects of a prefab instance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string level = fmt::format(
            "{{\"root\": {{\"name\": \"Level\", \"children\": [\n  {{\"prefab\": "
            "\"p.json\",\n{}\n]}}}}\n",
            c.line3);
        const auto errors = load(level);
        ASSERT_EQ(errors.size(), 1u) << level << (errors.empty() ? "" : errors[0]);
        EXPECT_EQ(errors[0].rfind(c.where, 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.what), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("scene.json"), std::string::npos)
            << "and says which scene was loading: " << errors[0];
    }
}

TEST_F(WrittenAt, AnErrorInThePrefabItselfStillNamesThePrefab) {
    dir.write("p.json", R"({"root": {"name": "Thing", "components": [{"type": "Recordr"}]}})");
    dir.write("level.json", R"({"root": {"name": "Level", "children": [{"prefab": "p.json"}]}})");
    const auto scene = dir.write("scene.json", R"({"objects": [{"prefab": "level.json"}]})");
    world->content().setRoot(dir.path());
    world->loadSceneFile(scene, "S");
    const auto errors = world->contentErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("(from p.json)"), std::string::npos) << errors[0];
    EXPECT_EQ(errors[0].find("level.json"), std::string::npos) << errors[0];
}

TEST_F(WrittenAt, ContentMayNotWriteTheLoadersOwnMarks) {
    const auto errors =
        load(R"({"root": {"name": "Level", "components": [{"type": "Recorder", "$at": {}}]}})");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("unknown field \"$at\""), std::string::npos) << errors[0];
}

}  // namespace
