// Tables for the slice-by-16 loop, computed by the compiler from CrcTable.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "checksum/crc.h"

namespace checksum::detail {

// SliceTables[k][i] is the register contribution of the byte value i followed by k zero bytes.
// Advancing a contribution over one more zero byte is one step of the byte-wise algorithm with
// a zero input byte: (r >> 8) ^ CrcTable[r & 0xFF].
using SliceTables = std::array<std::array<std::uint16_t, 256>, 16>;

constexpr SliceTables MakeSliceTables() {
    SliceTables t{};
    t[0] = CrcTable;
    for (std::size_t k = 1; k < t.size(); ++k)
        for (std::size_t i = 0; i < 256; ++i) {
            const std::uint16_t r = t[k - 1][i];
            t[k][i] = static_cast<std::uint16_t>((r >> 8) ^ CrcTable[r & 0xFF]);
        }
    return t;
}

inline constexpr SliceTables kSliceTables = MakeSliceTables();

namespace {  // internal linkage: each engine file compiles its own copy with its own flags

inline std::uint64_t LoadLittleEndian64(const unsigned char* p) noexcept {
    std::uint64_t v;
    __builtin_memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// One slice-by-16 step: the register after the 16 bytes at p.
//
// The CRC is linear over GF(2): the register after a block equals the XOR of the contributions
// of each input byte, each advanced over the bytes that follow it in the block, with the old
// register folded into the first two bytes (the register is 16 bits wide and the algorithm is
// reflected, so its low byte meets the first data byte and its high byte the second). Only
// those two lookups wait for the previous block; the other fourteen are summed first, which
// keeps the loop-carried chain short.
inline std::uint16_t SliceBy16Step(std::uint16_t reg, const unsigned char* p) noexcept {
    const auto& t = kSliceTables;
    const std::uint64_t lo = LoadLittleEndian64(p);
    const std::uint64_t hi = LoadLittleEndian64(p + 8);
    const std::uint16_t rest = static_cast<std::uint16_t>(
        t[13][(lo >> 16) & 0xFF] ^ t[12][(lo >> 24) & 0xFF] ^ t[11][(lo >> 32) & 0xFF] ^
        t[10][(lo >> 40) & 0xFF] ^ t[9][(lo >> 48) & 0xFF] ^ t[8][lo >> 56] ^ t[7][hi & 0xFF] ^
        t[6][(hi >> 8) & 0xFF] ^ t[5][(hi >> 16) & 0xFF] ^ t[4][(hi >> 24) & 0xFF] ^
        t[3][(hi >> 32) & 0xFF] ^ t[2][(hi >> 40) & 0xFF] ^ t[1][(hi >> 48) & 0xFF] ^ t[0][hi >> 56]);
    const unsigned head = static_cast<unsigned>(lo & 0xFFFF) ^ reg;
    return static_cast<std::uint16_t>(rest ^ t[15][head & 0xFF] ^ t[14][head >> 8]);
}

}  // namespace

}  // namespace checksum::detail
