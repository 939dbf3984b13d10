/*
 * Tests the CRC-16 code and the hex text readers that feed it. Known check values are compared on
 * CheckValue and on each engine that CrcEngines reports available. Random frames show that
 * appending the check value gives zero, and CrcCombine is checked over a 2^40-byte length against
 * a zero-byte matrix squared forty times. The strict hex functions are tested for normalising,
 * converting, refusing and reaching a fixed point, beside four-digit and decimal formatting.
 * HexTextCrc, the streaming reader, is fed in pieces of several sizes and must give the same
 * register, refusal details and address-column verdict whatever the pieces.
 */
#include "checksum/checksum.h"
#include "checksum/hex_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <random>
#include <string>

#include "crc_reference.h"

using namespace std::string_literals;
using checksum::CheckValue;
using checksum::HexTextToBytes;
using checksum::NormaliseHexText;
using testing_support::RandomBytes;
using testing_support::ReferenceRegister;

namespace {

struct CrcCase {
    const char* name;
    std::string data;
    std::uint16_t checkValue;
};
// Prints the case name in failure output instead of its data, which can hold unprintable bytes.
void PrintTo(const CrcCase& c, std::ostream* os) { *os << c.name; }

class KnownCheckValues : public ::testing::TestWithParam<CrcCase> {};

TEST_P(KnownCheckValues, MatchesPublishedValueOnEveryEngine) {
    const auto& c = GetParam();
    // CheckValue is tested once, then each engine from CrcInit with its register turned into a
    // check value; engines marked unavailable are skipped, so only those this machine can run are
    // compared.
    EXPECT_EQ(CheckValue(c.data), c.checkValue);
    for (const checksum::CrcEngineInfo& e : checksum::CrcEngines()) {
        if (!e.available) continue;
        const std::uint16_t reg = checksum::CrcUpdateWith(e.engine, checksum::CrcInit, c.data.data(), c.data.size());
        EXPECT_EQ(checksum::RegisterToCheckValue(reg), c.checkValue) << e.name;
    }
}

// The s suffix keeps embedded zero bytes, and "A\x00" "B" is split because the hex escape would
// otherwise take B as a digit. The frame case appends 0x19 and 0x95, the check value of its first
// three bytes, and gives zero. Byte 0x80 checks that bytes are read as unsigned.
INSTANTIATE_TEST_SUITE_P(
    Engine, KnownCheckValues,
    ::testing::Values(CrcCase{"empty", "", 0xFFFF},
                      CrcCase{"bytes_04_FF_21", "\x04\xFF\x21"s, 0x1995},
                      CrcCase{"catalogue_check_123456789", "123456789", 0x916F},
                      CrcCase{"letter_A", "A", 0x0A5C},
                      CrcCase{"ascii_text_of_hex", "04 FF 21", 0xECAC},
                      CrcCase{"one_zero_byte", "\x00"s, 0x870F},
                      CrcCase{"two_zero_bytes", "\x00\x00"s, 0xB8F0},
                      CrcCase{"zero_byte_inside", "A\x00" "B"s, 0x8F04},
                      CrcCase{"byte_FF", "\xFF"s, 0xFF00},
                      CrcCase{"byte_80_is_unsigned", "\x80"s, 0x8F8B},
                      CrcCase{"frame_with_its_crc_low_byte_first", "\x04\xFF\x21\x19\x95"s, 0x0000},
                      CrcCase{"big5_character", "\xAD\xC8"s, 0x7BA5}),
    [](const auto& info) { return std::string(info.param.name); });


TEST(CrcEngine, AppendingTheCheckValueLowByteFirstGivesZero) {
    // A fixed seed makes the random frames the same on every run; lengths 0 to 100 include the
    // empty frame.
    std::mt19937_64 rng(2);
    for (std::size_t len = 0; len <= 100; ++len) {
        std::string frame = RandomBytes(len, rng);
        const std::uint16_t value = CheckValue(frame);
        // For "\x04\xFF\x21" this appends 0x19 then 0x95, the bytes of its check value 0x1995 in
        // printed order.
        frame.push_back(static_cast<char>(value >> 8));    // low byte of the register
        frame.push_back(static_cast<char>(value & 0xFF));  // high byte of the register
        ASSERT_EQ(CheckValue(frame), 0x0000) << "length " << len;
    }
}

// Zero bytes act on the register as one linear map, M for one byte, taken from the bit-by-bit
// reference; M^(2^40) is M squared forty times. A piece of 2^40 bytes joined with CrcCombine
// must move the register as that does: any cut of the length to 32 bits would not.
TEST(CrcCombine, PieceOfTwoToTheFortyBytesAgainstFortyDoublings) {
    using Matrix = std::array<std::uint16_t, 16>;  // column j: the image of bit j
    // Applies a matrix over GF(2): the XOR of the columns for the bits set in v.
    const auto apply = [](const Matrix& m, std::uint16_t v) {
        std::uint16_t r = 0;
        for (int j = 0; j < 16; ++j)
            if (v & (1U << j)) r ^= m[static_cast<std::size_t>(j)];
        return r;
    };
    Matrix m{};
    // Column j is the register after one zero byte, starting from a register holding only bit j,
    // taken from the bit-by-bit reference.
    for (int j = 0; j < 16; ++j)
        m[static_cast<std::size_t>(j)] = ReferenceRegister(std::string(1, '\0'), static_cast<std::uint16_t>(1U << j));
    // Each squaring doubles the number of zero bytes M stands for, so after 40 squarings M covers
    // 2^40 bytes.
    for (int doubling = 0; doubling < 40; ++doubling) {
        Matrix squared{};
        // Column j of M·M is M applied to column j of M.
        for (std::size_t j = 0; j < 16; ++j) squared[j] = apply(m, m[j]);
        m = squared;
    }
    std::mt19937_64 rng(4);
    for (int i = 0; i < 8; ++i) {
        const std::string a = RandomBytes(1 + rng() % 40, rng);
        const std::uint16_t regA = ReferenceRegister(a);
        // B: 2^40 zero bytes, whose register from CrcInit is M^(2^40) applied to CrcInit.
        const std::uint16_t regB = apply(m, checksum::CrcInit);
        // The register after A followed by 2^40 zero bytes is M^(2^40) applied to A's register,
        // and CrcCombine receives that length as a 64-bit count.
        EXPECT_EQ(checksum::CrcCombine(regA, regB, std::uint64_t{1} << 40), apply(m, regA));
    }
}

// A text that must be accepted and the text NormaliseHexText must turn it into.
struct FormatCase {
    const char* name;
    std::string input;
    std::string normalised;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// Accepted texts: NormaliseHexText gives `normalised`, HexTextToBytes the bytes.
class AcceptedHexText : public ::testing::TestWithParam<FormatCase> {};

TEST_P(AcceptedHexText, NormalisesAndConverts) {
    const auto& c = GetParam();
    const auto text = NormaliseHexText(c.input);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, c.normalised);

