// Reading the numbers and names that definition files and tables hold.
#pragma once

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace mavlink {

// A decimal number of digits only (no sign, no spaces), at most `max`.
inline std::optional<unsigned long> ParseDecimal(std::string_view s, unsigned long max) {
    unsigned long value = 0;
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size() || value > max) return std::nullopt;
    return value;
}

// Letters, digits and '_', not starting with a digit: what message and field names are, and
// what can be printed in a report as it stands.
inline bool IsIdentifier(std::string_view s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

}  // namespace mavlink
