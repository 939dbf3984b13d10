// A deliberately plain bit-by-bit CRC-16/MCRF4XX for the tests to compare the engine against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace testing_support {

inline std::uint16_t ReferenceRegister(const std::string& data, std::uint16_t reg = 0xFFFF) {
    for (unsigned char byte : data) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool feedback = ((reg ^ (byte >> bit)) & 1U) != 0;
            reg = static_cast<std::uint16_t>(reg >> 1);
            if (feedback) reg ^= 0x8408;
        }
    }
    return reg;
}

inline std::string RandomBytes(std::size_t n, std::mt19937_64& rng) {
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

}  // namespace testing_support
