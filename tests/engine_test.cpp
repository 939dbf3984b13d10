// Every engine path, forced in turn, against the plain bit-by-bit reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "checksum/checksum.h"
#include "crc_reference.h"

using checksum::CrcEngine;
using testing_support::RandomBytes;
using testing_support::ReferenceRegister;

namespace checksum {
void PrintTo(const CrcEngineInfo& e, std::ostream* os) { *os << e.name; }
}  // namespace checksum

namespace {

class EnginePath : public ::testing::TestWithParam<checksum::CrcEngineInfo> {
protected:
    void SetUp() override {
        if (!GetParam().available) GTEST_SKIP() << "this CPU cannot run " << GetParam().name;
    }
    std::uint16_t Run(std::uint16_t reg, const void* data, std::size_t size) const {
        return checksum::CrcUpdateWith(GetParam().engine, reg, data, size);
    }
};

TEST_P(EnginePath, AllLengthsUpTo2048AtEveryAlignment) {
    std::mt19937_64 rng(11);
    const std::string data = RandomBytes(2048, rng);
    alignas(64) static unsigned char buffer[2048 + 64];
    for (std::size_t length = 0; length <= data.size(); ++length) {
        const std::uint16_t expected = ReferenceRegister(data.substr(0, length));
        for (std::size_t alignment = 0; alignment < 64; ++alignment) {
            std::copy_n(data.data(), length, buffer + alignment);
            ASSERT_EQ(Run(checksum::CrcInit, buffer + alignment, length), expected)
                << "length " << length << " alignment " << alignment;
        }
    }
}

TEST_P(EnginePath, LongRandomBuffersFromAnyRegister) {
    std::mt19937_64 rng(12);
    for (std::size_t length : {4095U, 16383U, 16384U, 16465U, 20013U, 65536U, 1048576U + 77U, 3000001U}) {
        const std::string data = RandomBytes(length, rng);
        const auto reg = static_cast<std::uint16_t>(rng());
        ASSERT_EQ(Run(reg, data.data(), data.size()), ReferenceRegister(data, reg)) << "length " << length;
    }
}

TEST_P(EnginePath, StreamingSplitAtEveryPoint) {
    std::mt19937_64 rng(13);
    const std::string data = RandomBytes(700, rng);
    const std::uint16_t whole = ReferenceRegister(data);
    for (std::size_t split = 0; split <= data.size(); ++split) {
        const std::uint16_t first = Run(checksum::CrcInit, data.data(), split);
        ASSERT_EQ(Run(first, data.data() + split, data.size() - split), whole) << "split at " << split;
    }
}

TEST_P(EnginePath, CombineOfTwoPiecesEqualsWhole) {
    std::mt19937_64 rng(14);
    const std::string data = RandomBytes(5000, rng);
    const std::uint16_t whole = ReferenceRegister(data);
    for (std::size_t split = 0; split <= data.size(); split += 97) {
        const std::uint16_t a = Run(checksum::CrcInit, data.data(), split);
        const std::uint16_t b = Run(checksum::CrcInit, data.data() + split, data.size() - split);
        ASSERT_EQ(checksum::CrcCombine(a, b, data.size() - split), whole) << "split at " << split;
    }
}

TEST_P(EnginePath, ForcedEngineServesCrcUpdateAndParallel) {
    ASSERT_TRUE(checksum::SetCrcEngine(GetParam().engine));
    if (GetParam().engine != CrcEngine::Automatic) {
        EXPECT_EQ(checksum::ActiveCrcEngine(), GetParam().engine);
    }
    std::mt19937_64 rng(15);
    const std::string data = RandomBytes((5U << 20) + 3, rng);
    const std::uint16_t expected = ReferenceRegister(data, 0x1234);
    EXPECT_EQ(checksum::CrcUpdate(0x1234, data), expected);
    for (unsigned threads : {1U, 2U, 3U, 8U})
        EXPECT_EQ(checksum::CrcUpdateParallel(0x1234, data.data(), data.size(), threads), expected) << threads;
    EXPECT_EQ(checksum::CheckValue("123456789"), 0x916F);
    checksum::SetCrcEngine(CrcEngine::Automatic);
}

INSTANTIATE_TEST_SUITE_P(Crc, EnginePath, ::testing::ValuesIn(checksum::CrcEngines().begin(), checksum::CrcEngines().end()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EngineNames, RoundTrip) {
    ASSERT_EQ(checksum::CrcEngines().size(), 5U);
    for (const checksum::CrcEngineInfo& e : checksum::CrcEngines()) {
        EXPECT_EQ(checksum::CrcEngineFromName(e.name), e.engine);
        EXPECT_STREQ(checksum::CrcEngineName(e.engine), e.name);
    }
    EXPECT_EQ(checksum::CrcEngineFromName("avx9000"), std::nullopt);
    EXPECT_NE(checksum::ActiveCrcEngine(), CrcEngine::Automatic);
}

}  // namespace
