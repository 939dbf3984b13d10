// The window program as a Linux user starts it from a shell: --help and --version answer
// without a display, and without a usable display the program says why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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

// No abort, no core dump, no toolkit backtrace: one line that says what is wrong, then the
// reasons the toolkit gave, indented, and exit 1.
TEST(WindowProgram, WithoutADisplayItSaysSo) {
    const struct {
        const char* name;
        std::string env;
        std::string err;     // its first line
        std::string reason;  // a line after it
    } cases[] = {
        {"none_set", kNoDisplay, "crc16calc: cannot open the window: no display is set (DISPLAY, WAYLAND_DISPLAY)\n",
         "\n  could not connect to display\n"},
        {"unreachable", kNoDisplay + " DISPLAY=:97",
         "crc16calc: cannot open the window: no display could be reached (DISPLAY=:97)\n",
         "\n  could not connect to display :97\n"},
        {"unknown_platform", kNoDisplay + " QT_QPA_PLATFORM=nosuch",
         "crc16calc: cannot open the window: the window system \"nosuch\" (QT_QPA_PLATFORM) cannot be used\n",
         "\n  Could not find the Qt platform plugin \"nosuch\""},
    };
    for (const auto& c : cases) {
        const RunResult r = RunWindowProgram(c.env, {});
        EXPECT_EQ(r.exit, 1) << c.name;
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.name;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.name;
    }
}

// An X server of its own that lets in only clients with its cookie.
class RefusingXServer {
public:
    RefusingXServer() {
        std::string pattern = (fs::temp_directory_path() / "crc16calc_x_XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir_ = pattern;
        // An authority file of one cookie for any display (family 0xFFFF, no address, no number).
        std::ofstream auth(dir_ / "auth", std::ios::binary);
        const std::string name = "MIT-MAGIC-COOKIE-1", cookie(16, '\x5a');
        const auto counted = [&auth](const std::string& field) {
            auth.put(static_cast<char>(field.size() >> 8)).put(static_cast<char>(field.size() & 0xFF)) << field;
        };
        auth.put('\xFF').put('\xFF');
        counted("");
        counted("");
        counted(name);
        counted(cookie);
        auth.close();
        int number[2];
        if (pipe(number) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(number[0]);
            const std::string fd = std::to_string(number[1]), file = (dir_ / "auth").string();
            const int devNull = open("/dev/null", O_WRONLY);
            if (devNull >= 0) dup2(devNull, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-auth", file.c_str(), "-nolisten", "tcp", nullptr);
            _exit(127);
        }
        close(number[1]);
        char c;
        while (read(number[0], &c, 1) == 1 && c != '\n') display_ += c;
        close(number[0]);
    }
    ~RefusingXServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    // ":N", or empty if the server did not start.
    std::string Display() const { return display_.empty() ? "" : ":" + display_; }

private:
    fs::path dir_;
    pid_t pid_ = -1;
    std::string display_;
};

// A display that is reached but refuses the program is not called unreachable; the server's
// reason follows.
TEST(WindowProgram, ARefusingDisplayIsSaidToRefuse) {
    const RefusingXServer server;
    ASSERT_NE(server.Display(), "") << "Xvfb did not start";
    const RunResult r = RunWindowProgram(kNoDisplay + " DISPLAY=" + server.Display() + " XAUTHORITY=/dev/null", {});
    EXPECT_EQ(r.exit, 1);
    const std::string headline =
        "crc16calc: cannot open the window: the display refused the connection (DISPLAY=" + server.Display() + ")\n";
    EXPECT_EQ(r.err.substr(0, headline.size()), headline) << r.err;
    EXPECT_NE(r.err.find("\n  Authorization required"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\n  could not connect to display " + server.Display() + "\n"), std::string::npos) << r.err;
}

}  // namespace
