// File names in messages, quoted as coreutils quotes them (compared with sha256sum's own
// messages for the same names).
#include "common/quote.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// One row of the table: the case's name, a file name, and the exact text common::QuoteName must
// give for it.
struct QuoteCase {
    // Shown by PrintTo and returned by the name lambda as the gtest suffix, so each must be unique
    // and hold only letters, digits and underscores.
    const char* name;
    std::string fileName;
    // Written as a C++ literal: the source "'a'\\''$'" is the text 'a'\''$', where the quote is
    // closed, an escaped quote follows, and quoting reopens.
    std::string quoted;
};
// gtest calls this to print a failing parameter, so a failure names its row instead of dumping the
// struct's bytes.
void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

class Quoting : public ::testing::TestWithParam<QuoteCase> {
protected:
    // The expected texts assume a UTF-8 character type: utf8_letter keeps the two bytes of é bare,
    // while invalid_utf8_last writes the lone \xff as $'\377'. ASSERT_NE stops the case if that
    // locale is missing.
    void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
};

TEST_P(Quoting, AsCoreutilsQuotesIt) { EXPECT_EQ(common::QuoteName(GetParam().fileName), GetParam().quoted); }

// The rows show the rules: "a'b" goes in double quotes, but "a'$" falls back to single quotes with
// '\'' for the quote. A control character becomes a $'...' piece between single-quoted runs, so
// "a\nb" gives 'a'$'\n''b'.
INSTANTIATE_TEST_SUITE_P(
    Names, Quoting,
    ::testing::Values(QuoteCase{"plain", "firmware.bin", "firmware.bin"},
                      QuoteCase{"comma_plus_at_percent", "a,b+c@d%e", "a,b+c@d%e"},
                      QuoteCase{"braces_inside", "{a}", "{a}"},
                      QuoteCase{"lone_brace", "{", "'{'"},
                      QuoteCase{"tilde_and_hash_inside", "a~#", "a~#"},
                      QuoteCase{"tilde_first", "~a", "'~a'"},
                      QuoteCase{"hash_first", "#a", "'#a'"},
                      QuoteCase{"space", "a b", "'a b'"},
                      QuoteCase{"colon", "a:b", "'a:b'"},
                      QuoteCase{"equals", "a=b", "'a=b'"},
                      QuoteCase{"brackets", "[a]", "'[a]'"},
                      QuoteCase{"dollar", "x$y", "'x$y'"},
                      QuoteCase{"single_quote", "a'b", "\"a'b\""},
                      QuoteCase{"single_quote_and_space", "a'b c", "\"a'b c\""},
                      QuoteCase{"single_quote_and_dollar", "a'$", "'a'\\''$'"},
                      QuoteCase{"single_quote_and_equals", "='", "'='\\'''"},
                      QuoteCase{"single_quote_then_equals", "a'=b", "'a'\\''=b'"},
                      QuoteCase{"single_quote_then_hash", "a'#", "'a'\\''#'"},
                      QuoteCase{"hash_first_then_single_quote", "#a'", "\"#a'\""},
                      QuoteCase{"single_quote_then_tilde", "a'~", "'a'\\''~'"},
                      QuoteCase{"tilde_first_then_single_quote", "~a'", "\"~a'\""},
                      QuoteCase{"single_quote_and_braces", "a'{}", "'a'\\''{}'"},
                      QuoteCase{"single_quote_and_question_mark", "a'?", "'a'\\''?'"},
                      QuoteCase{"single_quote_and_colon", "a':", "\"a':\""},
                      QuoteCase{"single_quote_comma_plus_at", "a',b+@%", "\"a',b+@%\""},
                      QuoteCase{"single_quote_and_tab", "a'\tb", "'a'\\'''$'\\t''b'"},
                      QuoteCase{"newline", "a\nb", "'a'$'\\n''b'"},
                      QuoteCase{"two_newlines", "a\n\nb", "'a'$'\\n\\n''b'"},
                      QuoteCase{"quote_then_newline", "a'\nb", "'a'\\'''$'\\n''b'"},
                      QuoteCase{"carriage_return", "a\rb", "'a'$'\\r''b'"},
                      QuoteCase{"escape", "a\x1b[2Jb", "'a'$'\\033''[2Jb'"},
                      QuoteCase{"tab_first", "\ta", "''$'\\t''a'"},
                      QuoteCase{"invalid_utf8_last", "n/\xff", "'n/'$'\\377'"},
                      QuoteCase{"utf8_letter", "n/\xc3\xa9", "n/\xc3\xa9"},
                      QuoteCase{"empty", "", "''"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
