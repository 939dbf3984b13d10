// The lines that crc16sum prints and that --check reads back, in sha256sum's forms:
//   "HHHH  NAME"                      ("HHHH *NAME" in binary mode)
//   "CRC-16/MCRF4XX (NAME) = HHHH"    (--tag)
// A name that holds a backslash, a line feed or a carriage return is written escaped ("\\",
// "\n", "\r") and the line starts with a backslash.
//
// Reading them back follows sha256sum too: the digits may be of either case; "HHHH NAME" with one
// blank (a space or a tab) is read as well; the tagged form may lose the space before '(' and
// have any blanks around '='; blanks may precede the line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace crc16sum {

inline constexpr std::string_view kAlgorithmTag = "CRC-16/MCRF4XX";

enum class LineFormat { Untagged, Tagged };
// What stands between the value and the name of an untagged line: "  " or " *".
enum class NameMark { Text, Binary };
// How a line ends. After a NUL (-z) names are written as they are, unescaped.
enum class LineEnd { Newline, Nul };

struct CheckLineStyle {
    LineFormat format = LineFormat::Untagged;
    NameMark mark = NameMark::Text;
    LineEnd end = LineEnd::Newline;
};

// The line for a file's value, with its line end.
std::string FormatCheckLine(std::string_view name, std::uint16_t value, CheckLineStyle style = {});

// The name as a result of --check shows it ("NAME: OK"), as coreutils 9.4 and later show it:
// escaped as in a check line, after a leading backslash, when it holds a backslash, a line feed or
// a carriage return (so a CR cannot send the cursor back over the line); as it stands otherwise.
std::string ResultName(std::string_view name);

struct CheckLine {
    std::string name;
    std::uint16_t value = 0;
    bool binary = false;  // marked with '*'
};

// Which untagged form a list uses. Once a line has been read as "HHHH  NAME" (or "HHHH *NAME"),
// a line with one blank after the value is improperly formatted; once a line has been read with
// one blank, whatever follows that blank is the name, leading blanks and '*' included. So the
// first untagged line decides, and a name with a leading space or '*' never reads two ways.
enum class UntaggedForm { Undecided, TwoBlanks, OneBlank };

// Whether a line of a list (without its '\n') is skipped: a comment, starting with '#', or a
// blank line, empty or a lone CR.
bool IsSkippedLine(std::string_view line);

// One line of a list, without its '\n'; the CR of a CR LF line end is dropped. nullopt if it is
// of no form, or holds a NUL. `form` carries the untagged form from line to line of one list.
std::optional<CheckLine> ParseCheckLine(std::string_view line, UntaggedForm& form);
// A line on its own.
std::optional<CheckLine> ParseCheckLine(std::string_view line);

}  // namespace crc16sum
