// The lines that crc16sum prints and that --check reads back:
//   "HHHH  NAME"                      (the second separator may also be '*', binary mode)
//   "CRC-16/MCRF4XX (NAME) = HHHH"    (--tag)
// A name that holds a backslash, a newline or a carriage return is written escaped ("\\",
// "\n", "\r") and the line starts with a backslash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace crc16sum {

inline constexpr std::string_view kAlgorithmTag = "CRC-16/MCRF4XX";

struct CheckLine {
    std::string name;
    std::uint16_t value = 0;
};

// Whether a name must be written escaped.
bool NeedsEscape(std::string_view name);
// The name with backslash, newline and carriage return escaped (without the leading backslash).
std::string Escape(std::string_view name);

// The name as a line shows it: escaped, after a leading backslash, when it needs it.
std::string DisplayName(std::string_view name);
// A check line, "HHHH  NAME" or, tagged, "CRC-16/MCRF4XX (NAME) = HHHH"; the name escaped and
// the line marked when it needs it, unless `escapeNames` is false (NUL-terminated output).
std::string FormatCheckLine(std::string_view name, std::uint16_t value, bool tagged, bool escapeNames = true);

// One line of a checksum file, without its line terminator. nullopt if it is not of either form.
std::optional<CheckLine> ParseCheckLine(std::string_view line);

}  // namespace crc16sum
