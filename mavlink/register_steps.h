// The CRC register stepped over one byte, forwards and backwards, for reasoning about what a
// frame's CRC would have been.
//
// Feeding byte b into register r gives (r >> 8) ^ T[(r ^ b) & 0xFF] = Advance(r) ^ T[b], where
// Advance(r) = (r >> 8) ^ T[r & 0xFF] is the step over a zero byte. T is linear, so a change d
// in one byte changes the register n bytes later by Advance^n(T[d]). The 256 entries of T
// differ in their high bytes, so the high byte of an entry tells its index, and Advance can be
// undone.
#pragma once

#include <array>
#include <cstdint>

#include "checksum/crc.h"

namespace mavlink::detail {

constexpr std::uint16_t Advance(std::uint16_t r) noexcept {
    return static_cast<std::uint16_t>((r >> 8) ^ checksum::CrcTable[r & 0xFF]);
}

constexpr std::array<std::uint8_t, 256> MakeIndexByHighByte() {
    std::array<std::uint8_t, 256> index{};
    std::array<bool, 256> seen{};
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned high = checksum::CrcTable[i] >> 8;
        if (seen[high]) throw "two table entries share a high byte";
        seen[high] = true;
        index[high] = static_cast<std::uint8_t>(i);
    }
    return index;
}
inline constexpr std::array<std::uint8_t, 256> kIndexByHighByte = MakeIndexByHighByte();

// The index of the table entry `entry`, if it is one.
constexpr bool FindEntry(std::uint16_t entry, std::uint8_t& index) noexcept {
    index = kIndexByHighByte[entry >> 8];
    return checksum::CrcTable[index] == entry;
}

// The r with Advance(r) == v.
constexpr std::uint16_t Retreat(std::uint16_t v) noexcept {
    const std::uint8_t low = kIndexByHighByte[v >> 8];
    return static_cast<std::uint16_t>(((v ^ checksum::CrcTable[low]) << 8) | low);
}
static_assert(Advance(Retreat(0x1234)) == 0x1234 && Retreat(Advance(0xBEEF)) == 0xBEEF);

}  // namespace mavlink::detail
