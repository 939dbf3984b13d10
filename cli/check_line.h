// The lines that crc16sum prints and that --check reads back:
//   "HHHH  NAME"                      ("HHHH *NAME" in binary mode)
//   "CRC-16/MCRF4XX (NAME) = HHHH"    (--tag)
// and reads back "HHHH NAME" with one blank (a space or a tab) too, as other tools write it.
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
    bool binary = false;  // marked with '*'
};

// Which untagged form a list uses. "HHHH  NAME" and "HHHH NAME" cannot both be allowed in one
// list: a name with a leading space or '*' would read differently in each, so the first
// untagged line decides, and lines of the other form are then improperly formatted.
enum class UntaggedForm { Undecided, TwoBlanks, OneBlank };

// Whether a name must be written escaped.
bool NeedsEscape(std::string_view name);
// The name with backslash, newline and carriage return escaped (without the leading backslash).
std::string Escape(std::string_view name);

// The name as a line shows it: escaped, after a leading backslash, when it needs it.
std::string DisplayName(std::string_view name);
// A check line, "HHHH  NAME" or, tagged, "CRC-16/MCRF4XX (NAME) = HHHH"; the name escaped and
// the line marked when it needs it, unless `escapeNames` is false (NUL-terminated output).
// `binary` marks an untagged line's name with '*'.
std::string FormatCheckLine(std::string_view name, std::uint16_t value, bool tagged, bool escapeNames = true,
                            bool binary = false);

// One line of a checksum file, without its line terminator (a CR before it is dropped). nullopt
// if it is not of any form, or holds a NUL. `form` carries the untagged form from line to line
// of one list.
std::optional<CheckLine> ParseCheckLine(std::string_view line, UntaggedForm& form);
// A line on its own.
std::optional<CheckLine> ParseCheckLine(std::string_view line);

}  // namespace crc16sum
