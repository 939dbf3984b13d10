// What a hexadecimal digit is: the one definition that every reader and writer of hex text uses.
#pragma once

namespace checksum {

// Which letters a digit may be written in.
enum class LetterCase { Capitals, Either };

// The value (0-15) of the digit `c`, or -1 when `c` is none.
constexpr int HexDigitValue(char c, LetterCase letters = LetterCase::Either) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (letters == LetterCase::Either && c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The digits as they are written, by value: upper case.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace checksum
