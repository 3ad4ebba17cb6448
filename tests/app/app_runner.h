#pragma once
// Runs the familyday program as a person would, from a fresh temporary
// folder of the test's own, and keeps what it printed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace app_test {

namespace fs = std::filesystem;

struct Outcome {
    int exit = -1;
    std::string out, err;
};

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class AppRunner : public ::testing::Test {
protected:
    // `prefix` names the test's folder, with the process and the test's name.
    explicit AppRunner(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               (prefix_ + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the program with these arguments (already quoted where needed), in
    // the test's folder; `env`: variables for the program ("NAME=value ...").
    Outcome run(const std::string& args, const std::string& env = "") {
        const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
        const std::string cmd = "cd '" + dir_.string() + "' && " + env + " '" + FAMILYDAY_APP_PATH +
                                "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
        const int status = std::system(cmd.c_str());
        Outcome o;
        o.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.out = readFile(out);
        o.err = readFile(err);
        return o;
    }

    fs::path dir_;

private:
    std::string prefix_;
};

}  // namespace app_test
