// File names in messages, quoted the way coreutils quotes them, so that a name holding a line
// break, an escape sequence or a carriage return cannot mangle the terminal, and a name that a
// shell would split or expand is shown as one word that can be pasted back into a command.
#pragma once

#include <string>
#include <string_view>

namespace common {

// The name as it stands when it needs no quoting ("firmware.bin"); otherwise in single quotes,
// with characters that the current locale cannot print written as $'\n', $'\033' and the like
// ("'a'$'\n''b'"), or in double quotes when a single quote is its only special character.
std::string QuoteName(std::string_view name);
// The same, but in quotes even when the text needs none: 'avx9000', ''.
std::string QuoteAlways(std::string_view text);

}  // namespace common
