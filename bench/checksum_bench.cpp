// Throughput of the engine paths side by side with the packaged alternatives, and of the hex
// text handling.
//   build/bench/checksum_bench [--benchmark_filter=...]
// Each row's bytes_per_second is the figure to read; the Alternative rows also print
// ours_vs_this, the fastest engine's speed on the same size divided by theirs.
#include <benchmark/benchmark.h>

#include <boost/crc.hpp>
#include <chrono>
#include <generic_crc.h>
#include <isa-l/crc.h>
#include <map>
#include <random>
#include <string>

#include "checksum/checksum.h"
#include "checksum/hex_stream.h"

namespace {

using checksum::CrcEngine;

std::string RandomBytes(std::size_t n) {
    std::mt19937_64 rng(42);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

const std::string& Buffer(std::size_t size) {
    static std::map<std::size_t, std::string> buffers;
    auto& b = buffers[size];
    if (b.size() != size) b = RandomBytes(size);
    return b;
}

// The best time per byte of our fastest engine, per buffer size, for the ratios.
std::map<std::size_t, double>& FastestSecondsPerByte() {
    static std::map<std::size_t, double> seconds;
    return seconds;
}

void Engine(benchmark::State& state, CrcEngine engine) {
    if (!checksum::CrcEngineAvailable(engine)) {
        state.SkipWithError("this CPU cannot run the engine");
        return;
    }
    const std::string& data = Buffer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(checksum::CrcUpdateWith(engine, checksum::CrcInit, data.data(), data.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(64)->Arg(256)->Arg(1 << 10)->Arg(4 << 10)->Arg(1 << 20);
}

// One row per engine of the library's table.
const bool kEnginesRegistered = [] {
    for (const checksum::CrcEngineInfo& e : checksum::CrcEngines()) {
        if (e.engine == CrcEngine::Automatic) continue;
        benchmark::RegisterBenchmark((std::string("Engine/") + e.name).c_str(), Engine, e.engine)->Apply(Sizes);
    }
    return true;
}();

// A buffer much larger than the caches, on one core: bound by memory. (crc16sum's reading of a
// large file on several threads is timed by scripts/bench, beside cat.)
void LargeBuffer(benchmark::State& state) {
    const std::string& data = Buffer(std::size_t{256} << 20);
    for (auto _ : state) benchmark::DoNotOptimize(checksum::CrcUpdate(checksum::CrcInit, data.data(), data.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(LargeBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

void Report(benchmark::State& state, double secondsPerByte) {
    const auto size = static_cast<std::size_t>(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    auto& ours = FastestSecondsPerByte();
    if (ours.count(size) && secondsPerByte > 0) state.counters["ours_vs_this"] = secondsPerByte / ours[size];
}

template <typename Run>
double TimeLoop(benchmark::State& state, const std::string& data, Run run) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(run(data));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds / static_cast<double>(state.iterations()) / static_cast<double>(data.size());
}

void Fastest(benchmark::State& state) {
    const std::string& data = Buffer(static_cast<std::size_t>(state.range(0)));
    const double perByte = TimeLoop(state, data, [](const std::string& d) {
        return checksum::CrcUpdate(checksum::CrcInit, d.data(), d.size());
    });
    auto& best = FastestSecondsPerByte()[data.size()];
    if (best == 0 || perByte < best) best = perByte;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.SetLabel(checksum::CrcEngineName(checksum::ActiveCrcEngine()));
}
BENCHMARK(Fastest)->Apply(Sizes);

void Alternative_BoostCrc(benchmark::State& state) {
    using BoostMcrf4xx = boost::crc_optimal<16, 0x1021, 0xFFFF, 0, true, true>;
    BoostMcrf4xx check;
    check.process_bytes("123456789", 9);
    if (check.checksum() != 0x6F91) return state.SkipWithError("Boost.CRC gives a different CRC");
    const std::string& data = Buffer(static_cast<std::size_t>(state.range(0)));
    Report(state, TimeLoop(state, data, [](const std::string& d) {
               BoostMcrf4xx crc;
               crc.process_bytes(d.data(), d.size());
               return crc.checksum();
           }));
}
BENCHMARK(Alternative_BoostCrc)->Apply(Sizes);

void Alternative_Crcutil(benchmark::State& state) {
    // Reflected polynomial 0x8408 of degree 16, started from 0xFFFF, no inversion.
    using Crcutil = crcutil::GenericCrc<crcutil::uint64, crcutil::uint64, crcutil::uint64, 4>;
    static const Crcutil crc(0x8408, 16, false);
    if (crc.CrcDefault("123456789", 9, 0xFFFF) != 0x6F91) return state.SkipWithError("crcutil gives a different CRC");
    const std::string& data = Buffer(static_cast<std::size_t>(state.range(0)));
    Report(state, TimeLoop(state, data, [](const std::string& d) { return crc.CrcDefault(d.data(), d.size(), 0xFFFF); }));
}
BENCHMARK(Alternative_Crcutil)->Apply(Sizes);

// About 3 MiB of text: a 1 MiB dump typed as space-separated pairs, with some odd groups and
// comma runs so that the grouping work is exercised too.
std::string HexDump() {
    const std::string& bytes = Buffer(1 << 20);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (i != 0) text += (i % 64 == 0) ? ",, " : " ";
        if (i % 97 == 0) text += kDigits[b & 0xF];  // an odd group
        else {
            text += kDigits[b >> 4];
            text += kDigits[b & 0xF];
        }
    }
    return text;
}

void HexText_Normalise(benchmark::State& state) {
    const std::string dump = HexDump();
    for (auto _ : state) benchmark::DoNotOptimize(checksum::NormaliseHexText(dump));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dump.size()));
}
BENCHMARK(HexText_Normalise)->Unit(benchmark::kMillisecond);

void HexText_ToBytes(benchmark::State& state) {
    const std::string dump = HexDump();
    for (auto _ : state) benchmark::DoNotOptimize(checksum::HexTextToBytes(dump));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dump.size()));
}
BENCHMARK(HexText_ToBytes)->Unit(benchmark::kMillisecond);

// The command line's reading: straight from the text into the register, as crc16sum -x does.
void HexText_StreamedIntoCrc(benchmark::State& state) {
    const std::string dump = HexDump();
    for (auto _ : state) {
        checksum::HexTextCrc hex;
        hex.Feed(dump);
        benchmark::DoNotOptimize(hex.Finish());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dump.size()));
}
BENCHMARK(HexText_StreamedIntoCrc)->Unit(benchmark::kMillisecond);
// ISA-L's T10-DIF CRC is another 16-bit CRC (polynomial 0x8BB7, not reflected), but its
// carry-less-multiply code does the same folding work per byte: the yardstick for small buffers.
void Alternative_IsalCrc16T10dif(benchmark::State& state) {
    if (crc16_t10dif(0, reinterpret_cast<const unsigned char*>("123456789"), 9) != 0xD0DB)
        return state.SkipWithError("ISA-L gives a different CRC-16/T10-DIF");
    const std::string& data = Buffer(static_cast<std::size_t>(state.range(0)));
    Report(state, TimeLoop(state, data, [](const std::string& d) {
               return crc16_t10dif(0, reinterpret_cast<const unsigned char*>(d.data()), d.size());
           }));
}
BENCHMARK(Alternative_IsalCrc16T10dif)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
