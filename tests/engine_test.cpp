// Every engine path, forced in turn, against the plain bit-by-bit reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "checksum/crc.h"
#include "crc_reference.h"

using checksum::CrcEngine;
using testing_support::RandomBytes;
using testing_support::ReferenceRegister;

namespace checksum {
// gtest uses this to print a parameter, so failures and skips name the engine instead of dumping
// the struct's bytes; it sits in namespace checksum so argument-dependent lookup finds it.
void PrintTo(const CrcEngineInfo& e, std::ostream* os) { *os << e.name; }
}  // namespace checksum

namespace {

// Each instance gets one entry of the engine table, and its tests call that entry's engine
// directly rather than whichever engine is currently active.
class EnginePath : public ::testing::TestWithParam<checksum::CrcEngineInfo> {
protected:
    void SetUp() override {
        // An engine this CPU cannot run is skipped, not failed, so the suite passes on any CPU;
        // the EngineChoice tests below catch a probe that wrongly reports an engine as missing.
        if (!GetParam().available) GTEST_SKIP() << "this CPU cannot run " << GetParam().name;
    }
    // Whatever a test forced, the next one starts from the automatic choice.
    void TearDown() override { checksum::SetCrcEngine(CrcEngine::Automatic); }

    // The starting register is explicit, so a test can resume from a partial register, as the
    // streaming and combining tests do.
    std::uint16_t Run(std::uint16_t reg, const void* data, std::size_t size) const {
        return checksum::CrcUpdateWith(GetParam().engine, reg, data, size);
    }
};

TEST_P(EnginePath, AllLengthsUpTo2048AtEveryAlignment) {
    std::mt19937_64 rng(11);
    const std::string data = RandomBytes(2048, rng);
    // Offsets 0 to 63 put the data at every position relative to a 64-byte boundary, and the 64
    // spare bytes keep the longest copy in bounds: 63 + 2048 fits in 2112.
    alignas(64) static unsigned char buffer[2048 + 64];
    // Length 0 is included, for which the reference returns its starting register unchanged.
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
    // The lengths fall just below, on and just past round block sizes, plus large odd ones, so
    // each engine's handling of leftover bytes after its wide blocks is exercised.
    for (std::size_t length :
         {4095U, 4096U, 16383U, 16384U, 16465U, 20013U, 65536U, 65537U, 1000003U, 1048576U + 77U, 3000001U}) {
        const std::string data = RandomBytes(length, rng);
        // A random start shows the engine takes the register it is given, and the second assertion
        // covers the usual start.
        const auto reg = static_cast<std::uint16_t>(rng());
        ASSERT_EQ(Run(reg, data.data(), data.size()), ReferenceRegister(data, reg)) << "length " << length;
        ASSERT_EQ(Run(checksum::CrcInit, data.data(), data.size()), ReferenceRegister(data)) << "length " << length;
    }
}

// Fed in three pieces split anywhere: the register of the whole.
TEST_P(EnginePath, StreamingInPiecesSplitAnywhere) {
    std::mt19937_64 rng(13);
    const std::string data = RandomBytes(700, rng);
    const std::uint16_t whole = ReferenceRegister(data);
    for (std::size_t a = 0; a <= data.size(); ++a) {
        // Stepping b by 7 keeps the pairs near 35,000 instead of about 245,000; a still takes
        // every split, so empty first, middle and last pieces all occur.
        for (std::size_t b = a; b <= data.size(); b += 7) {
            std::uint16_t reg = Run(checksum::CrcInit, data.data(), a);
            reg = Run(reg, data.data() + a, b - a);
            reg = Run(reg, data.data() + b, data.size() - b);
            ASSERT_EQ(reg, whole) << "split at " << a << " and " << b;
        }
    }
}

TEST_P(EnginePath, CombineJoinsIndependentRegisters) {
    std::mt19937_64 rng(14);
    const std::string data = RandomBytes(5000, rng);
    const std::uint16_t whole = ReferenceRegister(data);
    for (std::size_t split = 0; split <= data.size(); split += 97) {
        const std::uint16_t a = Run(checksum::CrcInit, data.data(), split);
        const std::uint16_t b = Run(checksum::CrcInit, data.data() + split, data.size() - split);
        // The combine takes the second piece's length; both registers start from CrcInit, yet the
        // result must equal the register of the whole run.
        ASSERT_EQ(checksum::CrcCombine(a, b, data.size() - split), whole) << "split at " << split;
    }
    // Lengths of 0 on either side check that combining with an empty piece yields the other
    // register.
    for (std::size_t lengthA : {0U, 1U, 15U, 300U}) {
        for (std::size_t lengthB : {0U, 1U, 2U, 17U, 1000U, 70001U}) {
            const std::string a = RandomBytes(lengthA, rng);
            const std::string b = RandomBytes(lengthB, rng);
            const std::uint16_t regA = Run(checksum::CrcInit, a.data(), a.size());
            const std::uint16_t regB = Run(checksum::CrcInit, b.data(), b.size());
            ASSERT_EQ(checksum::CrcCombine(regA, regB, lengthB), ReferenceRegister(a + b))
                << "lengths " << lengthA << " and " << lengthB;
        }
    }
}

TEST_P(EnginePath, ForcedEngineServesCrcUpdate) {
    // Forcing must succeed here because SetUp already skipped unavailable engines; Automatic
    // resolves to a concrete engine, so it is not compared.
    ASSERT_TRUE(checksum::SetCrcEngine(GetParam().engine));
    if (GetParam().engine != CrcEngine::Automatic) {
        EXPECT_EQ(checksum::ActiveCrcEngine(), GetParam().engine);
    }
    std::mt19937_64 rng(15);
    // 5 MiB plus 3 bytes goes through CrcUpdate, the entry point that uses the forced engine.
    const std::string data = RandomBytes((5U << 20) + 3, rng);
    EXPECT_EQ(checksum::CrcUpdate(0x1234, data), ReferenceRegister(data, 0x1234));
    EXPECT_EQ(checksum::CheckValue("123456789"), 0x916F);
}

// One instance per table entry, each named after its entry, so a failure reads as the engine's
// name.
INSTANTIATE_TEST_SUITE_P(Crc, EnginePath, ::testing::ValuesIn(checksum::CrcEngines().begin(), checksum::CrcEngines().end()),
                         [](const auto& info) { return std::string(info.param.name); });

// The engine chosen automatically on a CPU whose engines the build knows: a probe that misses the
// CPU's instructions would otherwise only skip that engine's tests.
TEST(EngineChoice, TheKnownCpuGetsItsFastestEngine) {
    // The expected name comes from the environment; unset or empty means the test cannot judge
    // this CPU.
    const std::string expected = std::getenv("CRC16_EXPECTED_ENGINE") ? std::getenv("CRC16_EXPECTED_ENGINE") : "";
    if (expected.empty()) GTEST_SKIP() << "the build does not know this CPU";
    ASSERT_TRUE(checksum::SetCrcEngine(CrcEngine::Automatic));
    EXPECT_EQ(checksum::CrcEngineName(checksum::ActiveCrcEngine()), expected);
}

// On x86-64, what the engine table says this CPU runs agrees with the features that the kernel
// found and enabled (its flags in /proc/cpuinfo), an independent reading of the same CPUID bits
// and of the registers the system saves.
TEST(EngineChoice, ProbeAgreesWithTheKernelsCpuFlags) {
#if !defined(__x86_64__) || !defined(__linux__)
    GTEST_SKIP() << "the kernel's flags are read on x86-64 Linux";
#else
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    // Reads up to the first line starting with "flags"; only the first processor's flags are
    // taken.
    while (std::getline(cpuinfo, line) && !line.starts_with("flags")) {
    }
    ASSERT_TRUE(line.starts_with("flags")) << "no flags in /proc/cpuinfo";
    // Without a colon, find gives npos and npos + 1 wraps to 0, so the whole line, "flags"
    // included, would be split into words.
    std::istringstream words(line.substr(line.find(':') + 1));
    std::set<std::string> flags;
    for (std::string w; words >> w;) flags.insert(w);
    const auto has = [&](std::initializer_list<const char*> names) {
        return std::all_of(names.begin(), names.end(), [&](const char* n) { return flags.contains(n); });
    };
    // Pclmul counts as needing sse4_1 as well, and each wider engine needs all of that plus its
    // own flags.
    const bool pclmul = has({"pclmulqdq", "sse4_1"});
    EXPECT_EQ(checksum::CrcEngineAvailable(CrcEngine::Pclmul), pclmul);
    EXPECT_EQ(checksum::CrcEngineAvailable(CrcEngine::Vpclmul256), pclmul && has({"vpclmulqdq", "avx2"}));
    EXPECT_EQ(checksum::CrcEngineAvailable(CrcEngine::Vpclmul),
              pclmul && has({"vpclmulqdq", "avx512f", "avx512bw", "avx512vl"}));
#endif
}

// The names that --engine takes, written out: every engine has its own, and the table holds
// these engines and no other.
TEST(EngineNames, EachEngineByItsName) {
    // The complete name list; the checks below also require the engine table to have exactly this
    // many entries, each with the matching name.
    const std::pair<const char*, CrcEngine> names[] = {
        {"automatic", CrcEngine::Automatic}, {"portable", CrcEngine::Portable},     {"pclmul", CrcEngine::Pclmul},
        {"vpclmul", CrcEngine::Vpclmul},     {"vpclmul256", CrcEngine::Vpclmul256}, {"pmull", CrcEngine::Pmull},
    };
    for (const auto& [name, engine] : names) {
        EXPECT_EQ(checksum::CrcEngineFromName(name), engine) << name;
        EXPECT_STREQ(checksum::CrcEngineName(engine), name);
    }
    ASSERT_EQ(checksum::CrcEngines().size(), std::size(names));
    for (const checksum::CrcEngineInfo& e : checksum::CrcEngines()) {
        const auto named = std::find_if(std::begin(names), std::end(names), [&](const auto& n) { return n.second == e.engine; });
        ASSERT_NE(named, std::end(names)) << e.name;
        EXPECT_STREQ(e.name, named->first);
    }
    // Automatic is expected first and Portable last.
    EXPECT_EQ(checksum::CrcEngines().front().engine, CrcEngine::Automatic);
    EXPECT_EQ(checksum::CrcEngines().back().engine, CrcEngine::Portable);
    // Names must match exactly, case included, so "Portable", the empty string and near misses all
    // give nullopt.
    for (const char* unknown : {"avx9000", "", "Portable", "vpclmul2"})
        EXPECT_EQ(checksum::CrcEngineFromName(unknown), std::nullopt) << unknown;
    // Whatever was last set, the active engine reads as a concrete engine, never as Automatic.
    EXPECT_NE(checksum::ActiveCrcEngine(), CrcEngine::Automatic);
}

}  // namespace
