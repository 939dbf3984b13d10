// The engines, in one table from which everything else reads: the choice of the fastest, the
// names, and the function that CrcUpdate calls. An engine is added with its CrcEngine value, its
// row in kEngines (in order of speed), the probe that says whether this CPU runs it, and its
// function in crc_engines.h, which exists only where it is built (nullptr elsewhere).
#include <array>
#include <atomic>
#include <iterator>
#if defined(__aarch64__) && defined(__linux__)
#include <sys/auxv.h>
#endif

#include "checksum/crc.h"
#include "checksum/crc_engines.h"

namespace checksum {
namespace {

using UpdateFunction = std::uint16_t (*)(std::uint16_t, const unsigned char*, std::size_t) noexcept;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
bool CpuRunsPclmul() noexcept { return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"); }
// GCC's and clang's probes also check that the operating system saves the wider registers.
bool CpuRunsVpclmul() noexcept {
    return CpuRunsPclmul() && __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}
bool CpuRunsVpclmul256() noexcept {
    return CpuRunsPclmul() && __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx2");
}
#define CRC16_X86_ENGINE(function) detail::function
#else
bool CpuRunsPclmul() noexcept { return false; }
bool CpuRunsVpclmul() noexcept { return false; }
bool CpuRunsVpclmul256() noexcept { return false; }
#define CRC16_X86_ENGINE(function) nullptr
#endif
#if defined(__aarch64__) && defined(__linux__)
bool CpuRunsPmull() noexcept { return (getauxval(AT_HWCAP) & HWCAP_PMULL) != 0; }
#define CRC16_ARM_ENGINE(function) detail::function
#else
bool CpuRunsPmull() noexcept { return false; }
#define CRC16_ARM_ENGINE(function) nullptr
#endif
bool Always() noexcept { return true; }

struct Engine {
    CrcEngine engine;
    const char* name;
    bool (*cpuRuns)() noexcept;
    UpdateFunction update;  // nullptr for Automatic
};

// Automatic first; then from the fastest to the one that every CPU runs.
constexpr Engine kEngines[] = {
    {CrcEngine::Automatic, "automatic", Always, nullptr},
    {CrcEngine::Vpclmul, "vpclmul", CpuRunsVpclmul, CRC16_X86_ENGINE(CrcUpdateVpclmul)},
    {CrcEngine::Vpclmul256, "vpclmul256", CpuRunsVpclmul256, CRC16_X86_ENGINE(CrcUpdateVpclmul256)},
    {CrcEngine::Pclmul, "pclmul", CpuRunsPclmul, CRC16_X86_ENGINE(CrcUpdatePclmul)},
    {CrcEngine::Pmull, "pmull", CpuRunsPmull, CRC16_ARM_ENGINE(CrcUpdatePmull)},
    {CrcEngine::Portable, "portable", Always, detail::CrcUpdatePortable},
};
constexpr std::size_t kEngineCount = std::size(kEngines);

const Engine& EntryOf(CrcEngine engine) noexcept {
    for (const Engine& e : kEngines)
        if (e.engine == engine) return e;
    return kEngines[kEngineCount - 1];
}

// The CPU is probed once, at the first use.
const std::array<CrcEngineInfo, kEngineCount>& Infos() noexcept {
    static const auto infos = [] {
        std::array<CrcEngineInfo, kEngineCount> all{};
        for (std::size_t i = 0; i < kEngineCount; ++i)
            all[i] = {kEngines[i].engine, kEngines[i].name, kEngines[i].cpuRuns()};
        return all;
    }();
    return infos;
}

CrcEngine Fastest() noexcept {
    for (const CrcEngineInfo& e : Infos())
        if (e.engine != CrcEngine::Automatic && e.available) return e.engine;
    return CrcEngine::Portable;
}

UpdateFunction FunctionOf(CrcEngine engine) noexcept {
    return EntryOf(engine == CrcEngine::Automatic ? Fastest() : engine).update;
}

// The chosen engine. Both start out constant-initialised, so a call costs one load and an
// indirect call, with no guard; the first call chooses.
std::uint16_t ResolveAndUpdate(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept;

constinit std::atomic<CrcEngine> gEngine{CrcEngine::Automatic};
constinit std::atomic<UpdateFunction> gUpdate{&ResolveAndUpdate};

void Use(CrcEngine engine) noexcept {
    gEngine.store(engine, std::memory_order_relaxed);
    gUpdate.store(FunctionOf(engine), std::memory_order_relaxed);
}

std::uint16_t ResolveAndUpdate(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept {
    Use(Fastest());
    return gUpdate.load(std::memory_order_relaxed)(reg, p, n);
}

}  // namespace

std::span<const CrcEngineInfo> CrcEngines() noexcept { return Infos(); }

bool CrcEngineAvailable(CrcEngine engine) noexcept {
    for (const CrcEngineInfo& e : Infos())
        if (e.engine == engine) return e.available;
    return false;
}

CrcEngine ActiveCrcEngine() noexcept {
    const CrcEngine engine = gEngine.load(std::memory_order_relaxed);
    return engine == CrcEngine::Automatic ? Fastest() : engine;
}

bool SetCrcEngine(CrcEngine engine) noexcept {
    if (!CrcEngineAvailable(engine)) return false;
    Use(engine == CrcEngine::Automatic ? Fastest() : engine);
    return true;
}

const char* CrcEngineName(CrcEngine engine) noexcept { return EntryOf(engine).name; }

std::optional<CrcEngine> CrcEngineFromName(std::string_view name) noexcept {
    for (const Engine& e : kEngines)
        if (name == e.name) return e.engine;
    return std::nullopt;
}

std::uint16_t CrcUpdate(std::uint16_t reg, const void* data, std::size_t size) noexcept {
    return gUpdate.load(std::memory_order_relaxed)(reg, static_cast<const unsigned char*>(data), size);
}

std::uint16_t CrcUpdateWith(CrcEngine engine, std::uint16_t reg, const void* data, std::size_t size) noexcept {
    return FunctionOf(engine)(reg, static_cast<const unsigned char*>(data), size);
}

}  // namespace checksum
