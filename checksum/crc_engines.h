// The engine paths behind CrcUpdate. Each takes a register and bytes and returns the register.
// The hardware paths exist only on their architecture (PMULL on arm64, the others on x86-64) and
// may be called only where the CPU has them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace checksum::detail {

// Every hardware path hands fewer bytes than this to the portable one.
inline constexpr std::size_t kPortableBelow = 16;

std::uint16_t CrcUpdatePortable(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept;
std::uint16_t CrcUpdatePclmul(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept;
std::uint16_t CrcUpdateVpclmul256(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept;
std::uint16_t CrcUpdateVpclmul(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept;
std::uint16_t CrcUpdatePmull(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept;

}  // namespace checksum::detail
