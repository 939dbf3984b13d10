// CRC-16/MCRF4XX: the register, its engines, and the check value that the program shows.
//
// The catalogue parameters: width 16, polynomial 0x1021 (processed bit-reflected as 0x8408),
// initial register 0xFFFF, input and output reflected, no final XOR, check 0x6F91 over the
// ASCII digits "123456789".
//
// Two numbers are in play and are easy to confuse:
//  - the *register*: the CRC as catalogues print it (0x6F91 for "123456789");
//  - the *check value*: the register with its two bytes exchanged (0x916F). Written as four hex
//    digits it reads low byte first, which is the order in which the CRC travels on the wire
//    after the data it protects. Appending those two bytes to the data brings the register over
//    the longer data to zero.
//
// Strings here are 8-bit byte strings: every char is one byte, counted by the string's length,
// so 0x00 is data like any other byte and bytes of 0x80 and above count as unsigned values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace checksum {

// The generator polynomial 0x1021 with its bits reversed, as the reflected algorithm uses it.
inline constexpr std::uint16_t CrcPoly = 0x8408;
// The register before any byte has been processed.
inline constexpr std::uint16_t CrcInit = 0xFFFF;

namespace detail {
// Entry i is the register contribution of the byte value i: i shifted right eight times, each
// shift followed by an XOR with CrcPoly when the bit shifted out was 1.
constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t a = static_cast<std::uint16_t>(i);
        std::uint16_t b = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if ((a ^ b) & 1U)
                b = static_cast<std::uint16_t>((b >> 1) ^ CrcPoly);
            else
                b = static_cast<std::uint16_t>(b >> 1);
            a = static_cast<std::uint16_t>(a >> 1);
        }
        table[i] = b;
    }
    return table;
}
}  // namespace detail

// The byte-at-a-time table, computed by the compiler from CrcPoly.
inline constexpr std::array<std::uint16_t, 256> CrcTable = detail::MakeCrcTable();
static_assert(CrcTable[0x00] == 0x0000 && CrcTable[0x01] == 0x1189 && CrcTable[0x80] == 0x8408 &&
              CrcTable[0xFF] == 0x0F78);

// Streaming form: feeds `data` into a register and returns the register afterwards. Start with
// CrcInit; feeding a message in any number of pieces gives the same register as feeding it whole.
// Safe to call from several threads at once.
std::uint16_t CrcUpdate(std::uint16_t reg, const void* data, std::size_t size) noexcept;
inline std::uint16_t CrcUpdate(std::uint16_t reg, std::string_view data) noexcept {
    return CrcUpdate(reg, data.data(), data.size());
}

// The ways of computing the CRC. All give the same register; they differ in speed and in what
// the CPU must have. By default the fastest that this CPU runs is chosen once, at the first call.
enum class CrcEngine {
    Automatic,  // the fastest available
    Portable,   // slice-by-16 tables, any CPU
    Pclmul,     // carry-less multiplication, 128-bit (x86-64 with PCLMULQDQ)
    Vpclmul,    // carry-less multiplication, 512-bit (x86-64 with VPCLMULQDQ and AVX-512)
    Vpclmul256, // carry-less multiplication, 256-bit (x86-64 with VPCLMULQDQ and AVX2)
    Pmull,      // carry-less multiplication, 128-bit (arm64 with PMULL)
};

// One engine: its name (as --engine takes it) and whether this CPU can run it.
struct CrcEngineInfo {
    CrcEngine engine = CrcEngine::Automatic;
    const char* name = "";
    bool available = false;
};
// Every engine: Automatic first, then from the fastest to the portable one. The one list that
// names, choices, tests and benchmarks read.
std::span<const CrcEngineInfo> CrcEngines() noexcept;

// Whether this CPU can run `engine` (Automatic always can).
bool CrcEngineAvailable(CrcEngine engine) noexcept;
// The engine that CrcUpdate uses now (never Automatic).
CrcEngine ActiveCrcEngine() noexcept;
// Makes CrcUpdate use `engine` from now on, for tests, benchmarks and diagnostics; Automatic
// goes back to the fastest. Returns false, changing nothing, if the CPU cannot run it.
bool SetCrcEngine(CrcEngine engine) noexcept;
// "portable", "pclmul", "vpclmul", "vpclmul256", "pmull" ("automatic" for Automatic).
const char* CrcEngineName(CrcEngine engine) noexcept;
// The engine of that name, if any.
std::optional<CrcEngine> CrcEngineFromName(std::string_view name) noexcept;
// CrcUpdate by one particular engine, which must be available.
std::uint16_t CrcUpdateWith(CrcEngine engine, std::uint16_t reg, const void* data, std::size_t size) noexcept;

// The register of the message A followed by B, from the register of A (regA, started from
// CrcInit), the register of B alone (regB, also started from CrcInit) and B's length in bytes.
// Lets a large input be split into pieces that are computed independently.
std::uint16_t CrcCombine(std::uint16_t regA, std::uint16_t regB, std::uint64_t lengthB) noexcept;

// The register with its two bytes exchanged: the check value that the program shows.
constexpr std::uint16_t RegisterToCheckValue(std::uint16_t reg) noexcept {
    return static_cast<std::uint16_t>((reg << 8) | (reg >> 8));
}

// The check value of `data`: CRC-16/MCRF4XX with its bytes exchanged (0x1995 for 04 FF 21).
inline std::uint16_t CheckValue(std::string_view data) noexcept {
    return RegisterToCheckValue(CrcUpdate(CrcInit, data));
}

}  // namespace checksum
