// The bundled demo is what `scripts/run` shows a newcomer: it must keep
// passing, and twice the same run must leave the same trace.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int runDemo(const fs::path& trace) {
    const fs::path content(FAMILYDAY_CONTENT_DIR);
    std::string cmd = std::string("'") + FAMILYDAY_APP_PATH +
                      "' run --quiet --build demo --content '" + content.string() + "' --script '" +
                      (content / "scripts/demo.script").string() + "' --trace '" + trace.string() +
                      "'";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Demo, PassesAndRepeatsItsTraceExactly) {
    const fs::path dir =
        fs::temp_directory_path() / ("familyday_demo_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ASSERT_EQ(runDemo(dir / "a.jsonl"), 0);
    ASSERT_EQ(runDemo(dir / "b.jsonl"), 0);
    const std::string a = slurp(dir / "a.jsonl");
    EXPECT_EQ(a, slurp(dir / "b.jsonl"));
    // The parts the demo exists to show all left their mark.
    for (const char* needle :
         {"\"event\":\"scene\",\"name\":\"Demo\"", "\"via\":\"scheduled\"", "\"event\":\"click\"",
          "\"asset\":\"Intro\",\"state\":\"ended\"", "\"key\":\"DemoIntroSeen\",\"value\":1"})
        EXPECT_NE(a.find(needle), std::string::npos) << needle;
    fs::remove_all(dir);
}

}  // namespace
