// The portable engine: slice-by-16 (see crc_tables.h), bytes one at a time for the tail.
#include "checksum/crc_engines.h"
#include "checksum/crc_tables.h"

namespace checksum::detail {

std::uint16_t CrcUpdateBytewise(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept {
    for (; n != 0; --n, ++p) reg = static_cast<std::uint16_t>((reg >> 8) ^ CrcTable[(reg ^ *p) & 0xFF]);
    return reg;
}

std::uint16_t CrcUpdatePortable(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept {
    for (; n >= 16; n -= 16, p += 16) reg = SliceBy16Step(reg, p);
    return CrcUpdateBytewise(reg, p, n);
}

}  // namespace checksum::detail
