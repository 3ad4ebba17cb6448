// Parsed content files are shared between worlds only while their text is
// unchanged: an edited file must never be answered from an older parse.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/content/content_library.h"

namespace {

namespace fs = std::filesystem;

class JsonCache : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = fs::temp_directory_path() /
                ("familyday_json_cache_" + std::to_string(::getpid()) + ".json");
    }
    void TearDown() override {
        engine::setContentUnchanging(false);
        fs::remove(file_);
    }
    void write(const std::string& text) { std::ofstream(file_, std::ios::trunc) << text; }
    fs::path file_;
};

TEST_F(JsonCache, TheSameTextIsParsedOnceAndAnEditIsReadAfresh) {
    write(R"({"a": 1})");
    const auto first = engine::loadJsonFile(file_);
    EXPECT_EQ(engine::loadJsonFile(file_), first) << "unchanged text is shared";
    // Same size, written straight after: a cache keyed by size or time alone
    // would miss this edit.
    write(R"({"a": 2})");
    const auto edited = engine::loadJsonFile(file_);
    EXPECT_EQ((*edited)["a"], 2);
    EXPECT_EQ((*first)["a"], 1) << "a document already handed out never changes";
    // A broken edit is an error every time, and a repaired file reads again.
    write(R"({"a": )");
    EXPECT_THROW(engine::loadJsonFile(file_), engine::ContentError);
    EXPECT_THROW(engine::loadJsonFile(file_), engine::ContentError);
    write(R"({"a": 3})");
    EXPECT_EQ((*engine::loadJsonFile(file_))["a"], 3);
}

// Content packed into the program (the browser's) is declared unchanging:
// a parsed file is then answered without touching the file system, so an
// edit, or the file's removal, is not seen until the declaration is lifted.
TEST_F(JsonCache, UnchangingContentIsAnsweredWithoutReadingTheFileAgain) {
    write(R"({"a": 1})");
    const auto first = engine::loadJsonFile(file_);
    engine::setContentUnchanging(true);
    write(R"({"a": 2})");
    EXPECT_EQ(engine::loadJsonFile(file_), first);
    fs::remove(file_);
    EXPECT_EQ(engine::loadJsonFile(file_), first);

    // A content library looks no further either: no "no such content file".
    engine::ContentLibrary library;
    library.setRoot(file_.parent_path());
    EXPECT_EQ(library.shared(file_.filename().string()), first);

    // A file never parsed is still read, and a broken one still refused.
    const fs::path other = file_.string() + ".other.json";
    std::ofstream(other) << R"({"a": )";
    EXPECT_THROW(engine::loadJsonFile(other), engine::ContentError);
    fs::remove(other);

    engine::setContentUnchanging(false);
    write(R"({"a": 3})");
    EXPECT_EQ((*engine::loadJsonFile(file_))["a"], 3) << "edits are seen again once lifted";
}

}  // namespace
