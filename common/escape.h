// A byte that cannot be shown as it is, written as \xNN (two capital hex digits): in messages
// about hex text and in the text a CRC_EXTRA is computed over.
#pragma once

#include <string>

namespace common {

inline void AppendHexEscape(std::string& out, unsigned char byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    const char escape[] = {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
    out.append(escape, sizeof escape);
}

}  // namespace common
