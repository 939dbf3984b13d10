// Parsing the values of stored layout settings; a malformed value throws std::invalid_argument
// that names the control and the setting.
#pragma once

#include <charconv>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vcl {

inline int ParseInt(const std::string& control, std::string_view name, std::string_view value) {
    int result = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
    if (error != std::errc() || end != value.data() + value.size() || value.empty())
        throw std::invalid_argument(control + ": " + std::string(name) + " is not a number: '" + std::string(value) + "'");
    return result;
}

inline bool ParseBool(const std::string& control, std::string_view name, std::string_view value) {
    if (value == "True") return true;
    if (value == "False") return false;
    throw std::invalid_argument(control + ": " + std::string(name) + " must be True or False: '" + std::string(value) + "'");
}

}  // namespace vcl
