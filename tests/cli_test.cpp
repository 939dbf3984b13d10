// The real crc16sum binary, run on files, standard input and arguments in a scratch folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "checksum/crc.h"
#include "crc_reference.h"
#include "run_program.h"

#ifndef CRC16_SANITIZE
#define CRC16_SANITIZE 0
#endif

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using Result = testing_support::RunResult;
using testing_support::ReadFile;
using testing_support::ReferenceRegister;
using testing_support::ShellWord;

// The variable that preloads `library` into crc16sum, and under an emulator into crc16sum alone.
std::string Preload(const char* library) { return PRELOAD_ASSIGNMENT + ShellWord(library); }

class Crc16SumTest : public ::testing::Test {
protected:
    fs::path dir_;

    void SetUp() override {
        // A folder of its own, whatever the test is called; removed whole afterwards.
        std::string pattern = (fs::temp_directory_path() / "crc16sum_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        Write("nine", "123456789");
        Write("[sample]", "123456789");
        Write("sample", "\x04\xFF\x21");
        Write("empty", "");
        Write("frame", "\x04\xFF\x21\x19\x95");
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    // `size` bytes of zeros, mostly a hole, with "123456789" at `nineAt` when that is in it.
    void MakeSparseFile(const std::string& name, std::uint64_t size, std::uint64_t nineAt) const {
        const int fd = open((dir_ / name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        if (nineAt + 9 <= size) {
            ASSERT_EQ(pwrite(fd, "123456789", 9, static_cast<off_t>(nineAt)), 9);
        }
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        close(fd);
    }

    // Runs crc16sum (or `program`) in the scratch folder with `args` and `input` on standard
    // input; `redirections` override the usual ones (">/dev/full", "<&-"); `prefix` goes before
    // the command: variables, or shell commands ending in "&&".
    Result Run(const std::vector<std::string>& args, const std::string& input = "",
               const std::string& redirections = "", const std::string& prefix = "",
               const std::string& program = CRC16SUM_PATH) const {
        return testing_support::RunProgram(dir_, {program, args, input, prefix, redirections});
    }
};

using Case = testing_support::CommandCase;

class Command : public Crc16SumTest, public ::testing::WithParamInterface<Case> {};

// Output, messages and exit code as sha256sum would give them.
TEST_P(Command, BehavesAsSha256sumWould) {
    const Case& c = GetParam();
    const Result r = Run(c.args, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit, c.exit);
}

const std::string kHexHelp = " (accepted: 0-9 A-F a-f; separators: space, comma, tab, CR, LF)\n";
const std::string kTryHelp = "Try 'crc16sum --help' for more information.\n";
const std::string kAddressColumn =
    "invalid hex text: every line starts with an address, as od and hexdump print them; give the bytes alone, as "
    "'od -An -tx1 -v' or 'xxd -p' print them\n";
// The register over 0E and 10,000 bytes EE: 20,001 digits 'e' as one group, by the bit-by-bit
// reference.
const std::string kLongOddGroupRegister = [] {
    char hex[5];
    std::string bytes(1, '\x0E');
    bytes.append(10000, '\xEE');
    std::snprintf(hex, sizeof hex, "%04X", ReferenceRegister(bytes));
    return std::string(hex);
}();
const std::string kValidEngines =
    "Valid arguments are:\n  - 'automatic'\n  - 'vpclmul'\n  - 'vpclmul256'\n  - 'pclmul'\n  - 'pmull'\n  - 'portable'\n";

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
        Case{"results_in_command_line_order", {"nine", "-s", "A", "sample"}, "", "916F  nine\n0A5C\n1995  sample\n", "", 0},
        Case{"hex_minus", {"-x", "04-FF"}, "", "", "crc16sum: invalid hex text '04-FF': '-' at position 3" + kHexHelp, 1},
        Case{"hex_small_letters", {"-x", "04 ff 21", "-x", "0abc d"}, "", "1995\n6202\n", "", 0},
        Case{"hex_tab_and_line_breaks", {"-x", "12\t34", "-x", "04\r\nFF\n21\n"}, "", "3E21\n1995\n", "", 0},
        Case{"hex_from_standard_input", {"-x", "-", "-x", "12 34"}, "04 ff\n21\n", "1995\n3E21\n", "", 0},
        Case{"hex_refused_on_standard_input", {"-x", "-", "-x", "21"}, "04 ff\n 2g\n", "0C3F\n",
             "crc16sum: -: invalid hex text ' 2g': 'g' at line 2, column 3" + kHexHelp, 1},
        Case{"hex_od_without_addresses", {"-x", "-"}, " 04 ff 21\n", "1995\n", "", 0},
        Case{"hex_refused_at_a_read_boundary", {"-x", "-"}, std::string(65534, '0') + "g123\n", "",
             "crc16sum: -: invalid hex text '...0000000000000000g123': 'g' at position 65535" + kHexHelp, 1},
        Case{"hex_refused_on_the_first_of_several_lines", {"-x", "-", "-x", "0g 12\n34\n"}, "0g 12\n34\n", "",
             "crc16sum: -: invalid hex text '0g 12': 'g' at position 2" + kHexHelp +
                 "crc16sum: invalid hex text '0g 12': 'g' at position 2" + kHexHelp,
             1},
        Case{"hex_refused_in_crlf_text", {"-x", "01\r\n02\r\n0g 3\r\n"}, "", "",
             "crc16sum: invalid hex text '0g 3\\r': 'g' at line 3, column 2" + kHexHelp, 1},
        Case{"hex_long_odd_group_streamed", {"-x", "-", "-r"}, std::string(20001, 'e') + "\n", kLongOddGroupRegister + "\n", "", 0},
        Case{"hex_prefix", {"-x", "0x12"}, "", "", "crc16sum: invalid hex text '0x12': 'x' at position 2" + kHexHelp, 1},
        Case{"hex_refusal_on_a_later_line", {"-x", "01 02\n03 0g 05\n06"}, "", "",
             "crc16sum: invalid hex text '03 0g 05': 'g' at line 2, column 5" + kHexHelp, 1},
        Case{"hex_refusal_in_a_long_text_quotes_an_excerpt",
             {"-x", "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00 11 22 33 4X 55 66 77 88 99 AA BB CC DD EE FF"},
             "", "",
             "crc16sum: invalid hex text '...FF 00 11 22 33 4X 55 66 77 88 99 ...': 'X' at position 62" + kHexHelp,
             1},
        Case{"hex_high_byte", {"-x", "12 \xAD\xC8"}, "", "",
             "crc16sum: invalid hex text '12 \\xAD\\xC8': '\\xAD' at position 4" + kHexHelp, 1},
        Case{"hex_empty", {"-x", ""}, "", "FFFF\n", "", 0},
        Case{"hex_empty_from_standard_input", {"-x", "-"}, "", "FFFF\n", "", 0},
        Case{"hex_separators_alone_from_standard_input", {"-x", "-"}, "\n \r\n,\t\n", "FFFF\n", "", 0},
        Case{"hex_od_with_addresses", {"-x", "-", "-s", "abc"}, "0000000 61 62 63\n0000003\n", "DA61\n",
             "crc16sum: -: " + kAddressColumn, 1},
        Case{"hex_hexdump_with_addresses_in_an_argument", {"-x", "0000000 6261 0063\n0000003"}, "", "",
             "crc16sum: " + kAddressColumn, 1},
        // Just outside the rule: one line alone, and addresses that do not grow by the line's bytes.
        Case{"hex_one_line_starting_with_seven_digits", {"-x", "0000000 61 62 63"}, "", "662B\n", "", 0},
        Case{"hex_lines_starting_with_offsets_that_grow_wrong", {"-x", "-"}, "0000000 61 62 63\n0000004\n", "C7BE\n", "", 0},
        Case{"hex_in_brackets_is_refused_not_split", {"-x", "[12]"}, "", "",
             "crc16sum: invalid hex text '[12]': '[' at position 1" + kHexHelp, 1},
        Case{"string_in_brackets_taken_literally", {"-s", "[A]", "--string=[a,b]"}, "", "A845\n44FE\n", "", 0},
        Case{"bracketed_file_names_taken_literally", {"[sample]", "--", "[nine,sample]"}, "", "916F  [sample]\n",
             "crc16sum: '[nine,sample]': No such file or directory\n", 1},
        Case{"binary_marks_names", {"-b", "nine", "sample"}, "", "916F *nine\n1995 *sample\n", "", 0},
        Case{"text_after_binary_wins", {"-b", "-t", "nine"}, "", "916F  nine\n", "", 0},
        Case{"tag_with_text_mode", {"--tag", "-t", "nine"}, "", "", "crc16sum: --tag does not support --text mode\n" + kTryHelp, 1},
        Case{"tag_with_binary_mode", {"--tag", "-b", "nine"}, "", "CRC-16/MCRF4XX (nine) = 916F\n", "", 0},
        Case{"missing_file_carries_on", {"missing", "nine"}, "", "916F  nine\n",
             "crc16sum: missing: No such file or directory\n", 1},
        Case{"directory", {".", "sample"}, "", "1995  sample\n", "crc16sum: .: Is a directory\n", 1},
        Case{"frames", {"--frame", "frame", "sample", "-x", "04 FF 21 19 95", "-s", "ab"}, "",
             "frame: OK\nsample: FAILED\n04 FF 21 19 95: OK\nab: FAILED\n", "", 1},
        Case{"frame_from_standard_input", {"--frame"}, "\x04\xFF\x21\x19\x95", "-: OK\n", "", 0},
        Case{"frame_too_short", {"--frame", "-x", "04", "empty"}, "", "04: FAILED\nempty: FAILED\n",
             "crc16sum: 04: too short to be a frame (1 byte; a frame ends in its 2-byte check value)\n"
             "crc16sum: empty: too short to be a frame (0 bytes; a frame ends in its 2-byte check value)\n",
             1},
        Case{"usage_error", {"--bogus"}, "", "", "crc16sum: unrecognized option '--bogus'\n" + kTryHelp, 1},
        // MAVLink captures are mavcheck's: crc16sum knows none of its options.
        Case{"mavlink_is_not_an_option", {"--mavlink", "capture.raw"}, "", "",
             "crc16sum: unrecognized option '--mavlink'\n" + kTryHelp, 1},
        Case{"crc_extra_is_not_an_option", {"--crc-extra", "lab.xml"}, "", "",
             "crc16sum: unrecognized option '--crc-extra'\n" + kTryHelp, 1},
        Case{"unknown_engine", {"--engine", "avx9000", "nine"}, "", "",
             "crc16sum: invalid argument 'avx9000' for '--engine'\n" + kValidEngines + kTryHelp, 1},
        Case{"check_only_option", {"--quiet", "nine"}, "", "",
             "crc16sum: the --quiet option is meaningful only when verifying checksums\n" + kTryHelp, 1},
        Case{"version", {"--version"}, "",
             "crc16sum (crc16calc) 1.1.2.1\n"
             "Copyright (c) 2026 The crc16calc authors.\n"
             "License MIT: <https://opensource.org/licenses/MIT>.\n"
             "This is free software: you are free to change and redistribute it.\n"
             "There is NO WARRANTY, to the extent permitted by law.\n",
             "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The command line as getopt_long reads it for coreutils: an empty "--opt=" value is the empty
// value, long options may be abbreviated, options and operands mix, "--" ends the options, and
// the messages are GNU's own.
INSTANTIATE_TEST_SUITE_P(
    Options, Command,
    ::testing::Values(
        Case{"empty_string_value_then_a_file", {"--string=", "nine"}, "", "FFFF\n916F  nine\n", "", 0},
        Case{"empty_hex_value_then_a_file", {"--hex=", "nine"}, "", "FFFF\n916F  nine\n", "", 0},
        Case{"empty_engine_value_then_a_file", {"--engine=", "nine"}, "", "",
             "crc16sum: invalid argument '' for '--engine'\n" + kValidEngines + kTryHelp, 1},
        Case{"engine_in_brackets_named_in_the_message", {"--engine", "[x]"}, "", "",
             "crc16sum: invalid argument '[x]' for '--engine'\n" + kValidEngines + kTryHelp, 1},
        Case{"abbreviated_long_options", {"--che", "--ign", "--qui", "--stric"}, "0000  missing\n916F  nine\n", "", "", 0},
        Case{"abbreviated_option_with_a_value", {"--strin=A", "--reg"}, "", "5C0A\n", "", 0},
        Case{"ambiguous_abbreviation", {"--st"}, "", "",
             "crc16sum: option '--st' is ambiguous; possibilities: '--status' '--strict' '--string'\n" + kTryHelp, 1},
        Case{"option_after_an_operand", {"nine", "-r"}, "", "6F91  nine\n", "", 0},
        Case{"double_dash_ends_options", {"-r", "--", "-r", "nine"}, "", "6F91  nine\n",
             "crc16sum: -r: No such file or directory\n", 1},
        Case{"short_options_together", {"-rb", "nine"}, "", "6F91 *nine\n", "", 0},
        Case{"short_option_with_its_value_attached", {"-s123456789"}, "", "916F\n", "", 0},
        Case{"digit_is_an_invalid_option", {"-5", "nine"}, "", "", "crc16sum: invalid option -- '5'\n" + kTryHelp, 1},
        Case{"short_option_without_its_value", {"nine", "-x"}, "", "",
             "crc16sum: option requires an argument -- 'x'\n" + kTryHelp, 1},
        Case{"long_option_without_its_value", {"--hex"}, "", "", "crc16sum: option '--hex' requires an argument\n" + kTryHelp, 1},
        Case{"flag_given_a_value", {"--tag=x", "nine"}, "", "", "crc16sum: option '--tag' doesn't allow an argument\n" + kTryHelp, 1},
        Case{"error_before_help_wins", {"--bogus", "--help"}, "", "", "crc16sum: unrecognized option '--bogus'\n" + kTryHelp, 1},
        Case{"last_check_option_is_the_one_refused", {"--quiet", "--status", "nine"}, "", "",
             "crc16sum: the --status option is meaningful only when verifying checksums\n" + kTryHelp, 1},
        Case{"ignore_missing_refused_first", {"--strict", "--quiet", "--ignore-missing", "nine"}, "", "",
             "crc16sum: the --ignore-missing option is meaningful only when verifying checksums\n" + kTryHelp, 1},
        Case{"strict_without_check", {"--strict", "nine"}, "", "",
             "crc16sum: the --strict option is meaningful only when verifying checksums\n" + kTryHelp, 1},
        Case{"check_with_tag", {"-c", "--tag"}, "916F  nine\n", "",
             "crc16sum: the --tag option is meaningless when verifying checksums\n" + kTryHelp, 1},
        Case{"check_with_text", {"-c", "-t"}, "916F  nine\n", "",
             "crc16sum: the --binary and --text options are meaningless when verifying checksums\n" + kTryHelp, 1},
        Case{"check_with_hex_text", {"-c", "-x", "12"}, "916F  nine\n", "",
             "crc16sum: the --hex and --string options are meaningless when verifying checksums\n" + kTryHelp, 1},
        Case{"check_with_frame", {"-c", "--frame"}, "916F  nine\n", "",
             "crc16sum: the --frame option is meaningless when verifying checksums\n" + kTryHelp, 1},
        Case{"text_then_tag", {"-t", "--tag", "nine"}, "", "CRC-16/MCRF4XX (nine) = 916F\n", "", 0},
        Case{"binary_after_text_with_tag", {"--tag", "-t", "-b", "nine"}, "", "CRC-16/MCRF4XX (nine) = 916F\n", "", 0},
        Case{"text_after_binary_with_tag", {"--tag", "-b", "-t", "nine"}, "", "",
             "crc16sum: --tag does not support --text mode\n" + kTryHelp, 1},
        Case{"tag_with_a_string", {"--tag", "-s", "A"}, "", "",
             "crc16sum: the --tag option is meaningless with --hex and --string\n" + kTryHelp, 1},
        Case{"frame_with_tag", {"--frame", "--tag", "frame"}, "", "",
             "crc16sum: the --tag option is meaningless with --frame\n" + kTryHelp, 1},
        Case{"frame_with_zero", {"--frame", "-z", "frame"}, "", "",
             "crc16sum: the --zero option is not supported with --frame\n" + kTryHelp, 1},
        Case{"frame_with_register", {"--frame", "-r", "frame"}, "", "",
             "crc16sum: the --register option is meaningless with --frame\n" + kTryHelp, 1},
        Case{"register_then_frame_with_hex_text", {"-r", "-x", "04 FF 21 19 95", "--frame"}, "", "",
             "crc16sum: the --register option is meaningless with --frame\n" + kTryHelp, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Check cases read the checksum list from standard input.
const std::string kMixed = "916F  nine\n1996  sample\nnot a line\n0000  missing\nCRC-16/MCRF4XX (frame) = 0000\n";

INSTANTIATE_TEST_SUITE_P(
    Check, Command,
    ::testing::Values(
        Case{"all_good", {"-c"}, "916F  nine\n1995 *sample\nffff  empty\n# a comment\n", "nine: OK\nsample: OK\nempty: OK\n", "", 0},
        Case{"tagged_and_crlf", {"-c"}, "CRC-16/MCRF4XX (nine) = 916F\r\n", "nine: OK\n", "", 0},
        Case{"register_order", {"-c", "-r"}, "6F91  nine\n9519  sample\n", "nine: OK\nsample: OK\n", "", 0},
        Case{"registers_checked_without_r", {"-c"}, "6F91  nine\n9519  sample\n", "nine: FAILED\nsample: FAILED\n",
             "crc16sum: WARNING: 2 computed checksums did NOT match\n"
             "crc16sum: 'standard input': the list may hold registers: try -r\n",
             1},
        Case{"one_register_among_other_failures", {"-c", "--quiet"}, "916F  nine\n0000  sample\n9519  sample\n",
             "sample: FAILED\nsample: FAILED\n",
             "crc16sum: WARNING: 2 computed checksums did NOT match\n"
             "crc16sum: 'standard input': the list may hold registers: try -r\n",
             1},
        Case{"check_values_checked_with_r", {"-c", "-r"}, "916F  nine\n", "nine: FAILED\n",
             "crc16sum: WARNING: 1 computed checksum did NOT match\n"
             "crc16sum: 'standard input': the list may hold check values, not registers: try without -r\n",
             1},
        Case{"registers_checked_without_r_under_status", {"-c", "--status"}, "6F91  nine\n", "", "", 1},
        // Just outside: a value that matches in neither order, and a register list checked with -r.
        Case{"failure_in_neither_byte_order", {"-c"}, "6F90  nine\n", "nine: FAILED\n",
             "crc16sum: WARNING: 1 computed checksum did NOT match\n", 1},
        Case{"failure_in_neither_byte_order_with_r", {"-c", "-r"}, "916E  nine\n", "nine: FAILED\n",
             "crc16sum: WARNING: 1 computed checksum did NOT match\n", 1},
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
             "crc16sum: 'standard input': 2: improperly formatted CRC-16/MCRF4XX checksum line\n"
             "crc16sum: WARNING: 1 line is improperly formatted\n",
             0},
        Case{"strict", {"-c", "--strict"}, "916F  nine\nbogus\n", "nine: OK\n",
             "crc16sum: WARNING: 1 line is improperly formatted\n", 1},
        Case{"ignore_missing", {"-c", "--ignore-missing"}, "0000  missing\n916F  nine\n", "nine: OK\n", "", 0},
        Case{"ignore_missing_none_verified", {"-c", "--ignore-missing"}, "0000  missing\n", "",
             "crc16sum: 'standard input': no file was verified\n", 1},
        Case{"no_proper_lines", {"-c"}, "hello\n\n", "", "crc16sum: 'standard input': no properly formatted checksum lines found\n", 1},
        Case{"missing_checksum_file", {"-c", "nosums"}, "", "", "crc16sum: nosums: No such file or directory\n", 1},
        Case{"zero_terminated_lists_refused", {"-c", "-z"}, "916F  nine\0" "0000  sample\0"s, "",
             "crc16sum: the --zero option is not supported when verifying checksums\n" + kTryHelp, 1},
        Case{"binary_meaningless", {"-c", "-b"}, "916F  nine\n", "",
             "crc16sum: the --binary and --text options are meaningless when verifying checksums\n" + kTryHelp, 1},
        Case{"nul_in_a_name", {"-c"}, "916F  nine\0.sig\n916F  nine\n"s, "nine: OK\n",
             "crc16sum: WARNING: 1 line is improperly formatted\n", 0},
        Case{"nul_in_a_name_with_status", {"-c", "--status", "--strict"}, "916F  nine\0.sig\n"s, "",
             "crc16sum: 'standard input': no properly formatted checksum lines found\n", 1},
        Case{"blank_and_cr_lines_skipped_under_strict", {"-c", "--strict"}, "\n916F  nine\n\r\n\n", "nine: OK\n", "", 0},
        Case{"one_space_and_tab", {"-c"}, "916F nine\n1995\tsample\n", "nine: OK\nsample: OK\n", "", 0},
        Case{"two_forms_in_one_list", {"-c"}, "916F nine\n1995  sample\n", "nine: OK\n sample: FAILED open or read\n",
             "crc16sum: ' sample': No such file or directory\ncrc16sum: WARNING: 1 listed file could not be read\n", 1},
        Case{"standard_input_in_a_list_from_standard_input", {"-c"}, "916F  -\n916F  nine\n", "nine: OK\n",
             "crc16sum: WARNING: 1 line is improperly formatted\n", 0},
        Case{"status_then_warn", {"-c", "--status", "-w"}, "916F  nine\nbogus\n", "nine: OK\n",
             "crc16sum: 'standard input': 2: improperly formatted CRC-16/MCRF4XX checksum line\n"
             "crc16sum: WARNING: 1 line is improperly formatted\n",
             0},
        Case{"warn_then_quiet", {"-c", "-w", "--quiet"}, "916F  nine\nbogus\n", "",
             "crc16sum: WARNING: 1 line is improperly formatted\n", 0},
        Case{"quiet_then_status", {"-c", "--quiet", "--status"}, "0000  nine\n", "", "", 1},
        Case{"ignore_missing_fails_a_directory", {"-c", "--ignore-missing"}, "0000  missing\n916F  .\n916F  nine\n",
             ".: FAILED open or read\nnine: OK\n",
             "crc16sum: .: Is a directory\ncrc16sum: WARNING: 1 listed file could not be read\n", 1},
        Case{"names_quoted_in_messages", {"-c"}, "\\0000  new\\nline\n0000  a b\n916F  nine\n",
             "\\new\\nline: FAILED open or read\na b: FAILED open or read\nnine: OK\n",
             "crc16sum: 'new'$'\\n''line': No such file or directory\n"
             "crc16sum: 'a b': No such file or directory\n"
             "crc16sum: WARNING: 2 listed files could not be read\n",
             1},
        Case{"endless_line", {"-c", "/dev/zero"}, "", "", "crc16sum: /dev/zero: 1: line too long (over 65536 bytes)\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Names that need escaping, written out by crc16sum and read back by crc16sum -c from lists
// ending in LF and in CR LF: the lines and results are spelled out, as sha256sum gives them.
TEST_F(Crc16SumTest, EscapedNamesRoundTrip) {
    const struct {
        std::string name;
        std::string content;
        std::string line, tagged, result;
    } cases[] = {
        {"plain", "123456789", "916F  plain\n", "CRC-16/MCRF4XX (plain) = 916F\n", "plain: OK\n"},
        {"new\nline", "123456789", "\\916F  new\\nline\n", "\\CRC-16/MCRF4XX (new\\nline) = 916F\n", "\\new\\nline: OK\n"},
        {"back\\slash", "\x04\xFF\x21", "\\1995  back\\\\slash\n", "\\CRC-16/MCRF4XX (back\\\\slash) = 1995\n",
         "\\back\\\\slash: OK\n"},
        {"carriage\r", "123456789", "\\916F  carriage\\r\n", "\\CRC-16/MCRF4XX (carriage\\r) = 916F\n", "\\carriage\\r: OK\n"},
        {"\\\\\n\n", "123456789", "\\916F  \\\\\\\\\\n\\n\n", "\\CRC-16/MCRF4XX (\\\\\\\\\\n\\n) = 916F\n",
         "\\\\\\\\\\\\n\\n: OK\n"},
    };
    for (const auto& c : cases) {
        Write(c.name, c.content);
        EXPECT_EQ(Run({"--", c.name}).out, c.line);
        EXPECT_EQ(Run({"--tag", "--", c.name}).out, c.tagged);
        EXPECT_EQ(Run({"-z", "--", c.name}).out, c.line.substr(c.line[0] == '\\', 6) + c.name + '\0');
        const std::string crlf = c.line.substr(0, c.line.size() - 1) + "\r\n";
        for (const std::string& list : {c.line, c.tagged, crlf}) {
            Write("SUMS", list);
            const Result check = Run({"-c", "SUMS"});
            EXPECT_EQ(check.out, c.result) << list;
            EXPECT_EQ(check.exit, 0) << list;
        }
        fs::remove(dir_ / c.name);
    }
}

// --frame results name their input as --check does, so no name or text forges a result line;
// messages quote it.
TEST_F(Crc16SumTest, FrameNamesWrittenAsCheckWritesThem) {
    Write("x\nbad.bin", "\x04\xFF\x21\x19\x95");
    const Result r = Run({"--frame", "x\nbad.bin", "-s", "y\nbad.bin: OK", "-s", "\x1b"});
    EXPECT_EQ(r.out, "\\x\\nbad.bin: OK\n\\y\\nbad.bin: OK: FAILED\n\x1b: FAILED\n");
    EXPECT_EQ(r.err, "crc16sum: ''$'\\033': too short to be a frame (1 byte; a frame ends in its 2-byte check value)\n");
    EXPECT_EQ(r.exit, 1);
}

// Under POSIXLY_CORRECT, as for GNU tools, options end at the first operand.
TEST_F(Crc16SumTest, PosixlyCorrectEndsOptionsAtTheFirstOperand) {
    const Result r = Run({"-b", "nine", "-r"}, "", "", "POSIXLY_CORRECT=1");
    EXPECT_EQ(r.out, "916F *nine\n");
    EXPECT_EQ(r.err, "crc16sum: -r: No such file or directory\n");
    EXPECT_EQ(r.exit, 1);
}

// Every operand is a file name as it stands, whatever characters it holds.
TEST_F(Crc16SumTest, OddNamesTakenLiterally) {
    const struct {
        std::string name;
        std::string line;
    } cases[] = {
        {"[nine]", "916F  [nine]\n"},
        {"[nine,sample]", "916F  [nine,sample]\n"},
        {"a,b", "916F  a,b\n"},
        {"a=b", "916F  a=b\n"},
        {"-x", "916F  -x\n"},
        {"--frame", "916F  --frame\n"},
        {" two  spaces ", "916F   two  spaces \n"},
        {"new\nline", "\\916F  new\\nline\n"},
        {"\xFF\xFE", "916F  \xFF\xFE\n"},
        {"{}", "916F  {}\n"},
    };
    for (const auto& c : cases) {
        Write(c.name, "123456789");
        const Result r = Run({"--", c.name});
        EXPECT_EQ(r.out, c.line) << c.name;
        EXPECT_EQ(r.exit, 0) << c.name;
        fs::remove(dir_ / c.name);
    }
}

// A file big enough to be read on several threads, read by a user who may start no more
// processes: the pieces are read one after the other, with the same result.
TEST_F(Crc16SumTest, ThreadsThatCannotStartFallBackToOne) {
    MakeSparseFile("big", (std::uint64_t{48} << 20) + 3, 40 << 20);
    // The check value of 40 MiB of zeros, "123456789" and 8 MiB - 6 zeros, from an independent tool.
    const std::string expected = "crc16sum: big: portable engine, 1 thread\n";
    // The limit binds only a user other than root; root runs the program as nobody.
    fs::copy_file(CRC16SUM_PATH, dir_ / "crc16sum");
    fs::permissions(dir_, fs::perms::all);
    // (LeakSanitizer, in the sanitizer build, needs a thread of its own at exit.)
    const std::string prefix = "ASAN_OPTIONS=detect_leaks=0 " +
                               std::string(getuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") +
                               "prlimit --nproc=1";
    const Result limited = Run({"--engine", "portable", "--debug", "nine", "big"}, "", "", prefix,
                               (dir_ / "crc16sum").string());
    EXPECT_EQ(limited.out, "916F  nine\n9B5F  big\n");
    EXPECT_EQ(limited.err, "crc16sum: engine: portable\ncrc16sum: nine: portable engine, 1 thread\n" + expected);
    EXPECT_EQ(limited.exit, 0);
    EXPECT_EQ(Run({"big"}).out, "9B5F  big\n");
}

// A big file whose helper thread starts but cannot get its read buffer: the calling thread reads
// that piece too, as it does when no thread can start.
TEST_F(Crc16SumTest, PieceWhoseThreadLacksMemoryIsReadByTheCaller) {
#if CRC16_SANITIZE
    GTEST_SKIP() << "the sanitizers' own allocator stands before the preloaded one";
#endif
    MakeSparseFile("big", (std::uint64_t{48} << 20) + 3, 40 << 20);
    const Result r = Run({"--engine", "portable", "--debug", "big"}, "", "",
                         "NO_BUFFER_IN_THREADS=262144 " + Preload(NO_BUFFER_IN_THREADS_PATH));
    EXPECT_EQ(r.out, "9B5F  big\n");
    EXPECT_EQ(r.err, "crc16sum: engine: portable\ncrc16sum: big: portable engine, 1 thread\n");
    EXPECT_EQ(r.exit, 0);
}

// With standard input closed a list takes no standard descriptor: its "-" line fails as standard
// input fails, and every line after it is still checked.
TEST_F(Crc16SumTest, DashInAListWhileStandardInputIsClosed) {
    std::string comments;  // more than one read of the list holds
    while (comments.size() < 100000) comments += "# more than one read\n";
    Write("SUMS", "916F  -\n" + comments + "916F  nine\n");
    const Result r = Run({"-c", "SUMS"}, "", "<&-");
    EXPECT_EQ(r.out, "-: FAILED open or read\nnine: OK\n");
    EXPECT_EQ(r.err, "crc16sum: -: Bad file descriptor\ncrc16sum: WARNING: 1 listed file could not be read\n");
    EXPECT_EQ(r.exit, 1);
}

// An endless line in a checksum list ends with a clear error, also where memory is limited.
TEST_F(Crc16SumTest, EndlessLineUnderAMemoryLimit) {
#if CRC16_SANITIZE
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    const Result r = Run({"-c", "/dev/zero"}, "", "", "ulimit -v 100000 &&");
    EXPECT_EQ(r.err, "crc16sum: /dev/zero: 1: line too long (over 65536 bytes)\n");
    EXPECT_EQ(r.exit, 1);
}

// `find ... -print0 | xargs -0 -P4 crc16sum > SUMS`: four crc16sum at once writing to one file.
// Every result line arrives whole (lines longer than a few go past any buffer's edge), so the
// list checks back, and lists checked and frames checked at once give whole lines too.
TEST_F(Crc16SumTest, ParallelRunsWritingToOneFileNeverTearALine) {
    fs::create_directory(dir_ / "files");
    std::set<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        // Names of 40 to 140 characters; each file a frame that ends in its own check value.
        std::string name = "files/frame-" + std::to_string(i) + "-";
        name.append(static_cast<std::size_t>(28 + (i * 37) % 100), static_cast<char>('a' + i % 26));
        Write(name, "\x04\xFF\x21\x19\x95");
        names.insert(name);
    }
    const auto run = [&](const std::string& command) {
        return std::system(("cd " + ShellWord(dir_.string()) + " && " + command).c_str());
    };
    // Every line of `file` is `prefix NAME suffix` for another NAME of `names`, and none is left.
    const auto expectEveryLineWhole = [&](const std::string& file, const std::string& prefix, const std::string& suffix) {
        std::istringstream lines(ReadFile(dir_ / file));
        std::set<std::string> seen;
        std::size_t torn = 0;
        for (std::string line; std::getline(lines, line);) {
            const bool whole = line.starts_with(prefix) && line.ends_with(suffix) &&
                               line.size() >= prefix.size() + suffix.size() &&
                               names.contains(line.substr(prefix.size(), line.size() - prefix.size() - suffix.size()));
            if (!whole || !seen.insert(line).second) ++torn;
            if (!whole && torn <= 3) ADD_FAILURE() << file << ": torn line '" << line << "'";
        }
        EXPECT_EQ(torn, 0U) << file;
        EXPECT_EQ(seen.size(), names.size()) << file;
    };

    ASSERT_EQ(run("find files -type f -print0 | xargs -0 -P4 -n 100 " + ShellWord(CRC16SUM_PATH) + " > SUMS"), 0);
    expectEveryLineWhole("SUMS", "0000  ", "");
    const Result check = Run({"-c", "--quiet", "SUMS"});
    EXPECT_EQ(check.out, "");
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.exit, 0);

    ASSERT_EQ(run("split -l 100 SUMS list- && printf '%s\\0' list-* | xargs -0 -P4 -n 2 " + ShellWord(CRC16SUM_PATH) +
                  " -c > RESULTS"),
              0);
    expectEveryLineWhole("RESULTS", "", ": OK");
    ASSERT_EQ(run("find files -type f -print0 | xargs -0 -P4 -n 100 " + ShellWord(CRC16SUM_PATH) + " --frame > FRAMES"),
              0);
    expectEveryLineWhole("FRAMES", "", ": OK");
}

// What a run under a limit on address space gave.
struct LimitedRun {
    int exit = -1;    // -1 when ended by a signal
    int signal = 0;
    std::string out, err;
};

// Runs crc16sum in `dir` with `args` under a limit of `kib` KiB of address space (as `ulimit -v`
// sets it), `input` on standard input.
LimitedRun RunUnderLimit(const fs::path& dir, const std::vector<std::string>& args, const std::string& input,
                         unsigned long kib) {
    std::ofstream(dir / ".stdin", std::ios::binary) << input;
    std::vector<std::string> argv = {"crc16sum"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const std::string in = (dir / ".stdin").string(), out = (dir / ".stdout").string(), err = (dir / ".stderr").string();
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit limit{kib * 1024, kib * 1024};
        const int i = open(in.c_str(), O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                  e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (i < 0 || o < 0 || e < 0 || chdir(dir.c_str()) != 0 || dup2(i, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 ||
            setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(125);
        execv(CRC16SUM_PATH, pointers.data());
        _exit(126);
    }
    LimitedRun r;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return r;
    if (WIFEXITED(status)) r.exit = WEXITSTATUS(status);
    else r.signal = WTERMSIG(status);
    r.out = ReadFile(dir / ".stdout");
    r.err = ReadFile(dir / ".stderr");
    return r;
}

// Under any limit on address space at which it can start, crc16sum gives the right value or one
// message, "memory exhausted", with exit status 1 (after the results it had printed): never an
// abort, whether memory runs short as it starts, as it reads a file big enough for several
// threads, or as it checks a list. The sweep runs from the lowest limit at which it starts for
// 12 MiB, past where every command has all it needs, in steps of 16 or 48 KiB.
TEST_F(Crc16SumTest, MemoryLimitsGiveTheValueOrOneMessage) {
#if CRC16_SANITIZE
    GTEST_SKIP() << "the sanitizers reserve more address space than the limits leave";
#endif
    MakeSparseFile("big", (std::uint64_t{32} << 20) + 3, 20 << 20);  // two pieces of 16 MiB
    // 20 MiB of zeros, "123456789", zeros to 32 MiB + 3: 6705, from an independent implementation.
    Write("SUMS", "6705  big\n916F  nine\n");
    // The commands that read the big file take longer, and are swept in longer steps.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string input, out;
        unsigned long step;  // KiB
    } commands[] = {
        {"string", {"-s", "abc"}, "", "DA61\n", 16},
        {"hex_from_standard_input", {"-x", "-"}, "61 62 63\n", "DA61\n", 16},
        {"files", {"big", "nine"}, "", "6705  big\n916F  nine\n", 48},
        {"check", {"-c", "SUMS"}, "", "big: OK\nnine: OK\n", 48},
    };
    // Below the lowest limit at which it starts, the kernel cannot load it (it dies before its
    // first word), or the loader or the C library's start-up says that it cannot go on (status
    // 127, which crc16sum itself never gives).
    const auto startsUnder = [&](unsigned long kib) {
        const LimitedRun r = RunUnderLimit(dir_, {"-s", "abc"}, "", kib);
        const bool killedAtLoad = r.signal != 0 && r.out.empty() && r.err.empty();
        return !killedAtLoad && r.exit != 127;
    };
    unsigned long start = 0;
    while (!startsUnder(start += 1024)) ASSERT_LT(start, 1024UL * 1024) << "crc16sum does not start under 1 GiB";
    start -= 1024;
    while (!startsUnder(start)) start += 16;

    // Past the start, then past the stack a thread would reserve by default (8 MiB).
    constexpr unsigned long kRange = 12 * 1024;
    for (const auto& c : commands) {
        std::size_t values = 0, messages = 0;
        for (unsigned long kib = start; kib <= start + kRange; kib += c.step) {
            const LimitedRun r = RunUnderLimit(dir_, c.args, c.input, kib);
            const std::string where = std::string(c.name) + " under " + std::to_string(kib) + " KiB";
            if (r.exit == 0 && r.out == c.out && r.err.empty()) {
                ++values;
                continue;
            }
            // The loader or the C library's start-up, which may need a little more for a longer
            // command line.
            if (r.exit == 127) continue;
            ++messages;
            EXPECT_EQ(r.signal, 0) << where << ": " << r.err;
            EXPECT_EQ(r.exit, 1) << where << ": " << r.err;
            EXPECT_EQ(r.err, "crc16sum: memory exhausted\n") << where;
            EXPECT_TRUE(c.out.starts_with(r.out)) << where << ": " << r.out;
            if (HasFailure()) return;
        }
        // The sweep reaches limits at which the command has all it needs.
        const LimitedRun top = RunUnderLimit(dir_, c.args, c.input, start + kRange);
        EXPECT_EQ(top.out, c.out) << c.name;
        EXPECT_EQ(top.exit, 0) << c.name;
        std::printf("%s: starts under %lu KiB; of %lu limits, %zu gave the value, %zu the message\n", c.name, start,
                    kRange / c.step + 1, values, messages);
    }
}

// A list that arrives slowly is checked line by line: each result is out before the list ends.
TEST_F(Crc16SumTest, CheckResultsArriveAsTheListDoes) {
    int toChild[2], fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        close(toChild[1]);
        close(fromChild[0]);
        if (chdir(dir_.c_str()) != 0) _exit(127);
        execl(CRC16SUM_PATH, "crc16sum", "-c", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    const auto readLine = [&] {
        std::string line;
        char c;
        pollfd p{fromChild[0], POLLIN, 0};
        while (poll(&p, 1, 20'000) == 1 && read(fromChild[0], &c, 1) == 1) {
            line += c;
            if (c == '\n') break;
        }
        return line;
    };
    ASSERT_EQ(write(toChild[1], "916F  nine\n", 11), 11);
    EXPECT_EQ(readLine(), "nine: OK\n");
    ASSERT_EQ(write(toChild[1], "0000  sample\n", 13), 13);
    EXPECT_EQ(readLine(), "sample: FAILED\n");
    close(toChild[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fromChild[0]);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// Hex dumps as xxd and od print them, piped in whole: the same value as the file's own.
TEST_F(Crc16SumTest, HexDumpsFromStandardInput) {
    std::string data(3'000'001, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7919) >> 5);
    Write("data", data);
    const std::string fileLine = Run({"data"}).out;
    ASSERT_EQ(fileLine.size(), 11U);
    for (const std::string dump : {"xxd -p data > dump", "od -An -tx1 -v data > dump", "xxd -p -c0 data > dump"}) {
        ASSERT_EQ(std::system(("cd " + ShellWord(dir_.string()) + " && " + dump).c_str()), 0) << dump;
        const Result r = Run({"-x", "-"}, ReadFile(dir_ / "dump"));
        EXPECT_EQ(r.out, fileLine.substr(0, 4) + "\n") << dump;
        EXPECT_EQ(r.err, "") << dump;
    }
}

// Dumps with an address column, as od and hexdump print them without -An (with their repeated
// lines left out, or all of them with -v), are refused with one message that names the commands
// to use, however long; an empty file dumped by xxd -p is the empty text.
TEST_F(Crc16SumTest, HexDumpsWithAnAddressColumnAreRefused) {
    std::string data(300'000, '\0');  // zeros, which repeat, then bytes that do not
    for (std::size_t i = 200'000; i < data.size(); ++i) data[i] = static_cast<char>((i * 7919) >> 5);
    Write("data", data);
    Write("abc", "abc");
    for (const std::string file : {"abc", "data"})
        for (const std::string dump : {"od -tx1", "od -tx1 -v", "hexdump", "hexdump -v", "od -tx2", "od -Ad -tx1"}) {
            const std::string command = dump + " " + file + " > dump";
            ASSERT_EQ(std::system(("cd " + ShellWord(dir_.string()) + " && " + command).c_str()), 0) << command;
            const Result r = Run({"-x", "-"}, ReadFile(dir_ / "dump"));
            EXPECT_EQ(r.out, "") << command;
            EXPECT_EQ(r.err, "crc16sum: -: " + kAddressColumn) << command;
            EXPECT_EQ(r.exit, 1) << command;
        }
    ASSERT_EQ(std::system(("cd " + ShellWord(dir_.string()) + " && xxd -p empty > dump").c_str()), 0);
    const Result empty = Run({"-x", "-"}, ReadFile(dir_ / "dump"));
    EXPECT_EQ(empty.out, "FFFF\n");
    EXPECT_EQ(empty.exit, 0);
}

TEST_F(Crc16SumTest, HelpReadsLikeAGnuTool) {
    const Result r = Run({"--help"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Usage: crc16sum [OPTION]... [FILE]...");
    std::istringstream lines(r.out);
    std::string line, last;
    std::vector<std::string> checkOptions;
    bool inCheckGroup = false;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), 80U) << line;
        if (line.starts_with("The following options are useful only when verifying")) inCheckGroup = true;
        else if (line.empty()) inCheckGroup = false;
        else if (inCheckGroup) checkOptions.push_back(line.substr(0, line.find_first_not_of(" -,cw", 2)));
        last = line;
    }
    EXPECT_EQ(checkOptions.size(), 6U);
    for (const char* option : {"--check", "--ignore-missing", "--quiet", "--status", "--strict", "--warn"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    EXPECT_EQ(last, "Full documentation: man crc16sum");
}

// A full or closed output is an error for every kind of output, --help and --version included.
TEST_F(Crc16SumTest, WriteErrorsAreReported) {
    const struct {
        std::vector<std::string> args;
        std::string to;
        std::string err;
    } cases[] = {
        {{"nine"}, ">/dev/full", "crc16sum: write error: No space left on device\n"},
        {{"--help"}, ">/dev/full", "crc16sum: write error: No space left on device\n"},
        {{"--version"}, ">/dev/full", "crc16sum: write error: No space left on device\n"},
        {{"--help"}, ">&-", "crc16sum: write error: Bad file descriptor\n"},
        {{"--version"}, ">&-", "crc16sum: write error: Bad file descriptor\n"},
        {{"-c"}, ">&-", "crc16sum: write error: Bad file descriptor\n"},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.args, "916F  nine\n", c.to);
        EXPECT_EQ(r.err, c.err) << c.args[0] << c.to;
        EXPECT_EQ(r.exit, 1) << c.args[0] << c.to;
    }
}

// The same command lines and check lists given to sha256sum and to crc16sum: the same results,
// words and exit codes, once the program's name, algorithm and values are put aside. {nine}
// stands for the value of the file "nine", {bad} for a wrong one, {tag} for the algorithm's tag.
class SideBySide : public Crc16SumTest {
protected:
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string list;  // on standard input
    };

    void Compare(const std::vector<Case>& cases) const {
        const std::string sha = Run({"nine"}, "", "", "", "sha256sum").out.substr(0, 64);
        ASSERT_EQ(sha.size(), 64U);
        const auto replace = [](std::string text, const std::vector<std::pair<std::string, std::string>>& words) {
            for (const auto& [from, to] : words)
                for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
            return text;
        };
        for (const auto& c : cases) {
            const Result theirs = Run(c.args, replace(c.list, {{"{nine}", sha}, {"{bad}", std::string(64, '0')}, {"{tag}", "SHA256"}}),
                                      "", "", "sha256sum");
            const Result ours = Run(c.args, replace(c.list, {{"{nine}", "916F"}, {"{bad}", "0000"}, {"{tag}", "CRC-16/MCRF4XX"}}));
            const std::vector<std::pair<std::string, std::string>> theirWords = {
                {"sha256sum", "crc16sum"}, {"SHA256", "CRC-16/MCRF4XX"}, {sha, "{nine}"}};
            EXPECT_EQ(replace(ours.out, {{"916F", "{nine}"}}), replace(theirs.out, theirWords)) << c.name;
            EXPECT_EQ(ours.err, replace(theirs.err, theirWords)) << c.name;
            EXPECT_EQ(ours.exit, theirs.exit) << c.name;
        }
    }
};

TEST_F(SideBySide, Checks) {
    Compare({
        {"blank_and_cr_lines_under_strict", {"-c", "--strict"}, "\n{nine}  nine\n\r\n"},
        {"one_space", {"-c"}, "{nine} nine\n"},
        {"tab", {"-c"}, "{nine}\tnine\n"},
        {"one_space_then_two", {"-c"}, "{nine} nine\n{nine}  nine\n"},
        {"two_spaces_then_one", {"-c"}, "{nine}  nine\n{nine} nine\n"},
        {"binary_marker", {"-c"}, "{nine} *nine\n"},
        {"status_then_warn", {"-c", "--status", "-w"}, "{nine}  nine\nbogus\n"},
        {"warn_then_quiet", {"-c", "-w", "--quiet"}, "{bad}  nine\nbogus\n"},
        {"quiet_then_status", {"-c", "--quiet", "--status"}, "{bad}  nine\n"},
        {"ignore_missing_and_a_directory", {"-c", "--ignore-missing"}, "{nine}  missing\n{nine}  .\n{nine}  nine\n"},
        {"ignore_missing_only", {"-c", "--ignore-missing"}, "{nine}  missing\n"},
        {"odd_names_in_messages", {"-c"}, "\\{bad}  new\\nline\n{bad}  a b\n{bad}  it's\n{bad}  [x]\n"},
        {"standard_input_named_in_the_list", {"-c"}, "{nine}  -\n{nine}  nine\n"},
        {"mismatch_and_malformed", {"-c", "-w"}, "{bad}  nine\nnot a line\n{nine}  nine\n"},
        {"nothing_well_formed", {"-c"}, "hello\n"},
        {"zero_terminated", {"-c", "-z"}, "{nine}  nine\n"},
        {"binary_when_checking", {"-c", "-b"}, "{nine}  nine\n"},
        {"tag_and_text", {"--tag", "-t", "nine"}, ""},
        {"lone_space_and_star_names", {"-c"}, "{bad}  \n{bad} *\n"},
        {"tagged_spacings", {"-c"}, "{tag}(nine)= {nine}\n{tag} (nine)=\t{nine}\n{tag} (nine)  =  {nine}\n"},
        {"tagged_spacings_refused", {"-c", "-w"}, "{tag}  (nine) = {nine}\n{tag} (nine) = {nine} \n{nine}  nine\n"},
        {"ignore_missing_and_a_mismatch", {"-c", "--ignore-missing"}, "{nine}  missing\n{bad}  nine\n"},
        {"quote_and_equals_in_messages", {"-c"}, "{bad}  ='\n{bad}  a'#\n{bad}  #a'\n{bad}  a':\n"},
        {"indented_by_a_tab", {"-c"}, "\t{nine}  nine\n"},
    });
}

// A result names a file holding a backslash or a CR escaped, as coreutils has done since 9.4
// (earlier versions escaped only a line feed), so a CR in a name cannot overwrite the result on
// a terminal.
// The literal lines are in EscapedNamesRoundTrip; here they are held against an installed
// sha256sum that is recent enough to agree.
TEST_F(SideBySide, ResultsEscapeBackslashesAndCarriageReturns) {
    const std::string version = Run({"--version"}, "", "", "", "sha256sum").out;
    const std::size_t at = version.find(") ");
    ASSERT_NE(at, std::string::npos) << version;
    const int major = std::atoi(version.c_str() + at + 2);
    const std::size_t dot = version.find('.', at);
    const int minor = dot == std::string::npos ? 0 : std::atoi(version.c_str() + dot + 1);
    if (major < 9 || (major == 9 && minor < 4))
        GTEST_SKIP() << "the installed sha256sum (" << major << "." << minor
                     << ") escapes only line feeds in results; crc16sum writes them as coreutils 9.4 and later do";
    Compare({
        {"two_crs_at_the_end", {"-c"}, "{nine}  nine\r\r\n"},
        {"names_with_a_backslash_or_a_cr", {"-c"}, "\\{bad}  back\\\\slash\n\\{bad}  carriage\\r\n"},
    });
}

// Options as getopt_long reads them for both programs, and the rules that tie them together.
TEST_F(SideBySide, Options) {
    Compare({
        {"abbreviation_of_a_check_option_without_check", {"--stat", "nine"}, ""},
        {"abbreviations_with_check", {"--che", "--ign", "--qui"}, "{nine}  missing\n{nine}  nine\n"},
        {"ambiguous_abbreviation", {"--t", "nine"}, ""},
        {"digit_as_an_option", {"-5", "nine"}, ""},
        {"unknown_option", {"--foo", "nine"}, ""},
        {"flag_given_a_value", {"--check=", "nine"}, ""},
        {"option_after_an_operand", {"nine", "--tag"}, ""},
        {"double_dash_then_a_dash_name", {"--", "-c", "nine"}, ""},
        {"last_check_option_refused", {"--quiet", "--status", "nine"}, ""},
        {"ignore_missing_refused_first", {"--strict", "--warn", "--ignore-missing", "nine"}, ""},
        {"check_with_tag", {"-c", "--tag"}, "{nine}  nine\n"},
        {"tag_then_check", {"--tag", "-c"}, "{nine}  nine\n"},
        {"text_then_tag", {"-t", "--tag", "nine"}, ""},
        {"binary_after_text_with_tag", {"--tag", "-t", "-b", "nine"}, ""},
        {"text_after_binary_with_tag", {"--tag", "-b", "-t", "nine"}, ""},
    });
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

// A list written with -r carries the same tag as any other; checked without -r, its failures say
// once, naming the list, that it may hold registers.
TEST_F(Crc16SumTest, ListOfRegistersCheckedWithoutRegisterOrderSaysSo) {
    Write("SUMS", Run({"nine"}).out);
    Write("REGISTERS", Run({"-r", "nine", "sample"}).out);
    const Result r = Run({"-c", "SUMS", "REGISTERS"});
    EXPECT_EQ(r.out, "nine: OK\nnine: FAILED\nsample: FAILED\n");
    EXPECT_EQ(r.err, "crc16sum: WARNING: 2 computed checksums did NOT match\n"
                     "crc16sum: REGISTERS: the list may hold registers: try -r\n");
    EXPECT_EQ(r.exit, 1);
    const Result withRegisterOrder = Run({"-c", "-r", "REGISTERS"});
    EXPECT_EQ(withRegisterOrder.out, "nine: OK\nsample: OK\n");
    EXPECT_EQ(withRegisterOrder.exit, 0);
}

TEST_F(Crc16SumTest, EveryEnginePathPrintsTheSameAndSaysWhichRan) {
    std::string big(3'000'017, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + (i >> 9));
    Write("big", big);
    const std::string expected = "6F0E  big\n";  // from an independent implementation
    for (const checksum::CrcEngineInfo& engine : checksum::CrcEngines()) {
        if (engine.engine == checksum::CrcEngine::Automatic) continue;
        const std::string name = engine.name;
        const Result r = Run({"--engine", name, "--debug", "big"});
        if (!engine.available) {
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
    Write("shrinking", std::string(1000000, 'x'));  // large enough to be read by ranges
    const std::string environment = "SHRINK_FILE=shrinking " + Preload(SHRINK_ON_READ_PATH) +
                                    " ASAN_OPTIONS=verify_asan_link_order=0";
    const Result r = Run({"shrinking", "nine"}, "", "", environment);
    EXPECT_EQ(r.out, "916F  nine\n");
    EXPECT_EQ(r.err, "crc16sum: shrinking: file shrank while it was read\n");
    EXPECT_EQ(r.exit, 1);
}

TEST_F(Crc16SumTest, FilesWithoutATrueSizeAreReadToTheirEnd) {
    // /proc files report size 0; their content is read all the same: "Linux\n" here.
    const Result r = Run({"/proc/sys/kernel/ostype"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "1FD4  /proc/sys/kernel/ostype\n");
}

TEST_F(Crc16SumTest, SparseFileLargerThanFourGiB) {
    MakeSparseFile("sparse", (std::uint64_t{4} << 30) + 5, std::uint64_t{8} << 30);  // zeros alone
    const Result r = Run({"-r", "sparse"});
    EXPECT_EQ(r.out, "4E18  sparse\n");  // the register over 4 GiB + 5 zero bytes, worked out independently
    EXPECT_EQ(r.exit, 0);
}

}  // namespace
