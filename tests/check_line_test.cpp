#include "cli/check_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using crc16sum::ParseCheckLine;

namespace {

struct LineCase {
    const char* name;
    std::string line;
    std::optional<std::string> file;  // nullopt: not a check line
    std::uint16_t value;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CheckLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(CheckLines, Parse) {
    const auto& c = GetParam();
    const auto parsed = ParseCheckLine(c.line);
    ASSERT_EQ(parsed.has_value(), c.file.has_value());
    if (!parsed) return;
    EXPECT_EQ(parsed->name, *c.file);
    EXPECT_EQ(parsed->value, c.value);
}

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
                      LineCase{"lone_marker", "916F *", std::nullopt, 0},
                      LineCase{"no_name", "916F  ", std::nullopt, 0},
                      LineCase{"empty", "", std::nullopt, 0},
                      LineCase{"other_algorithm", "SHA256 (nine) = 916F", std::nullopt, 0},
                      LineCase{"tagged_short_value", "CRC-16/MCRF4XX (nine) = 916", std::nullopt, 0},
                      LineCase{"tagged_no_name", "CRC-16/MCRF4XX () = 916F", std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Once a list has used one untagged form, a line of the other form reads differently: the
// blank or '*' after the first separator belongs to the name.
TEST(CheckLine, FirstUntaggedLineDecidesTheForm) {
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

// Names written out and read back: the expected lines are spelled out, not rebuilt with the
// helpers under test.
TEST(CheckLine, EscapedNamesRoundTrip) {
    const struct {
        std::string name;
        std::string line;
        std::string tagged;
    } cases[] = {
        {"plain", "1234  plain", "CRC-16/MCRF4XX (plain) = 1234"},
        {"a\nb", "\\1234  a\\nb", "\\CRC-16/MCRF4XX (a\\nb) = 1234"},
        {"c\\d", "\\1234  c\\\\d", "\\CRC-16/MCRF4XX (c\\\\d) = 1234"},
        {"ends in CR\r", "\\1234  ends in CR\\r", "\\CRC-16/MCRF4XX (ends in CR\\r) = 1234"},
        {"\\\\\n\n", "\\1234  \\\\\\\\\\n\\n", "\\CRC-16/MCRF4XX (\\\\\\\\\\n\\n) = 1234"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crc16sum::FormatCheckLine(c.name, 0x1234, false), c.line);
        EXPECT_EQ(crc16sum::FormatCheckLine(c.name, 0x1234, true), c.tagged);
        for (const auto& line : {c.line, c.tagged, c.line + "\r"}) {
            const auto parsed = ParseCheckLine(line);
            ASSERT_TRUE(parsed) << line;
            EXPECT_EQ(parsed->name, c.name);
            EXPECT_EQ(parsed->value, 0x1234);
        }
    }
}

}  // namespace
