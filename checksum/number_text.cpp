// The check value as the window and crc16sum write it.
#include "checksum/checksum.h"

namespace checksum {

std::string ToHex4(std::uint16_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(value >> 12) & 0xF], kDigits[(value >> 8) & 0xF], kDigits[(value >> 4) & 0xF],
            kDigits[value & 0xF]};
}

std::string ToDecimal(std::uint16_t value) { return std::to_string(value); }

}  // namespace checksum
