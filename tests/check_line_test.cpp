/*
 * Tests the crc16sum check-line functions. ParseCheckLine is tested on single lines from a table,
 * then on sequences of lines with an UntaggedForm carried from one line to the next.
 * FormatCheckLine is checked for each output style, ResultName for its escaping of names in
 * results, and IsSkippedLine for comments and blank lines. Each test reads a table of named cases,
 * and every failure message names its case.
 */
#include "cli/check_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using crc16sum::ParseCheckLine;

namespace {

// One line and what parsing it must give; value is compared only when file holds a name.
struct LineCase {
    const char* name;
    std::string line;
    std::optional<std::string> file;  // nullopt: not a check line
    std::uint16_t value;
};

// Lets googletest print a failing parameter by its name instead of as raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CheckLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(CheckLines, Parse) {
    const auto& c = GetParam();
    const auto parsed = ParseCheckLine(c.line);
    // Asserted first, so a wrong outcome stops the test before *c.file is read on nullopt.
    ASSERT_EQ(parsed.has_value(), c.file.has_value());
    if (!parsed) return;
    EXPECT_EQ(parsed->name, *c.file);
    EXPECT_EQ(parsed->value, c.value);
}

// The names become test names, so they must be unique and made of letters, digits and underscores.
// After four hex digits, one blank, two blanks or " *" separate the name, and everything after
// that is kept as the name, blanks and a lone '*' included. A single trailing CR is dropped,
// tagged lines split at the last ") = ", and \t after a leading backslash is refused. The NUL case
// is given an explicit length so that the bytes after the embedded NUL are kept.
INSTANTIATE_TEST_SUITE_P(
    CheckLine, CheckLines,
    ::testing::Values(LineCase{"plain", "916F  nine", "nine", 0x916F},
                      LineCase{"binary_marker", "916F *nine", "nine", 0x916F},
                      LineCase{"lower_case_digits", "abcd  x", "x", 0xABCD},
                      LineCase{"spaces_in_name", "0000   two  spaces ", " two  spaces ", 0x0000},
                      LineCase{"leading_blanks", "  916F  nine", "nine", 0x916F},
                      LineCase{"crlf", "916F  nine\r", "nine", 0x916F},
                      LineCase{"tagged", "CRC-16/MCRF4XX (nine) = 916F", "nine", 0x916F},
                      LineCase{"tagged_name_with_parenthesis", "CRC-16/MCRF4XX (a) = b) = 1234", "a) = b", 0x1234},
                      LineCase{"escaped", "\\916F  new\\nline\\\\x", "new\nline\\x", 0x916F},
                      LineCase{"escaped_tagged", "\\CRC-16/MCRF4XX (a\\rb) = 0001", "a\rb", 0x0001},
                      LineCase{"bad_escape", "\\916F  a\\tb", std::nullopt, 0},
                      LineCase{"trailing_backslash", "\\916F  a\\", std::nullopt, 0},
                      LineCase{"three_digits", "916  nine", std::nullopt, 0},
                      LineCase{"five_digits", "916FF  nine", std::nullopt, 0},
                      LineCase{"not_hex", "91G6  nine", std::nullopt, 0},
                      LineCase{"one_space", "916F nine", "nine", 0x916F},
                      LineCase{"tab_after_value", "916F\tnine", "nine", 0x916F},
                      LineCase{"nul_in_name", std::string("916F  a\0.sig", 13), std::nullopt, 0},
                      LineCase{"lone_marker_is_the_name", "916F *", "*", 0x916F},
                      LineCase{"lone_space_is_the_name", "916F  ", " ", 0x916F},
                      LineCase{"one_blank_and_no_name", "916F ", std::nullopt, 0},
                      LineCase{"indented_by_a_tab", "\t916F  nine", "nine", 0x916F},
                      LineCase{"two_crs_leave_one_in_the_name", "916F  a\r\r", "a\r", 0x916F},
                      LineCase{"tagged_without_space_before_name", "CRC-16/MCRF4XX(nine) = 916F", "nine", 0x916F},
                      LineCase{"tagged_without_spaces_around_equals", "CRC-16/MCRF4XX (nine)=916F", "nine", 0x916F},
                      LineCase{"tagged_with_wide_equals", "CRC-16/MCRF4XX (nine)  =  916F", "nine", 0x916F},
                      LineCase{"tagged_with_tabs_around_equals", "CRC-16/MCRF4XX (nine)\t=\t916F", "nine", 0x916F},
                      LineCase{"tagged_lower_case_value", "CRC-16/MCRF4XX (nine) = 916f", "nine", 0x916F},
                      LineCase{"tagged_two_spaces_before_name", "CRC-16/MCRF4XX  (nine) = 916F", std::nullopt, 0},
                      LineCase{"tagged_blank_after_value", "CRC-16/MCRF4XX (nine) = 916F ", std::nullopt, 0},
                      LineCase{"tagged_no_equals", "CRC-16/MCRF4XX (nine) 916F", std::nullopt, 0},
                      LineCase{"empty", "", std::nullopt, 0},
                      LineCase{"other_algorithm", "SHA256 (nine) = 916F", std::nullopt, 0},
                      LineCase{"tagged_short_value", "CRC-16/MCRF4XX (nine) = 916", std::nullopt, 0},
                      LineCase{"tagged_no_name", "CRC-16/MCRF4XX () = 916F", std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Once a list has used one untagged form, a line of the other form reads differently: the
// blank or '*' after the first separator belongs to the name.
TEST(CheckLine, FirstUntaggedLineDecidesTheForm) {
    // Each case is a sequence of lines read with one form variable, plus the name expected for
    // each line, nullopt where the line must be refused.
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::optional<std::string>> names;
    } cases[] = {
        {"two_blanks_first", {"916F  a", "916F b", "916F *c"}, {"a", std::nullopt, "c"}},
        {"one_blank_first", {"916F a", "916F  b", "916F *c"}, {"a", " b", "*c"}},
        {"tagged_lines_decide_nothing", {"CRC-16/MCRF4XX (t) = 916F", "916F b", "916F  c"}, {"t", "b", " c"}},
    };
    for (const auto& c : cases) {
        // A fresh Undecided form for each case, which ParseCheckLine updates, so the order of
        // lines matters: in one_blank_first, "916F  b" yields " b" because the first line settled
        // on one blank. In the tagged case, the tagged line leaves the form for the first untagged
        // line to decide.
        crc16sum::UntaggedForm form = crc16sum::UntaggedForm::Undecided;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const auto parsed = ParseCheckLine(c.lines[i], form);
            ASSERT_EQ(parsed.has_value(), c.names[i].has_value()) << c.name << " line " << i;
            if (parsed) {
                EXPECT_EQ(parsed->name, *c.names[i]) << c.name << " line " << i;
            }
        }
    }
}

// The lines crc16sum writes, spelled out: the untagged and tagged forms, a name escaped when
// it needs it, and written as it stands before a NUL.
TEST(CheckLine, Formats) {
    using crc16sum::CheckLineStyle, crc16sum::LineFormat, crc16sum::NameMark, crc16sum::LineEnd;
    // Each case gives a file name, a style and the exact line expected for value 0x1234; `{}` is
    // the default style, which the untagged case shows writes two blanks and a line feed.
    const struct {
        const char* name;
        std::string fileName;
        CheckLineStyle style;
        std::string line;
    } cases[] = {
        {"untagged", "nine", {}, "1234  nine\n"},
        {"binary", "nine", {LineFormat::Untagged, NameMark::Binary, LineEnd::Newline}, "1234 *nine\n"},
        {"tagged", "nine", {LineFormat::Tagged, NameMark::Binary, LineEnd::Newline}, "CRC-16/MCRF4XX (nine) = 1234\n"},
        {"escaped", "a\\b\n", {}, "\\1234  a\\\\b\\n\n"},
        {"escaped_binary", "a\rb", {LineFormat::Untagged, NameMark::Binary, LineEnd::Newline}, "\\1234 *a\\rb\n"},
        {"escaped_tagged", "a\nb", {LineFormat::Tagged, NameMark::Text, LineEnd::Newline}, "\\CRC-16/MCRF4XX (a\\nb) = 1234\n"},
        {"nul_terminated", "a\\b\n", {LineFormat::Untagged, NameMark::Text, LineEnd::Nul}, std::string("1234  a\\b\n\0", 11)},
    };
    // When escaping, a backslash goes before the whole line and the name's backslash, line feed
    // and CR become \\, \n and \r. In the NUL style the name is written raw, and that expected
    // line is built with length 11 so its final NUL is part of it.
    for (const auto& c : cases) EXPECT_EQ(crc16sum::FormatCheckLine(c.fileName, 0x1234, c.style), c.line) << c.name;
}

// As coreutils 9.4 and later show a name in a result of --check: escaped when it holds a
// backslash, a line feed or a carriage return.
TEST(CheckLine, ResultNames) {
    // A name without a backslash, line feed or CR is shown as it is, tabs and control bytes
    // included; otherwise a leading backslash marks it and each of those three is escaped.
    EXPECT_EQ(crc16sum::ResultName("nine"), "nine");
    EXPECT_EQ(crc16sum::ResultName("a b\tc\x1b"), "a b\tc\x1b");
    EXPECT_EQ(crc16sum::ResultName("a\\b"), "\\a\\\\b");
    EXPECT_EQ(crc16sum::ResultName("a\rb"), "\\a\\rb");
    EXPECT_EQ(crc16sum::ResultName("a\\b\r\n"), "\\a\\\\b\\r\\n");
}

// Comments and blank lines, a lone CR included, are skipped; anything else is read.
TEST(CheckLine, SkippedLines) {
    // Skipped are the empty line, a lone CR and any line whose first character is '#'; a blank
    // before '#', two CRs or whitespace alone are not skipped.
    for (const std::string line : {"", "\r", "#", "# a comment", "#916F  nine"}) EXPECT_TRUE(crc16sum::IsSkippedLine(line)) << line;
    for (const std::string line : {" ", "\r\r", " #", "916F  nine", "\t"}) EXPECT_FALSE(crc16sum::IsSkippedLine(line)) << line;
}

}  // namespace
