// The story build's front end and its scripts: every script under
// content/scripts/story must pass against the shipped content, from the
// splash through the panel menu to the level selection and back. They run
// as a tester runs them, through `familyday test` (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include "content_scripts.h"

namespace {

using namespace contentscripts;

const fs::path kScripts = kContent / "scripts" / "story";

std::vector<fs::path> storyScripts() {
    return scriptsIn(kScripts);
}

TEST(StoryScripts, TheFolderIsFound) {
    // A moved content folder would otherwise leave the suite empty and
    // silently green.
    EXPECT_FALSE(storyScripts().empty()) << kScripts;
}

}  // namespace