    // The bytes, read from the expected pairs independently of the code under test.
    std::string expectedBytes;
    // Reads each "XX " triple of the expected text with std::stoul; for an empty expected text the
    // loop never runs and no bytes are expected.
    for (std::size_t i = 0; i + 1 < c.normalised.size(); i += 3)
        expectedBytes += static_cast<char>(std::stoul(c.normalised.substr(i, 2), nullptr, 16));
    EXPECT_EQ(HexTextToBytes(c.input), expectedBytes);
}

// Each group of digits is padded on its own, an odd group getting a leading 0: "123 45" gives "01
// 23 45" and "100 1000 10000" gives "01 00 10 00 01 00 00". Runs of spaces and commas become one
// space, ends are trimmed, and separators alone give an empty text that is still accepted.
INSTANTIATE_TEST_SUITE_P(
    HexText, AcceptedHexText,
    ::testing::Values(FormatCase{"already_normalised", "04 FF 21", "04 FF 21"},
                      FormatCase{"one_group", "04FF21", "04 FF 21"},
                      FormatCase{"odd_single_group", "4FF21", "04 FF 21"},
                      FormatCase{"three_letters", "ABC", "0A BC"},
                      FormatCase{"single_zero", "0", "00"},
                      FormatCase{"double_zero", "00", "00"},
                      FormatCase{"odd_first_group", "123 45", "01 23 45"},
                      FormatCase{"odd_groups_around", "1 23 4", "01 23 04"},
                      FormatCase{"odd_last_group", "12 3", "12 03"},
                      FormatCase{"long_then_short", "1234 5", "12 34 05"},
                      FormatCase{"short_then_long", "5 1234", "05 12 34"},
                      FormatCase{"two_odd_triples", "FFF FFF", "0F FF 0F FF"},
                      FormatCase{"groups_cross_pairs", "100 1000 10000", "01 00 10 00 01 00 00"},
                      FormatCase{"commas", "1,2,3", "01 02 03"},
                      FormatCase{"comma_run", "AB,,,CD", "AB CD"},
                      FormatCase{"mixed_separator_run", "1 ,, 2", "01 02"},
                      FormatCase{"separators_at_ends", ", 12 ,", "12"},
                      FormatCase{"space_runs_everywhere", "  12   34  ", "12 34"},
                      FormatCase{"zero_bytes_are_data", "00 00", "00 00"},
                      FormatCase{"spaces_only", "   ", ""},
                      FormatCase{"commas_only", ",,,", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Zero bytes stay in the result, and 0x80 and 0x9A keep their values.
TEST(HexText, ConvertsDigitPairsToByteValues) {
    EXPECT_EQ(HexTextToBytes("04 FF 21 00 80 9A"), "\x04\xFF\x21\x00\x80\x9A"s);
    EXPECT_EQ(HexTextToBytes("00 00"), "\x00\x00"s);
}

// position is the index in the raw input, separators included: in "1,2,g" the g is at 4.
struct RefusedCase {
    const char* name;
    std::string input;
    std::size_t position;  // of the first character that is refused
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedHexText : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedHexText, GivesNoTextAndNoBytes) {
    const auto& c = GetParam();
    // Refused text gives no normalised text and no bytes. FindInvalidHexChar is checked only for
    // non-empty input, because empty text is refused with no wrong character in it.
    EXPECT_EQ(NormaliseHexText(c.input), std::nullopt);
    EXPECT_EQ(HexTextToBytes(c.input), "");

    if (!c.input.empty()) {
        EXPECT_EQ(checksum::FindInvalidHexChar(c.input), c.position);
    }
}

// Lower-case digits, an 0x prefix, tabs, line feeds, zero bytes and bytes from 0x80 up are all
// refused; "12\x00" "34" is split so that 3 and 4 are not read into the escape.
INSTANTIATE_TEST_SUITE_P(
    HexText, RefusedHexText,
    ::testing::Values(RefusedCase{"empty", "", 0},
                      RefusedCase{"small_letters", "4ff", 1},
                      RefusedCase{"prefix_0x", "0x12", 1},
                      RefusedCase{"dollar", "$12", 0},
                      RefusedCase{"minus", "12-34", 2},
                      RefusedCase{"tab", "12\t34", 2},
                      RefusedCase{"commas_kept_on_refusal", "1,2,g", 4},
                      RefusedCase{"high_byte", "12 \x80", 3},
                      RefusedCase{"big5_character", "\xAD\xC8", 0},
                      RefusedCase{"nul_byte", "12\x00" "34"s, 2},
                      RefusedCase{"newline", "12\n", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HexText, AcceptedTextsHaveNoInvalidChar) {
    // The whole accepted alphabet, digits, capitals A to F, space and comma, has no invalid
    // character, and neither does empty text.
    EXPECT_EQ(checksum::FindInvalidHexChar("0123456789ABCDEF ,"), std::nullopt);
    EXPECT_EQ(checksum::FindInvalidHexChar(""), std::nullopt);
}

// Normalising is no fixed point on empty text: separators alone give "", and "" itself is refused.
TEST(HexText, EmptyNormalisedTextIsRefusedOnSecondPass) {
    const auto text = NormaliseHexText("   ");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "");
    EXPECT_EQ(NormaliseHexText(*text), std::nullopt);
}

// Random hex texts built from the accepted alphabet, with separators weighted so that groups
// of every length and runs of separators occur.
std::string RandomHexText(std::mt19937_64& rng) {
    // Sixteen digits, three spaces and two commas, so about one character in four is a separator;
    // subtracting 1 from sizeof leaves out the terminating NUL.
    static constexpr char kAlphabet[] = "0123456789ABCDEF   ,,";
    // Lengths 0 to 39, so the empty text also comes up.
    std::string s(rng() % 40, ' ');
    for (auto& c : s) c = kAlphabet[rng() % (sizeof kAlphabet - 1)];
    return s;
}

TEST(HexText, NormalisedTextIsAFixedPointAndConvertsAlike) {
    std::mt19937_64 rng(5);
    for (int i = 0; i < 5000; ++i) {
        const std::string raw = RandomHexText(rng);
        const auto once = NormaliseHexText(raw);
        if (!once) {
            // The alphabet holds no refused character, so only the empty text may be refused.
            ASSERT_TRUE(raw.empty());
            continue;
        }
        // Normalising must not change the bytes the text stands for.
        ASSERT_EQ(HexTextToBytes(raw), HexTextToBytes(*once)) << "'" << raw << "'";
        // An empty result is skipped, since normalising "" again refuses it.
        if (once->empty()) continue;
        ASSERT_EQ(NormaliseHexText(*once), once) << "'" << raw << "'";
    }
}

struct NumberCase {
    const char* name;
    std::uint16_t value;
    const char* hex;
    const char* decimal;
};
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class NumberTexts : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTexts, FourUpperCaseHexDigitsAndPlainDecimal) {
    // ToHex4 pads to four capital digits and ToDecimal writes no leading zeros: 0x0A5C gives
    // "0A5C" and "2652".
    EXPECT_EQ(checksum::ToHex4(GetParam().value), GetParam().hex);
    EXPECT_EQ(checksum::ToDecimal(GetParam().value), GetParam().decimal);
}

INSTANTIATE_TEST_SUITE_P(Format, NumberTexts,
                         ::testing::Values(NumberCase{"zero", 0x0000, "0000", "0"},
                                           NumberCase{"leading_zero", 0x0A5C, "0A5C", "2652"},
                                           NumberCase{"sample", 0x1995, "1995", "6549"},
                                           NumberCase{"high_bit_unsigned", 0x916F, "916F", "37231"},
                                           NumberCase{"max", 0xFFFF, "FFFF", "65535"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Pieces appended in order (GCC 12 warns, wrongly, about `"x" + std::string`).
std::string Joined(std::initializer_list<std::string> pieces) {
    std::string joined;
    for (const auto& piece : pieces) joined += piece;
    return joined;
}

// The command line's hex reading, fed in pieces of every size: the same bytes as the window's
// reading of the same text in its own form (capitals, spaces), for groups longer than the
// reader's internal buffer in both parities.
TEST(LooseHexText, StreamedGroupsOfAnyLengthGiveTheWindowsBytes) {
    const struct {
        const char* name;
        std::string loose;
        std::string strict;
    } cases[] = {
        {"xxd_lines", "0a1b\n2c3d\n4e", "0A1B 2C3D 4E"},
        {"od_lines", " 04 ff 21\r\n\t0a", " 04 FF 21   0A"},
        {"long_even_group", std::string(10000, 'f') + "1", std::string(10000, 'F') + "1"},
        {"long_odd_group", Joined({"\n", std::string(10001, 'e'), ",2"}), Joined({" ", std::string(10001, 'E'), ",2"})},
        {"odd_group_of_over_16_ki_digits", Joined({std::string(20001, 'e'), "\n"}), std::string(20001, 'E')},
    };
    for (const auto& c : cases) {
        // The expected bytes come from the strict reader; asserting they are not empty catches a
        // strict text that was refused, which would give "".
        const std::string bytes = HexTextToBytes(c.strict);
        ASSERT_FALSE(bytes.empty()) << c.name;
        // Pieces of 1, 3 and 4096 bytes and the whole text, each read with a fresh reader, so
        // digit groups are split at many places across calls.
        for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}, c.loose.size()}) {
            checksum::HexTextCrc hex;
            // substr clamps the last piece to what is left; Feed must accept every piece.
            for (std::size_t at = 0; at < c.loose.size(); at += piece) ASSERT_TRUE(hex.Feed(c.loose.substr(at, piece)));
            // Finish gives the register over the bytes read, the same as CrcUpdate from CrcInit,
            // and size() gives the number of those bytes.
            EXPECT_EQ(hex.Finish(), checksum::CrcUpdate(checksum::CrcInit, bytes)) << c.name << " in pieces of " << piece;
            EXPECT_EQ(hex.size(), bytes.size()) << c.name;
        }
    }
}

// Where the refused character stands and the excerpt around it, the same whatever pieces the
// text arrives in: one character at a time, a few, or whole.
TEST(LooseHexText, RefusalSaysWhereAndWhat) {
    const struct {
        const char* name;
        std::string text;
        char character;
        std::uint64_t position, line, column;
        std::string before, after;
        bool moreBefore, moreAfter;
    } cases[] = {
        {"first_line", "01 0x2", 'x', 5, 1, 5, "01 0", "2", false, false},
        {"third_line", "01\n02\n03 G4 05", 'G', 10, 3, 4, "03 ", "4 05", false, false},
        {"long_line", std::string(40, '1') + "z" + std::string(40, '2'), 'z', 41, 1, 41, std::string(16, '1'),
         std::string(16, '2'), true, true},
        {"line_just_longer_than_the_excerpt", std::string(17, '1') + "z" + std::string(17, '2') + "\n", 'z', 18, 1, 18,
         std::string(16, '1'), std::string(16, '2'), true, true},
        {"line_just_as_long_as_the_excerpt", std::string(16, '1') + "z" + std::string(16, '2') + "\n33", 'z', 17, 1, 17,
         std::string(16, '1'), std::string(16, '2'), false, false},
        {"excerpt_ends_at_the_line_feed", "0g 12\n34", 'g', 2, 1, 2, "0", " 12", false, false},
        {"high_byte", "12 \xAD\xC8", '\xAD', 4, 1, 4, "12 ", "\xC8", false, false},
        {"crlf_lines", "01\r\n02\r\n0g 3\r\n", 'g', 10, 3, 2, "0", " 3\r", false, false},
    };
    for (const auto& c : cases) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, c.text.size()}) {
            checksum::HexTextCrc hex;
            // Feeding stops at the first piece Feed refuses; the details must not depend on where
            // the pieces broke.
            for (std::size_t at = 0; at < c.text.size() && hex.Feed(c.text.substr(at, piece)); at += piece) {
            }
            // After a refusal, Finish gives no register.
            EXPECT_FALSE(hex.Finish()) << c.name;
            ASSERT_TRUE(hex.refusal()) << c.name;
            const auto& r = *hex.refusal();
            const std::string where = std::string(c.name) + " in pieces of " + std::to_string(piece);
            EXPECT_EQ(r.character, c.character) << where;
            EXPECT_EQ(r.position, c.position) << where;
            EXPECT_EQ(r.line, c.line) << where;
            EXPECT_EQ(r.column, c.column) << where;
            EXPECT_EQ(r.before, c.before) << where;
            EXPECT_EQ(r.after, c.after) << where;
            EXPECT_EQ(r.moreBefore, c.moreBefore) << where;
            EXPECT_EQ(r.moreAfter, c.moreAfter) << where;
        }
    }
}

// Empty text, as `xxd -p` prints for an empty file, stands for no bytes, as separators alone do.
TEST(LooseHexText, EmptyTextAndSeparatorsAloneHaveNoBytes) {
    // Tab, CR and line feed are separators for this reader; Feed's result is not needed, since
    // nothing here is refused.
    for (const std::string& text : {""s, " ,\t\r\n"s, "\n\n"s}) {
        checksum::HexTextCrc hex;
        hex.Feed(text);
        // No bytes leave the register at CrcInit and size() at 0, with no refusal recorded.
        EXPECT_EQ(hex.Finish(), checksum::CrcInit) << text;
        EXPECT_EQ(hex.size(), 0U) << text;
        EXPECT_FALSE(hex.refusal()) << text;
    }
    checksum::HexTextCrc nothingFed;
    EXPECT_EQ(nothingFed.Finish(), checksum::CrcInit);
}

// Text fed in pieces of 1, 2, 7 bytes and whole: whether it was refused as a dump with an
// address column, and otherwise its register.
struct Fed {
    bool addressColumn = false;
    std::optional<std::uint16_t> reg;
    bool refusedCharacter = false;
};
// Feeds until Feed refuses or the text ends, then records what Finish gives, whether an address
// column was seen and whether a refused character was recorded.
Fed FeedInPieces(const std::string& text, std::size_t piece) {
    checksum::HexTextCrc hex;
    for (std::size_t at = 0; at < text.size() && hex.Feed(text.substr(at, piece)); at += piece) {
    }
    Fed fed;
    fed.reg = hex.Finish();
    fed.addressColumn = hex.addressColumn();
    fed.refusedCharacter = hex.refusal().has_value();
    return fed;
}

// The body of a 16-byte od line: the byte's text sixteen times, each after a blank.
std::string Sixteen(const std::string& byte) {
    std::string line;
    for (int i = 0; i < 16; ++i) line += " " + byte;
    return line;
}

// Dumps as od and hexdump print them with their address column (the lines as the tools print
// them, trailing blanks included): every one refused whole, in whatever pieces it arrives.
TEST(AddressColumn, DumpsWithAddressesAreRefused) {
    // Each line starts with an address of 7 or more digits and the last line holds the total,
    // 0000020 after 16 bytes in octal or 0000016 in decimal. A "*" line stands for repeated lines,
    // and the addresses may widen to 8 digits. Dumps cut short before their last line, or starting
    // past 0, are refused too.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"od_tx1", "0000000 61 62 63\n0000003\n"},
        {"od_tx1_no_last_line_feed", "0000000 61 62 63\n0000003"},
        {"od_tx1_two_full_lines", "0000000" + Sixteen("61") + "\n0000020" + Sixteen("62") + "\n0000040\n"},
        {"od_tx1_repeated_lines_left_out",
         "0000000" + Sixteen("00") + "\n*\n0000140 00 00 00 00 78 79 7a\n0000147\n"},
        {"od_tx1_ending_in_repeated_lines", "0000000" + Sixteen("00") + "\n*\n0000100\n"},
        {"od_tx1_crlf", "0000000 61 62 63\r\n0000003\r\n"},
        {"od_decimal_addresses", "0000000" + Sixteen("61") + "\n0000016 62\n0000017\n"},
        {"od_tx2_odd_length", "0000000 6261 0063\n0000003\n"},
        {"hexdump", "0000000 6261 0063                              \n0000003\n"},
        {"hexdump_repeated_lines_left_out",
         "0000000 0000 0000 0000 0000 0000 0000 0000 0000\n*\n0000060 0000 0000 7978 007a                    \n0000067\n"},
        {"hexdump_past_256_mib", "ffffff0 0000 0000 0000 0000 0000 0000 0000 0000\n10000000 6261\n10000002\n"},
        {"od_address_column_widening", "7777760" + Sixteen("00") + "\n10000000 61\n10000001\n"},
        {"eight_digit_addresses", "00000100 61 62\n00000102 63\n00000103\n"},
        {"cut_short_without_its_last_line", "0000000 61 62\n0000002 63\n"},
        {"started_past_the_beginning", "0000020 61\n0000021\n"},
        {"blank_lines_around", "\n0000000 61\n\n0000001\n\n"},
    };
    for (const auto& c : cases)
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, c.text.size()}) {
            const Fed fed = FeedInPieces(c.text, piece);
            // Every piece size must give the address-column verdict and no register.
            EXPECT_TRUE(fed.addressColumn) << c.name << " in pieces of " << piece;
            EXPECT_FALSE(fed.reg) << c.name;
        }
}

