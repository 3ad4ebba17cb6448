#include "engine/window/log_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> shown(const engine::window::LogLines& l) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < l.size(); ++i) out.push_back(l.shown(i));
    return out;
}

TEST(LogLines, RepeatsFoldIntoOneLineWithACountAndOnlyTheNewestAreKept) {
    engine::window::LogLines log(3);
    for (int i = 0; i < 12; ++i) log.add("info: Loaded Banner");
    EXPECT_EQ(shown(log), (std::vector<std::string>{"info: Loaded Banner \u00d712"}));
    // Only a line repeating the one just before folds.
    log.add("info: Ad shown");
    log.add("info: Loaded Banner");
    EXPECT_EQ(shown(log), (std::vector<std::string>{"info: Loaded Banner \u00d712",
                                                    "info: Ad shown", "info: Loaded Banner"}));
    log.add("error: x");
    EXPECT_EQ(shown(log),
              (std::vector<std::string>{"info: Ad shown", "info: Loaded Banner", "error: x"}));
}

}  // namespace
