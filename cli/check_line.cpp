#include "cli/check_line.h"

#include "checksum/checksum.h"

namespace crc16sum {
namespace {

std::optional<std::uint16_t> ParseHex4(std::string_view digits) {
    if (digits.size() != 4) return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else return std::nullopt;
        value = value * 16 + d;
    }
    return static_cast<std::uint16_t>(value);
}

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

}  // namespace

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

std::string DisplayName(std::string_view name) {
    if (!NeedsEscape(name)) return std::string(name);
    std::string shown(1, '\\');
    shown.append(Escape(name));
    return shown;
}

std::string FormatCheckLine(std::string_view name, std::uint16_t value, bool tagged, bool escapeNames,
                            bool binary) {
    const bool escape = escapeNames && NeedsEscape(name);
    const std::string shownName = escape ? Escape(name) : std::string(name);
    // The backslash that marks an escaped name starts the line.
    std::string line(escape ? "\\" : "");
    if (tagged) {
        line.append(kAlgorithmTag).append(" (").append(shownName).append(") = ").append(checksum::ToHex4(value));
    } else {
        line.append(checksum::ToHex4(value)).append(binary ? " *" : "  ").append(shownName);
    }
    return line;
}

std::optional<CheckLine> ParseCheckLine(std::string_view line, UntaggedForm& form) {
    if (line.find('\0') != std::string_view::npos) return std::nullopt;
    // Leading blanks are allowed, as is a CR left over from a CR LF line end.
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const bool escaped = !line.empty() && line.front() == '\\';
    if (escaped) line.remove_prefix(1);

    std::optional<std::uint16_t> value;
    std::string_view name;
    bool binary = false;
    if (line.starts_with(kAlgorithmTag) && line.substr(kAlgorithmTag.size()).starts_with(" (")) {
        const std::string_view rest = line.substr(kAlgorithmTag.size() + 2);
        const std::size_t close = rest.rfind(") = ");
        if (close == std::string_view::npos) return std::nullopt;
        name = rest.substr(0, close);
        value = ParseHex4(rest.substr(close + 4));
    } else {
        if (line.size() < 6 || (line[4] != ' ' && line[4] != '\t')) return std::nullopt;
        value = ParseHex4(line.substr(0, 4));
        name = line.substr(5);
        if (name == " " || name == "*") return std::nullopt;
        const bool oneBlank = name.size() == 1 || (name.front() != ' ' && name.front() != '*');
        if (oneBlank) {
            if (form == UntaggedForm::TwoBlanks) return std::nullopt;
            if (value) form = UntaggedForm::OneBlank;
        } else if (form != UntaggedForm::OneBlank) {
            binary = name.front() == '*';
            name.remove_prefix(1);
            if (value && !name.empty()) form = UntaggedForm::TwoBlanks;
        }
    }
    if (!value || name.empty()) return std::nullopt;
    if (!escaped) return CheckLine{std::string(name), *value, binary};
    auto unescaped = Unescape(name);
    if (!unescaped) return std::nullopt;
    return CheckLine{std::move(*unescaped), *value, binary};
}

std::optional<CheckLine> ParseCheckLine(std::string_view line) {
    UntaggedForm form = UntaggedForm::Undecided;
    return ParseCheckLine(line, form);
}

}  // namespace crc16sum
