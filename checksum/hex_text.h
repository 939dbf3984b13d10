// The window's hex text: the digits 0-9, the capitals A-F, and spaces and commas as separators.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace checksum {

// The position (0-based) of the first character that hex text may not hold, if any.
std::optional<std::size_t> FindInvalidHexChar(std::string_view text) noexcept;

// The normalised form of hex text: upper-case digit pairs separated by single spaces, no space
// at either end ("4FF21" -> "04 FF 21"). Separators split the text into groups; a group of odd
// length gains a leading "0"; the digits of all groups are then written out two by two. A text
// of separators only gives the empty text. nullopt for the empty text or any text that holds a
// character other than 0-9, A-F, space or comma. Runs in linear time.
std::optional<std::string> NormaliseHexText(std::string_view text);

// The bytes that hex text stands for: one byte per digit pair of its normalised form. Empty
// for a text that NormaliseHexText refuses.
std::string HexTextToBytes(std::string_view hex);

}  // namespace checksum
