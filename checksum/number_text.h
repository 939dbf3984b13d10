// The check value as the window and crc16sum write it.
#pragma once

#include <cstdint>
#include <string>

namespace checksum {

// A 16-bit value as exactly four upper-case hex digits: 0x0A5C gives "0A5C".
std::string ToHex4(std::uint16_t value);
// A 16-bit value in decimal, unsigned, without leading zeros or grouping: 0x1995 gives "6549".
std::string ToDecimal(std::uint16_t value);

}  // namespace checksum
