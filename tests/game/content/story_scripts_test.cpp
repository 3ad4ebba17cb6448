// The story build's front end and its scripts: every script under
// content/scripts/story must pass against the shipped content, from the
// splash through the panel menu to the level selection and back.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/headless/runner.h"
#include "game/game.h"

namespace {

namespace fs = std::filesystem;

const fs::path kContent(FAMILYDAY_CONTENT_DIR);
const fs::path kScripts = kContent / "scripts" / "story";

std::vector<fs::path> storyScripts() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(kScripts, ec))
        if (e.is_regular_file() && e.path().extension() == ".script") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

class StoryScript : public ::testing::TestWithParam<fs::path> {
protected:
    static void SetUpTestSuite() {
        engine::registerEngineTypes();
        game::registerGameTypes();
    }
};

TEST_P(StoryScript, Passes) {
    engine::headless::RunOptions options;
    options.contentDir = kContent;
    options.build = "story";
    options.script = GetParam();
    options.quiet = true;
    std::ostringstream out, err;
    EXPECT_EQ(engine::headless::runHeadless(options, out, err), 0) << err.str();
}

INSTANTIATE_TEST_SUITE_P(Story, StoryScript, ::testing::ValuesIn(storyScripts()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                             std::string name = info.param.stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(StoryScripts, TheFolderIsFound) {
    // A moved content folder would otherwise leave the suite above empty and
    // silently green.
    EXPECT_FALSE(storyScripts().empty()) << kScripts;
}

}  // namespace
