// The portable engine: slice-by-16 (see crc_tables.h), then the same tables for the tail.
#include "checksum/crc_engines.h"
#include "checksum/crc_tables.h"

namespace checksum::detail {
namespace {

// The register after n < 16 bytes. As in SliceBy16Step, each byte's contribution is looked up
// at once, advanced over the bytes that follow it, and the register enters as an XOR into the
// first two bytes; so a frame's few last bytes cost independent lookups, not a chain of them.
std::uint16_t CrcUpdateTail(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept {
    const auto& t = kSliceTables;
    if (n < 2) return n == 0 ? reg : static_cast<std::uint16_t>((reg >> 8) ^ t[0][(reg ^ *p) & 0xFF]);
    std::uint16_t sum = t[n - 1][(reg ^ p[0]) & 0xFF] ^ t[n - 2][(reg >> 8) ^ p[1]];
    for (std::size_t i = 2; i < n; ++i) sum ^= t[n - 1 - i][p[i]];
    return sum;
}

}  // namespace

std::uint16_t CrcUpdatePortable(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept {
    for (; n >= 16; n -= 16, p += 16) reg = SliceBy16Step(reg, p);
    return CrcUpdateTail(reg, p, n);
}

}  // namespace checksum::detail
