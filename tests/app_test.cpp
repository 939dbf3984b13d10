// The window program as a Linux user starts it from a shell: --help and --version answer
// without a display, and without a display the program says so in one line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

using testing_support::RunResult;

// Runs crc16calc under `env` (env(1) arguments) with `args`, in a folder of its own, with nothing
// on standard input; `redirections` override where its output goes.
RunResult RunWindowProgram(const std::string& env, const std::vector<std::string>& args, const std::string& redirections = "") {
    std::string pattern = (fs::temp_directory_path() / "crc16calc_test_XXXXXX").string();
    if (!mkdtemp(pattern.data())) return {};
    const RunResult r = testing_support::RunProgram(pattern, {CRC16CALC_PATH, args, "", "env " + env, redirections});
    fs::remove_all(pattern);
    return r;
}

const std::string kNoDisplay = "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";

TEST(WindowProgram, HelpNeedsNoDisplay) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-style", "fusion", "--help"}}) {
        const RunResult r = RunWindowProgram(kNoDisplay, args);
        EXPECT_EQ(r.exit, 0) << args.size();
        EXPECT_EQ(r.err, "") << args.size();
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Usage: crc16calc [OPTION]... [QT-OPTION]...") << args.size();
        EXPECT_NE(r.out.find("--version"), std::string::npos);
        EXPECT_NE(r.out.find("man crc16calc"), std::string::npos);
    }
}

TEST(WindowProgram, VersionNeedsNoDisplay) {
    const RunResult r = RunWindowProgram(kNoDisplay, {"--version"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "crc16calc 1.1.2.1\n"
              "Copyright (c) 2026 The crc16calc authors.\n"
              "License MIT: <https://opensource.org/licenses/MIT>.\n"
              "This is free software: you are free to change and redistribute it.\n"
              "There is NO WARRANTY, to the extent permitted by law.\n");
}

TEST(WindowProgram, WriteErrorOfHelpOrVersion) {
    for (const std::string args : {"--help", "--version"}) {
        const RunResult r = RunWindowProgram(kNoDisplay, {args}, ">/dev/full");
        EXPECT_EQ(r.exit, 1) << args;
        EXPECT_EQ(r.err, "crc16calc: write error: No space left on device\n") << args;
    }
}

// No abort, no core dump, no toolkit backtrace: one line that says what is wrong, and exit 1.
TEST(WindowProgram, WithoutADisplayItSaysSo) {
    const struct {
        const char* name;
        std::string env;
        std::string err;
    } cases[] = {
        {"none_set", kNoDisplay, "crc16calc: cannot open the window: no display is set (DISPLAY, WAYLAND_DISPLAY)\n"},
        {"unreachable", kNoDisplay + " DISPLAY=:97",
         "crc16calc: cannot open the window: no display could be reached (DISPLAY=:97)\n"},
        {"unknown_platform", kNoDisplay + " QT_QPA_PLATFORM=nosuch",
         "crc16calc: cannot open the window: the window system \"nosuch\" (QT_QPA_PLATFORM) cannot be used\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunWindowProgram(c.env, {});
        EXPECT_EQ(r.exit, 1) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
    }
}

}  // namespace
