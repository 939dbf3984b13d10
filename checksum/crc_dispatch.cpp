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
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#endif

#include "checksum/crc.h"
#include "checksum/crc_engines.h"

namespace checksum {
namespace {

using UpdateFunction = std::uint16_t (*)(std::uint16_t, const unsigned char*, std::size_t) noexcept;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// What the x86-64 engines need of the CPU, and that the operating system saves the wider
// registers they use, read with three CPUID leaves and XGETBV. (GCC's __builtin_cpu_supports
// would do, but brings in the run time's probe of every feature, which runs as every program
// starts, whether a CRC is computed or not, and costs much of a short run's start-up under a
// hypervisor, where each CPUID traps.)
struct X86Features {
    bool pclmul = false, sse41 = false, vpclmulqdq = false, avx2 = false, avx512 = false;
};

X86Features ProbeX86() noexcept {
    X86Features f;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return f;
    f.pclmul = (ecx & (1U << 1)) != 0;
    f.sse41 = (ecx & (1U << 19)) != 0;
    const bool osSavesState = (ecx & (1U << 27)) != 0, avx = (ecx & (1U << 28)) != 0;
    std::uint64_t xcr0 = 0;
    if (osSavesState) {
        unsigned low = 0, high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        xcr0 = (std::uint64_t{high} << 32) | low;
    }
    const bool ymm = avx && (xcr0 & 0x6) == 0x6;       // SSE and AVX state
    const bool zmm = ymm && (xcr0 & 0xE0) == 0xE0;     // and opmask, ZMM 0-15 and ZMM 16-31
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return f;
    f.vpclmulqdq = ymm && (ecx & (1U << 10)) != 0;
    f.avx2 = ymm && (ebx & (1U << 5)) != 0;
    const unsigned avx512fBwVl = (1U << 16) | (1U << 30) | (1U << 31);
    f.avx512 = zmm && (ebx & avx512fBwVl) == avx512fBwVl;
    return f;
}

const X86Features& X86() noexcept {
    static const X86Features features = ProbeX86();
    return features;
}

bool CpuRunsPclmul() noexcept { return X86().pclmul && X86().sse41; }
bool CpuRunsVpclmul() noexcept { return CpuRunsPclmul() && X86().vpclmulqdq && X86().avx512; }
bool CpuRunsVpclmul256() noexcept { return CpuRunsPclmul() && X86().vpclmulqdq && X86().avx2; }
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
    // Bytes that every engine would hand to the portable one need no choice yet: a run that
    // computes no more (a short string, a small file) never probes the CPU.
    if (n < detail::kPortableBelow) return detail::CrcUpdatePortable(reg, p, n);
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
