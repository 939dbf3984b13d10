// Tables for the slice-by-16 loop, computed by the compiler from CrcTable.
#pragma once

#include <array>
#include <cstdint>

#include "checksum/checksum.h"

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

}  // namespace checksum::detail
