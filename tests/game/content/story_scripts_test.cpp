// The story build's front end and its scripts: every script under
// content/scripts/story must pass against the shipped content, from the
// splash through the panel menu to the level selection and back.
#include <gtest/gtest.h>

#include "content_scripts.h"

namespace {

using namespace contentscripts;

const fs::path kScripts = kContent / "scripts" / "story";

std::vector<fs::path> storyScripts() {
    return scriptsIn(kScripts);
}

class StoryScript : public ::testing::TestWithParam<fs::path> {
protected:
    static void SetUpTestSuite() { registerTypes(); }
};

TEST_P(StoryScript, Passes) {
    const ScriptRun r = runScript("story", GetParam());
    EXPECT_EQ(r.status, 0) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Story, StoryScript, ::testing::ValuesIn(storyScripts()), testName);

TEST(StoryScripts, TheFolderIsFound) {
    // A moved content folder would otherwise leave the suite above empty and
    // silently green.
    EXPECT_FALSE(storyScripts().empty()) << kScripts;
}

}  // namespace
