// Runs a program as a user runs it from a shell, in a folder of the test's, and gives back what
// it printed and its exit status.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
    std::string out;
    std::string err;
    int exit = -1;
};

struct Invocation {
    std::string program;
    std::vector<std::string> args;
    std::string input;  // on standard input
    // Before the program on the command line: variables ("A=1 B=2"), a command such as "env -u X",
    // or shell commands ending in "&&".
    std::string prefix;
    // Redirections after the others, which they override: ">/dev/full", ">&-", "<&-".
    std::string redirections;
};

// A command line of a table of cases, with what it must print and its exit status.
struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string err;
    int exit;
};

inline void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// A word that the shell takes literally, whatever it holds.
inline std::string ShellWord(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs `run` in `dir`, which holds its standard input and output as .stdin, .stdout and .stderr.
inline RunResult RunProgram(const std::filesystem::path& dir, const Invocation& run) {
    std::ofstream(dir / ".stdin", std::ios::binary) << run.input;
    std::string command = "cd " + ShellWord(dir.string()) + " && " + run.prefix + " " + ShellWord(run.program);
    for (const auto& a : run.args) command.append(" ").append(ShellWord(a));
    command.append(" < .stdin > .stdout 2> .stderr ").append(run.redirections);
    const int status = std::system(command.c_str());
    return {ReadFile(dir / ".stdout"), ReadFile(dir / ".stderr"), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace testing_support
