// The portable engine: slice-by-16.
//
// The CRC is linear over GF(2): the register after a block equals the XOR of the contributions
// of each input byte, each advanced over the bytes that follow it in the block, with the old
// register folded into the first two bytes (the register is 16 bits wide and the algorithm is
// reflected, so its low byte meets the first data byte and its high byte the second).
// Sixteen table lookups, independent of each other, therefore replace sixteen dependent steps.
#include <bit>
#include <cstring>

#include "checksum/crc_engines.h"
#include "checksum/crc_tables.h"

namespace checksum::detail {
namespace {

std::uint64_t LoadLittleEndian64(const unsigned char* p) noexcept {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

}  // namespace

std::uint16_t CrcUpdateBytewise(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept {
    for (; n != 0; --n, ++p) reg = static_cast<std::uint16_t>((reg >> 8) ^ CrcTable[(reg ^ *p) & 0xFF]);
    return reg;
}

std::uint16_t CrcUpdatePortable(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept {
    const auto& t = kSliceTables;
    for (; n >= 16; n -= 16, p += 16) {
        const std::uint64_t lo = LoadLittleEndian64(p);
        const std::uint64_t hi = LoadLittleEndian64(p + 8);
        // Only the first two bytes meet the register; the other fourteen lookups do not wait
        // for the previous block, so they are summed first and the loop-carried chain stays short.
        const std::uint16_t rest = static_cast<std::uint16_t>(
            t[13][(lo >> 16) & 0xFF] ^ t[12][(lo >> 24) & 0xFF] ^ t[11][(lo >> 32) & 0xFF] ^
            t[10][(lo >> 40) & 0xFF] ^ t[9][(lo >> 48) & 0xFF] ^ t[8][lo >> 56] ^ t[7][hi & 0xFF] ^
            t[6][(hi >> 8) & 0xFF] ^ t[5][(hi >> 16) & 0xFF] ^ t[4][(hi >> 24) & 0xFF] ^
            t[3][(hi >> 32) & 0xFF] ^ t[2][(hi >> 40) & 0xFF] ^ t[1][(hi >> 48) & 0xFF] ^ t[0][hi >> 56]);
        const unsigned head = static_cast<unsigned>(lo & 0xFFFF) ^ reg;
        reg = static_cast<std::uint16_t>(rest ^ t[15][head & 0xFF] ^ t[14][head >> 8]);
    }
    return CrcUpdateBytewise(reg, p, n);
}

}  // namespace checksum::detail
