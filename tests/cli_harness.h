// Running the real crc16sum binary in a scratch folder of its own, with files, standard input
// and arguments as a test gives them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace cli_harness {

namespace fs = std::filesystem;

struct Result {
    std::string out;
    std::string err;
    int exit = -1;
};

// The argument as one word for sh.
inline std::string Quote(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ScratchFolderTest : public ::testing::Test {
protected:
    fs::path dir_;

    void SetUp() override {
        // A folder of its own, whatever the test is called; removed whole afterwards.
        std::string pattern = (fs::temp_directory_path() / "crc16sum_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }

    // Runs crc16sum in the scratch folder with `args`, `input` on standard input and, unless
    // `stdoutTo` redirects it elsewhere (">/dev/full", ">&-"), its output captured. `prefix` goes
    // before the command: variables, or shell commands ending in "&&".
    Result Run(const std::vector<std::string>& args, const std::string& input = "",
               const std::string& stdoutTo = "", const std::string& prefix = "",
               const std::string& program = CRC16SUM_PATH) const {
        Write(".stdin", input);
        std::string command = prefix + " " + Quote(program);
        for (const auto& a : args) {
            command += ' ';
            command += Quote(a);
        }
        command += " < .stdin ";
        command += stdoutTo.empty() ? std::string("> .stdout") : stdoutTo;
        command += " 2> .stderr";
        return Shell(command, stdoutTo.empty());
    }

    // Runs a shell command in the scratch folder that writes .stdout (when `output` is set) and
    // .stderr there.
    Result Shell(const std::string& command, bool output = true) const {
        const int status = std::system(("cd " + Quote(dir_.string()) + " && " + command).c_str());
        Result r;
        r.out = output ? ReadAll(dir_ / ".stdout") : "";
        r.err = ReadAll(dir_ / ".stderr");
        r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }
};

}  // namespace cli_harness
