#include "cli/check_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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
                      LineCase{"one_space", "916F nine", std::nullopt, 0},
                      LineCase{"no_name", "916F  ", std::nullopt, 0},
                      LineCase{"empty", "", std::nullopt, 0},
                      LineCase{"other_algorithm", "SHA256 (nine) = 916F", std::nullopt, 0},
                      LineCase{"tagged_short_value", "CRC-16/MCRF4XX (nine) = 916", std::nullopt, 0},
                      LineCase{"tagged_no_name", "CRC-16/MCRF4XX () = 916F", std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Escape, RoundTripsThroughParse) {
    for (std::string name : {"plain", "a\nb", "c\\d", "e\rf", "\\\\\n\n"}) {
        const std::string line =
            (crc16sum::NeedsEscape(name) ? "\\" : "") + std::string("1234  ") +
            (crc16sum::NeedsEscape(name) ? crc16sum::Escape(name) : name);
        const auto parsed = ParseCheckLine(line);
        ASSERT_TRUE(parsed) << line;
        EXPECT_EQ(parsed->name, name);
    }
}

}  // namespace
