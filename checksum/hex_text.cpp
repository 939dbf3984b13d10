#include "checksum/hex_text.h"

#include <algorithm>

#include "checksum/hex_digit.h"

namespace checksum {
namespace {

// The window takes digits in capitals only.
constexpr int DigitValue(char c) noexcept { return HexDigitValue(c, LetterCase::Capitals); }
constexpr bool IsSeparator(char c) noexcept { return c == ' ' || c == ','; }

// Calls digit(c) for each digit of the normalised form of valid hex text, in order: every
// group (a maximal run of digits between separators) of odd length gains a leading '0'.
// Because every group then has even length, the pairs of the result are the pairs of the
// groups, which is what the group-by-group rewriting of the text yields.
template <typename DigitSink>
void ForEachNormalisedDigit(std::string_view text, DigitSink&& digit) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        if (IsSeparator(text[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < n && !IsSeparator(text[i])) ++i;
        if ((i - start) % 2 != 0) digit('0');
        for (std::size_t k = start; k < i; ++k) digit(text[k]);
    }
}

bool IsAcceptedHexText(std::string_view text) noexcept { return !text.empty() && !FindInvalidHexChar(text); }

}  // namespace

std::optional<std::size_t> FindInvalidHexChar(std::string_view text) noexcept {
    const auto it = std::find_if(text.begin(), text.end(), [](char c) { return DigitValue(c) < 0 && !IsSeparator(c); });
    if (it == text.end()) return std::nullopt;
    return static_cast<std::size_t>(it - text.begin());
}

std::optional<std::string> NormaliseHexText(std::string_view text) {
    if (!IsAcceptedHexText(text)) return std::nullopt;
    std::string normalised;
    normalised.reserve(text.size() + text.size() / 2 + 1);
    std::size_t digits = 0;
    ForEachNormalisedDigit(text, [&](char c) {
        if (digits != 0 && digits % 2 == 0) normalised.push_back(' ');
        normalised.push_back(c);
        ++digits;
    });
    return normalised;
}

std::string HexTextToBytes(std::string_view hex) {
    std::string bytes;
    if (!IsAcceptedHexText(hex)) return bytes;
    bytes.reserve(hex.size() / 2 + 1);
    unsigned high = 0;
    bool haveHigh = false;
    ForEachNormalisedDigit(hex, [&](char c) {
        const auto v = static_cast<unsigned>(DigitValue(c));
        if (haveHigh) bytes.push_back(static_cast<char>((high << 4) | v));
        else high = v;
        haveHigh = !haveHigh;
    });
    return bytes;
}

}  // namespace checksum
