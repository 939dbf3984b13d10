// Throughput of the engine and of the hex text handling.
//   build/bench/checksum_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "checksum/checksum.h"

namespace {

std::string RandomBytes(std::size_t n) {
    std::mt19937_64 rng(42);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

void BM_Engine(benchmark::State& state) {
    const std::string data = RandomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(checksum::Calcu_crc_kermit(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Engine)->Arg(64)->Arg(4 << 10)->Arg(1 << 20);

// About 3 MiB of text: a 1 MiB dump typed as space-separated pairs, with some odd groups and
// comma runs so that the grouping work is exercised too.
std::string HexDump() {
    const std::string bytes = RandomBytes(1 << 20);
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

void BM_FormatHexData(benchmark::State& state) {
    const std::string dump = HexDump();
    for (auto _ : state) {
        std::string text = dump;
        benchmark::DoNotOptimize(checksum::FormatHexData(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dump.size()));
}
BENCHMARK(BM_FormatHexData)->Unit(benchmark::kMillisecond);

void BM_ConvHexToString(benchmark::State& state) {
    const std::string dump = HexDump();
    std::string bytes;
    for (auto _ : state) {
        checksum::ConvHexToString(dump, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dump.size()));
}
BENCHMARK(BM_ConvHexToString)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