// Text just outside the rule is read as hex, as it always was: its register is that of the
// window's reading of the same digits.
TEST(AddressColumn, TextJustOutsideTheRuleIsReadAsHex) {
    // Near misses: one line only, a wrong total, offsets going back, addresses of 6 or 9 digits,
    // indented addresses, a line after the total, and bases that disagree from line to line.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"one_line_only", "0000000 61 62 63\n"},
        {"address_alone_on_one_line", "0000000\n"},
        {"second_offset_one_too_many", "0000000 61 62 63\n0000004\n"},
        {"second_offset_one_too_few", "0000000 61 62 63\n0000002\n"},
        {"offsets_going_back", "0000020 61\n0000000\n"},
        {"six_digit_addresses", "000000 61 62 63\n000003\n"},
        {"nine_digit_first_address", "000000000 61\n000000001\n"},
        {"one_line_without_an_address", "0000000 61 62\n 63\n0000003\n"},
        {"indented_addresses", " 0000000 61\n 0000001\n"},
        {"a_line_after_the_last_address", "0000000 61\n0000001\n0000001 62\n"},
        {"data_line_short_by_a_whole_word", "0000000 6261 0063\n0000002\n"},
        {"address_narrower_than_the_one_before", "00000000 61\n0000001\n"},
        // Octal from the first line to the second, decimal or hex from the second to the third.
        {"bases_disagree_from_line_to_line", "0000000" + Sixteen("61") + "\n0000020 62 62 62 62 62 62 62 62\n0000028\n"},
        {"hex_lines_that_start_with_seven_digits", "1234567 89\nabcdef0 12\n"},
        {"xxd_plain", "616263646566\n676869\n"},
    };
    for (const auto& c : cases) {
        // The window's form of the text, a to f in capitals and line feeds as spaces, because the
        // strict reader accepts neither lower case nor line feeds; its bytes give the expected
        // register.
        std::string window = c.text;
        for (char& ch : window) {
            if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
            else if (ch == '\n') ch = ' ';
        }
        const std::uint16_t expected = checksum::CrcUpdate(checksum::CrcInit, HexTextToBytes(window));
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, c.text.size()}) {
            const Fed fed = FeedInPieces(c.text, piece);
            EXPECT_FALSE(fed.addressColumn) << c.name << " in pieces of " << piece;
            // Not refused as a dump, and read as hex alike whatever the pieces.
            EXPECT_EQ(fed.reg, expected) << c.name << " in pieces of " << piece;
        }
    }
}

