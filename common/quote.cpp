#include "common/quote.h"

#include <cstring>
#include <cwchar>
#include <cwctype>

namespace common {
namespace {

// Characters that a shell treats specially anywhere in a word, and ':' that separates a name
// from the message that follows it.
bool SpecialAnywhere(char c) { return c != '\0' && std::strchr(" !\"$&'()*;<=>?[\\^`|:", c) != nullptr; }

// Splits the name into characters: each run of bytes that the locale reads as one printable
// character, or one byte that it does not (a control character, an invalid sequence).
struct Char {
    std::size_t length;
    bool printable;
};

Char Next(std::string_view s, std::size_t at, std::mbstate_t& state) {
    const auto u = static_cast<unsigned char>(s[at]);
    if (u < 0x80) return {1, u >= 0x20 && u < 0x7F};
    wchar_t wc = 0;
    const std::size_t n = std::mbrtowc(&wc, s.data() + at, s.size() - at, &state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
        state = std::mbstate_t{};
        return {1, false};
    }
    return {n, std::iswprint(static_cast<wint_t>(wc)) != 0};
}

void AppendEscaped(std::string& out, unsigned char c) {
    switch (c) {
        case '\a': out += "\\a"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        case '\v': out += "\\v"; return;
        default: break;
    }
    const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                          static_cast<char>('0' + (c & 7)), '\0'};
    out += octal;
}

// What a name holds that matters for quoting it.
struct Scan {
    bool special = false;      // a character that a shell would act on: quotes are needed
    bool unprintable = false;  // a character written as $'\n', $'\033'...
    bool singleQuote = false;
    // A character that double quotes would not keep as it is, or that coreutils keeps out of
    // them: a name with a single quote goes in double quotes only when it has none.
    bool unfitForDoubleQuotes = false;
};

// Whether the printable character `c`, at `index` in a name, may stand in double quotes.
bool FitsDoubleQuotes(char c, std::size_t index) {
    if (c == '#' || c == '~') return index == 0;
    return std::strchr("!\"$&()*;<=>?[\\^`{|}", c) == nullptr;
}

Scan ScanName(std::string_view name) {
    Scan scan;
    std::mbstate_t state{};
    for (std::size_t i = 0; i < name.size();) {
        const Char c = Next(name, i, state);
        const char first = name[i];
        if (!c.printable) scan.unprintable = true;
        else if (first == '\'') scan.singleQuote = true;
        else if (c.length == 1 && SpecialAnywhere(first)) scan.special = true;
        if (!c.printable || (c.length == 1 && !FitsDoubleQuotes(first, i))) scan.unfitForDoubleQuotes = true;
        i += c.length;
    }
    // '#' and '~' start a comment or a home directory only at the start of a word; a lone brace
    // is a shell keyword.
    if (!name.empty() && (name.front() == '#' || name.front() == '~' || name == "{" || name == "}")) scan.special = true;
    return scan;
}

std::string InQuotes(std::string_view name, const Scan& scan) {
    if (scan.singleQuote && !scan.unfitForDoubleQuotes) {
        std::string quoted(1, '"');
        quoted.append(name).push_back('"');
        return quoted;
    }

    std::string out = "'";
    std::mbstate_t state{};
    for (std::size_t i = 0; i < name.size();) {
        const Char c = Next(name, i, state);
        if (c.printable) {
            if (name[i] == '\'') out += "'\\''";
            else out.append(name.substr(i, c.length));
            i += c.length;
            continue;
        }
        // A run of unprintable bytes in one $'...' between the quoted parts.
        out += "'$'";
        while (i < name.size()) {
            const Char u = Next(name, i, state);
            if (u.printable) break;
            for (std::size_t k = 0; k < u.length; ++k) AppendEscaped(out, static_cast<unsigned char>(name[i + k]));
            i += u.length;
        }
        out += '\'';
        if (i == name.size()) return out;
        out += '\'';
    }
    out += '\'';
    return out;
}

}  // namespace

std::string QuoteName(std::string_view name) {
    if (name.empty()) return "''";
    const Scan scan = ScanName(name);
    if (!scan.special && !scan.unprintable && !scan.singleQuote) return std::string(name);
    return InQuotes(name, scan);
}

std::string QuoteAlways(std::string_view text) { return InQuotes(text, ScanName(text)); }

}  // namespace common
