/*
 * Formats the check lines that crc16sum prints and parses them back for --check. FormatCheckLine
 * escapes a name only for newline-ended lines, and marks such a line with a leading backslash.
 * ParseCheckLine undoes that in order: it drops a CR, refuses a NUL, skips leading blanks, strips
 * the backslash, picks the tagged or untagged parser by the algorithm tag, and unescapes the name
 * last. The UntaggedForm passed by reference is the only state kept from line to line of one list.
 */
#include "cli/check_line.h"

#include "checksum/hex_digit.h"
#include "checksum/number_text.h"

namespace crc16sum {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A line's own end: the CR of a CR LF line end, dropped once and only here.
std::string_view WithoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Needs exactly four hex digits of either case, read high digit first: "916f" gives 0x916F. Three
// or five digits, or any non-digit, give nullopt. Four digits never exceed 0xFFFF, so the cast
// loses nothing.
std::optional<std::uint16_t> ParseHex4(std::string_view digits) {
    if (digits.size() != 4) return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        const int d = checksum::HexDigitValue(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return static_cast<std::uint16_t>(value);
}

bool NeedsEscape(std::string_view name) { return name.find_first_of("\\\n\r") != std::string_view::npos; }

std::string Escape(std::string_view name) {
    std::string escaped;
    escaped.reserve(name.size());
    for (char c : name) {
        switch (c) {
            case '\\': escaped += "\\\\"; break;
            case '\n': escaped += "\\n"; break;
            case '\r': escaped += "\\r"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

// A backslash at the very end, or one followed by anything but '\\', 'n' or 'r', makes the whole
// line unreadable rather than leaving the name as it stands.
std::optional<std::string> Unescape(std::string_view escaped) {
    std::string name;
    name.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\') {
            name += escaped[i];
            continue;
        }
        if (++i == escaped.size()) return std::nullopt;
        switch (escaped[i]) {
            case '\\': name += '\\'; break;
            case 'n': name += '\n'; break;
            case 'r': name += '\r'; break;
            default: return std::nullopt;
        }
    }
    return name;
}

// "(NAME) = HHHH" after the tag and its optional space: the name runs to the last ')', and blanks
// may stand on either side of the '='.
std::optional<CheckLine> ParseTagged(std::string_view rest) {
    // The last ')' is used so that a name holding ')' still parses: in "(a)b) = 1234" the name is
    // "a)b".
    const std::size_t close = rest.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view after = rest.substr(close + 1);
    while (!after.empty() && IsBlank(after.front())) after.remove_prefix(1);
    if (after.empty() || after.front() != '=') return std::nullopt;
    after.remove_prefix(1);
    while (!after.empty() && IsBlank(after.front())) after.remove_prefix(1);
    const auto value = ParseHex4(after);
    if (!value) return std::nullopt;
    return CheckLine{std::string(rest.substr(0, close)), *value, false};
}

// "HHHH  NAME", "HHHH *NAME" or "HHHH NAME", as `form` allows.
std::optional<CheckLine> ParseUntagged(std::string_view line, UntaggedForm& form) {
    // Offset 4 must be a blank and at least one byte must follow it, so "1234 x" (6 bytes) is the
    // shortest untagged line.
    if (line.size() < 6 || !IsBlank(line[4])) return std::nullopt;
    const auto value = ParseHex4(line.substr(0, 4));
    if (!value) return std::nullopt;
    std::string_view name = line.substr(5);
    // It is read as one blank when a single byte follows the blank ("1234 *" names "*"), or when
    // the byte after the blank is neither a space nor '*'.
    const bool oneBlank = name.size() == 1 || (name.front() != ' ' && name.front() != '*');
    if (oneBlank) {
        if (form == UntaggedForm::TwoBlanks) return std::nullopt;
        form = UntaggedForm::OneBlank;
        return CheckLine{std::string(name), *value, false};
    }
    // A list already read with one blank keeps everything after that blank: "1234  x" names " x".
    if (form == UntaggedForm::OneBlank) return CheckLine{std::string(name), *value, false};
    form = UntaggedForm::TwoBlanks;
    return CheckLine{std::string(name.substr(1)), *value, name.front() == '*'};
}

}  // namespace

std::string FormatCheckLine(std::string_view name, std::uint16_t value, CheckLineStyle style) {
    // Escaping happens only with newline ends; with NUL ends (-z) a name holding '\n' is written
    // raw.
    const bool escape = style.end == LineEnd::Newline && NeedsEscape(name);
    const std::string shownName = escape ? Escape(name) : std::string(name);
    // The backslash that marks an escaped name starts the line.
    std::string line(escape ? "\\" : "");
    if (style.format == LineFormat::Tagged) {
        line.append(kAlgorithmTag).append(" (").append(shownName).append(") = ").append(checksum::ToHex4(value));
    } else {
        line.append(checksum::ToHex4(value)).append(style.mark == NameMark::Binary ? " *" : "  ").append(shownName);
    }
    line.push_back(style.end == LineEnd::Nul ? '\0' : '\n');
    return line;
}

std::string ResultName(std::string_view name) {
    // Only a line feed triggers escaping here; the whole name is then escaped, backslashes and CRs
    // included, after a leading backslash.
    if (name.find('\n') == std::string_view::npos) return std::string(name);
    std::string shown(1, '\\');
    return shown.append(Escape(name));
}

bool IsSkippedLine(std::string_view line) {
    // '#' is tested on the raw line, so "  # x" is not a comment and goes on to be parsed; a lone
    // CR counts as blank.
    return (!line.empty() && line.front() == '#') || WithoutCarriageReturn(line).empty();
}

std::optional<CheckLine> ParseCheckLine(std::string_view line, UntaggedForm& form) {
    line = WithoutCarriageReturn(line);
    if (line.find('\0') != std::string_view::npos) return std::nullopt;
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    // The escape marker is looked for after the leading blanks, so " \1234  a\\nb" still
    // unescapes.
    const bool escaped = !line.empty() && line.front() == '\\';
    if (escaped) line.remove_prefix(1);

    std::optional<CheckLine> parsed;
    if (line.starts_with(kAlgorithmTag)) {
        std::string_view rest = line.substr(kAlgorithmTag.size());
        // The space before '(' is optional: "CRC-16/MCRF4XX(a) = 1234" also reads.
        if (rest.starts_with(' ')) rest.remove_prefix(1);
        if (!rest.starts_with('(')) return std::nullopt;
        parsed = ParseTagged(rest.substr(1));
    } else {
        parsed = ParseUntagged(line, form);
    }
    // An empty name, as in "CRC-16/MCRF4XX () = 1234", is refused. Unescaping comes after the
    // split, so the escaped text decides where the name ends.
    if (!parsed || parsed->name.empty()) return std::nullopt;
    if (!escaped) return parsed;
    auto unescaped = Unescape(parsed->name);
    if (!unescaped) return std::nullopt;
    parsed->name = std::move(*unescaped);
    return parsed;
}

std::optional<CheckLine> ParseCheckLine(std::string_view line) {
    // A fresh Undecided form each call, so a lone line is read in either untagged form.
    UntaggedForm form = UntaggedForm::Undecided;
    return ParseCheckLine(line, form);
}

}  // namespace crc16sum
