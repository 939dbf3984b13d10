// The real crc16sum binary, run on files, standard input and arguments in a scratch folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "checksum/checksum.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

struct Result {
    std::string out;
    std::string err;
    int exit = -1;
};

std::string Quote(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? "'\\''"s : std::string(1, c);
    return quoted + "'";
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Crc16SumTest : public ::testing::Test {
protected:
    fs::path dir_;

    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("crc16sum_test_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Write("nine", "123456789");
        Write("sample", "\x04\xFF\x21");
        Write("empty", "");
        Write("frame", "\x04\xFF\x21\x19\x95");
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }

    // Runs crc16sum in the scratch folder with `args`, `input` on standard input and, unless
    // `stdoutTo` says otherwise, its output captured.
    Result Run(const std::vector<std::string>& args, const std::string& input = "",
               const std::string& stdoutTo = "", const std::string& environment = "") const {
        Write(".stdin", input);
        std::string command = "cd " + Quote(dir_.string()) + " && " + environment + " " + Quote(CRC16SUM_PATH);
        for (const auto& a : args) {
            command += ' ';
            command += Quote(a);
        }
        command += " < .stdin > ";
        command += stdoutTo.empty() ? ".stdout"s : stdoutTo;
        command += " 2> .stderr";
        const int status = std::system(command.c_str());
        Result r;
        r.out = stdoutTo.empty() ? ReadAll(dir_ / ".stdout") : "";
        r.err = ReadAll(dir_ / ".stderr");
        r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }
};

struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string err;
    int exit;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Command : public Crc16SumTest, public ::testing::WithParamInterface<Case> {};

// Output, messages and exit code as sha256sum would give them.
TEST_P(Command, BehavesAsSha256sumWould) {
    const Case& c = GetParam();
    const Result r = Run(c.args, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit, c.exit);
}

const std::string kHexHelp = " (accepted: 0-9 A-F, space, comma)\n";

INSTANTIATE_TEST_SUITE_P(
    Generate, Command,
    ::testing::Values(
        Case{"files", {"nine", "sample", "empty"}, "", "916F  nine\n1995  sample\nFFFF  empty\n", "", 0},
        Case{"standard_input", {}, "123456789", "916F  -\n", "", 0},
        Case{"dash_is_standard_input", {"sample", "-"}, "123456789", "1995  sample\n916F  -\n", "", 0},
        Case{"register_order", {"-r", "nine", "sample"}, "", "6F91  nine\n9519  sample\n", "", 0},
        Case{"tag", {"--tag", "nine"}, "", "CRC-16/MCRF4XX (nine) = 916F\n", "", 0},
        Case{"zero_terminated", {"-z", "nine", "sample"}, "", "916F  nine\0" "1995  sample\0"s, "", 0},
        Case{"hex_and_string_in_order", {"-x", "04 FF 21", "-s", "123456789", "-x", "4FF21", "-x", "   "},
             "ignored", "1995\n916F\n1995\nFFFF\n", "", 0},
        Case{"hex_register_order", {"-r", "-x", "04,FF,21"}, "", "9519\n", "", 0},
        Case{"texts_then_files", {"nine", "-s", "A"}, "", "0A5C\n916F  nine\n", "", 0},
        Case{"hex_minus", {"-x", "04-FF"}, "", "", "crc16sum: invalid hex text '04-FF': '-' at position 3" + kHexHelp, 1},
        Case{"hex_small_letters", {"-x", "04 ff 21", "-x", "21"}, "", "0C3F\n",
             "crc16sum: invalid hex text '04 ff 21': 'f' at position 4" + kHexHelp, 1},
        Case{"hex_prefix", {"-x", "0x12"}, "", "", "crc16sum: invalid hex text '0x12': 'x' at position 2" + kHexHelp, 1},
        Case{"hex_tab", {"-x", "12\t34"}, "", "", "crc16sum: invalid hex text '12\t34': '\\t' at position 3" + kHexHelp, 1},
        Case{"hex_high_byte", {"-x", "12 \xAD\xC8"}, "", "",
             "crc16sum: invalid hex text '12 \xAD\xC8': '\\xAD' at position 4" + kHexHelp, 1},
        Case{"hex_empty", {"-x", ""}, "", "", "crc16sum: invalid hex text '': no hex digits or separators" + kHexHelp, 1},
        Case{"missing_file_carries_on", {"missing", "nine"}, "", "916F  nine\n",
             "crc16sum: missing: No such file or directory\n", 1},
        Case{"directory", {".", "sample"}, "", "1995  sample\n", "crc16sum: .: Is a directory\n", 1},
        Case{"frames", {"--frame", "frame", "sample", "-x", "04 FF 21 19 95", "-s", "ab"}, "",
             "04 FF 21 19 95: OK\nab: FAILED\nframe: OK\nsample: FAILED\n", "", 1},
        Case{"frame_from_standard_input", {"--frame"}, "\x04\xFF\x21\x19\x95", "-: OK\n", "", 0},
        Case{"frame_too_short", {"--frame", "-x", "04", "empty"}, "", "04: FAILED\nempty: FAILED\n",
             "crc16sum: 04: too short to be a frame (1 byte; a frame ends in its 2-byte check value)\n"
             "crc16sum: empty: too short to be a frame (0 bytes; a frame ends in its 2-byte check value)\n",
             1},
        Case{"usage_error", {"--bogus"}, "", "",
             "crc16sum: The following argument was not expected: --bogus\nTry 'crc16sum --help' for more information.\n", 1},
        Case{"check_only_option", {"--quiet", "nine"}, "", "",
             "crc16sum: --quiet requires --check\nTry 'crc16sum --help' for more information.\n", 1},
        Case{"version", {"--version"}, "", "crc16sum (crc16calc) 1.1.2.1\n", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Check cases read the checksum list from standard input.
const std::string kMixed = "916F  nine\n1996  sample\nnot a line\n0000  missing\nCRC-16/MCRF4XX (frame) = 0000\n";

INSTANTIATE_TEST_SUITE_P(
    Check, Command,
    ::testing::Values(
        Case{"all_good", {"-c"}, "916F  nine\n1995 *sample\nffff  empty\n# a comment\n", "nine: OK\nsample: OK\nempty: OK\n", "", 0},
        Case{"tagged_and_crlf", {"-c"}, "CRC-16/MCRF4XX (nine) = 916F\r\n", "nine: OK\n", "", 0},
        Case{"register_order", {"-c", "-r"}, "6F91  nine\n9519  sample\n", "nine: OK\nsample: OK\n", "", 0},
        Case{"mixed",
             {"-c"},
             kMixed,
             "nine: OK\nsample: FAILED\nmissing: FAILED open or read\nframe: OK\n",
             "crc16sum: missing: No such file or directory\n"
             "crc16sum: WARNING: 1 line is improperly formatted\n"
             "crc16sum: WARNING: 1 listed file could not be read\n"
             "crc16sum: WARNING: 1 computed checksum did NOT match\n",
             1},
        Case{"quiet", {"-c", "--quiet"}, kMixed, "sample: FAILED\nmissing: FAILED open or read\n",
             "crc16sum: missing: No such file or directory\n"
             "crc16sum: WARNING: 1 line is improperly formatted\n"
             "crc16sum: WARNING: 1 listed file could not be read\n"
             "crc16sum: WARNING: 1 computed checksum did NOT match\n",
             1},
        Case{"status", {"-c", "--status"}, kMixed, "", "", 1},
        Case{"status_all_good", {"-c", "--status"}, "916F  nine\n", "", "", 0},
        Case{"warn", {"-c", "-w"}, "916F  nine\nbogus\n", "nine: OK\n",
             "crc16sum: -: 2: improperly formatted CRC-16/MCRF4XX checksum line\n"
             "crc16sum: WARNING: 1 line is improperly formatted\n",
             0},
        Case{"strict", {"-c", "--strict"}, "916F  nine\nbogus\n", "nine: OK\n",
             "crc16sum: WARNING: 1 line is improperly formatted\n", 1},
        Case{"ignore_missing", {"-c", "--ignore-missing"}, "0000  missing\n916F  nine\n", "nine: OK\n", "", 0},
        Case{"ignore_missing_none_verified", {"-c", "--ignore-missing"}, "0000  missing\n", "",
             "crc16sum: -: no file was verified\n", 1},
        Case{"no_proper_lines", {"-c"}, "hello\n\n", "", "crc16sum: -: no properly formatted checksum lines found\n", 1},
        Case{"missing_checksum_file", {"-c", "nosums"}, "", "", "crc16sum: nosums: No such file or directory\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Crc16SumTest, EscapedNamesRoundTrip) {
    Write("new\nline", "123456789");
    Write("back\\slash", "\x04\xFF\x21");
    const Result r = Run({"new\nline", "back\\slash"});
    EXPECT_EQ(r.out, "\\916F  new\\nline\n\\1995  back\\\\slash\n");
    EXPECT_EQ(Run({"--tag", "back\\slash"}).out, "\\CRC-16/MCRF4XX (back\\\\slash) = 1995\n");
    EXPECT_EQ(Run({"-z", "new\nline"}).out, "916F  new\nline\0"s);

    Write("SUMS", r.out);
    const Result check = Run({"-c", "SUMS"});
    EXPECT_EQ(check.out, "\\new\\nline: OK\n\\back\\\\slash: OK\n");
    EXPECT_EQ(check.exit, 0);
}

TEST_F(Crc16SumTest, GeneratedLinesCheckBack) {
    for (const auto& format : {std::vector<std::string>{}, std::vector<std::string>{"--tag"}}) {
        std::vector<std::string> args = format;
        args.insert(args.end(), {"nine", "sample", "empty", "frame"});
        Write("SUMS", Run(args).out);
        const Result check = Run({"-c", "SUMS"});
        EXPECT_EQ(check.out, "nine: OK\nsample: OK\nempty: OK\nframe: OK\n");
        EXPECT_EQ(check.exit, 0);
    }
}

TEST_F(Crc16SumTest, WriteErrorIsReported) {
    const Result r = Run({"nine"}, "", "/dev/full");
    EXPECT_EQ(r.err, "crc16sum: write error: No space left on device\n");
    EXPECT_EQ(r.exit, 1);
}

TEST_F(Crc16SumTest, EveryEnginePathPrintsTheSameAndSaysWhichRan) {
    std::string big(3'000'017, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + (i >> 9));
    Write("big", big);
    const std::string expected = checksum::ToHex4(checksum::Calcu_crc_kermit(big)) + "  big\n";
    for (auto engine : {checksum::CrcEngine::Portable, checksum::CrcEngine::Pclmul, checksum::CrcEngine::Vpclmul,
                        checksum::CrcEngine::Vpclmul256}) {
        const std::string name = checksum::CrcEngineName(engine);
        const Result r = Run({"--engine", name, "--debug", "big"});
        if (!checksum::CrcEngineAvailable(engine)) {
            EXPECT_EQ(r.exit, 1) << name;
            EXPECT_EQ(r.err, "crc16sum: the " + name + " engine cannot run on this CPU\n");
            continue;
        }
        EXPECT_EQ(r.out, expected) << name;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "crc16sum: engine: " + name + "\n");
        EXPECT_EQ(r.exit, 0);
    }
}

TEST_F(Crc16SumTest, FileThatShrinksWhileReadIsAnError) {
    Write("shrinking", std::string(100000, 'x'));
    const std::string environment = "SHRINK_FILE=shrinking LD_PRELOAD=" + Quote(SHRINK_ON_READ_PATH) +
                                    " ASAN_OPTIONS=verify_asan_link_order=0";
    const Result r = Run({"shrinking", "nine"}, "", "", environment);
    EXPECT_EQ(r.out, "916F  nine\n");
    EXPECT_EQ(r.err, "crc16sum: shrinking: file shrank while it was read\n");
    EXPECT_EQ(r.exit, 1);
}

TEST_F(Crc16SumTest, FilesWithoutATrueSizeAreReadToTheirEnd) {
    // /proc files report size 0; their content is read all the same.
    const Result r = Run({"/proc/self/cmdline"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.substr(0, 6), "FFFF  ");
}

TEST_F(Crc16SumTest, SparseFileLargerThanFourGiB) {
    const std::uint64_t size = (std::uint64_t{4} << 30) + 5;
    {
        const int fd = open((dir_ / "sparse").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        close(fd);
    }
    std::vector<char> zeros(std::size_t{64} << 20, '\0');
    std::uint16_t reg = checksum::CrcInit;
    for (std::uint64_t done = 0; done < size;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), size - done));
        reg = checksum::CrcUpdate(reg, zeros.data(), n);
        done += n;
    }
    const Result r = Run({"-r", "sparse"});
    EXPECT_EQ(r.out, checksum::ToHex4(reg) + "  sparse\n");
    EXPECT_EQ(r.exit, 0);
}

}  // namespace