// A line "*" is refused as a character; in a dump with an address column it is the dump that is
// refused, and it takes offsets that grew by a multiple of two lines or more.
TEST(AddressColumn, RepeatLinesStandOnlyInADump) {
    // A "*" line is always a refused character. It marks a dump only where the next offset grew by
    // two lines or more of the dump's line length: with 2 bytes per line, 6 is three lines, while
    // 2 is one line and 5 is no whole number of lines.
    const struct {
        const char* name;
        std::string text;
        bool addressColumn;
    } cases[] = {
        {"in_a_dump", "0000000 00 00\n*\n0000006 61\n0000007\n", true},
        {"standing_for_one_line_only", "0000000 00 00\n*\n0000002 61\n0000003\n", false},
        {"not_a_multiple_of_the_line", "0000000 00 00\n*\n0000005 61\n0000006\n", false},
        {"first_line", "*\n0000000 61\n0000001\n", false},
        {"two_in_a_row", "0000000 00 00\n*\n*\n0000006\n", false},
        {"last_line", "0000000 00 00\n0000002 00 00\n*\n", false},
        {"after_text_without_addresses", "00 00\n*\n", false},
        {"beside_other_text", "0000000 00 00\n* 1\n0000006\n", false},
    };
    for (const auto& c : cases)
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, c.text.size()}) {
            const Fed fed = FeedInPieces(c.text, piece);
            EXPECT_EQ(fed.addressColumn, c.addressColumn) << c.name << " in pieces of " << piece;
            EXPECT_TRUE(fed.refusedCharacter) << c.name;
            EXPECT_FALSE(fed.reg) << c.name;
        }
}

}  // namespace
