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
    void TearDown() override { fs::remove(file_); }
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

}  // namespace
