// The check value as the window and crc16sum write it.
#include "checksum/number_text.h"

#include "checksum/hex_digit.h"

namespace checksum {

std::string ToHex4(std::uint16_t value) {
    return {kHexDigits[(value >> 12) & 0xF], kHexDigits[(value >> 8) & 0xF], kHexDigits[(value >> 4) & 0xF],
            kHexDigits[value & 0xF]};
}

std::string ToDecimal(std::uint16_t value) { return std::to_string(value); }

}  // namespace checksum
