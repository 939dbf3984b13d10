/*
 * Computes the 16-bit CRC by sending each update to one of several routines, chosen by probing the
 * CPU, and joins the registers of split buffers algebraically. Two atomics hold the chosen engine
 * and its routine. They start at Automatic and at a resolver that, on the first CrcUpdate, probes
 * the CPU, stores the fastest engine, and computes the result. SetCrcEngine replaces both atomics,
 * while CrcUpdateWith picks a routine per call and leaves them alone. CrcUpdateParallel splits
 * large inputs, runs each piece after the first from CrcInit, and folds the pieces together with
 * CrcCombine.
 */
#include <algorithm>
#include <atomic>
#include <vector>

#include "checksum/checksum.h"
#include "checksum/parallel.h"
#include "checksum/crc_engines.h"

namespace checksum {
namespace {

using UpdateFunction = std::uint16_t (*)(std::uint16_t, const unsigned char*, std::size_t) noexcept;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CRC16_HAVE_X86_ENGINES 1
#endif

bool CpuRuns(CrcEngine engine) noexcept {
    switch (engine) {
        case CrcEngine::Automatic:
        case CrcEngine::Portable:
            return true;
#ifdef CRC16_HAVE_X86_ENGINES
        case CrcEngine::Pclmul:
            return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
        // Both wide engines also require everything Pclmul needs.
        case CrcEngine::Vpclmul:
            // GCC's and clang's probe also check that the OS saves the AVX-512 state.
            return CpuRuns(CrcEngine::Pclmul) && __builtin_cpu_supports("vpclmulqdq") &&
                   __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vl");
        case CrcEngine::Vpclmul256:
            return CpuRuns(CrcEngine::Pclmul) && __builtin_cpu_supports("vpclmulqdq") &&
                   __builtin_cpu_supports("avx2");
#else
        case CrcEngine::Pclmul:
        case CrcEngine::Vpclmul:
        case CrcEngine::Vpclmul256:
            return false;
#endif
    }
    // Reached only for a value outside the enumerators.
    return false;
}

CrcEngine Fastest() noexcept {
    for (CrcEngine e : {CrcEngine::Vpclmul, CrcEngine::Vpclmul256, CrcEngine::Pclmul})
        if (CpuRuns(e)) return e;
    return CrcEngine::Portable;
}

UpdateFunction FunctionOf(CrcEngine engine) noexcept {
    switch (engine) {
#ifdef CRC16_HAVE_X86_ENGINES
        case CrcEngine::Vpclmul: return detail::CrcUpdateVpclmul;
        case CrcEngine::Vpclmul256: return detail::CrcUpdateVpclmul256;
        case CrcEngine::Pclmul: return detail::CrcUpdatePclmul;
#endif
        // Automatic, Portable and, on builds without the x86 engines, every other value map to the
        // portable routine.
        default: return detail::CrcUpdatePortable;
    }
}

// The CPU is probed once, at the first call; the chosen engine is kept here. Both start out
// constant-initialised, so a call costs one load and an indirect call, with no guard.
std::uint16_t ResolveAndUpdate(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept;

constinit std::atomic<CrcEngine> gEngine{CrcEngine::Automatic};
constinit std::atomic<UpdateFunction> gUpdate{&ResolveAndUpdate};

// The two stores are separate, so a concurrent reader may briefly see one of them updated before
// the other.
void Use(CrcEngine engine) noexcept {
    gEngine.store(engine, std::memory_order_relaxed);
    gUpdate.store(FunctionOf(engine), std::memory_order_relaxed);
}

std::uint16_t ResolveAndUpdate(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept {
    Use(Fastest());
    // This first call computes directly, while the stored routine serves every later CrcUpdate.
    // Concurrent first calls each probe and store the same values.
    return FunctionOf(Fastest())(reg, p, n);
}

}  // namespace

bool CrcEngineAvailable(CrcEngine engine) noexcept {
    // The table is computed on the first call and indexed by the enum's numeric value, so its
    // entries follow the order of the enumerators.
    static const bool available[] = {true, true, CpuRuns(CrcEngine::Pclmul), CpuRuns(CrcEngine::Vpclmul),
                                     CpuRuns(CrcEngine::Vpclmul256)};
    return available[static_cast<int>(engine)];
}

CrcEngine ActiveCrcEngine() noexcept {
    const CrcEngine engine = gEngine.load(std::memory_order_relaxed);
    // Before the first update or SetCrcEngine, this reports the engine that would be chosen
    // without storing it.
    return engine == CrcEngine::Automatic ? Fastest() : engine;
}

bool SetCrcEngine(CrcEngine engine) noexcept {
    // An unavailable engine leaves the current choice unchanged and returns false.
    if (!CrcEngineAvailable(engine)) return false;
    // Automatic is resolved here, so gEngine only ever returns to Automatic by never being set.
    if (engine == CrcEngine::Automatic) engine = Fastest();
    Use(engine);
    return true;
}

const char* CrcEngineName(CrcEngine engine) noexcept {
    switch (engine) {
        case CrcEngine::Automatic: return "automatic";
        case CrcEngine::Portable: return "portable";
        case CrcEngine::Pclmul: return "pclmul";
        case CrcEngine::Vpclmul: return "vpclmul";
        case CrcEngine::Vpclmul256: return "vpclmul256";
    }
    return "?";
}

// The match is exact and case-sensitive against CrcEngineName, so every name it produces
// round-trips, and any other text, "?" included, gives nullopt.
std::optional<CrcEngine> CrcEngineFromName(std::string_view name) noexcept {
    for (CrcEngine e : {CrcEngine::Automatic, CrcEngine::Portable, CrcEngine::Pclmul, CrcEngine::Vpclmul,
                        CrcEngine::Vpclmul256})
        if (name == CrcEngineName(e)) return e;
    return std::nullopt;
}

std::uint16_t CrcUpdate(std::uint16_t reg, const void* data, std::size_t size) noexcept {
    return gUpdate.load(std::memory_order_relaxed)(reg, static_cast<const unsigned char*>(data), size);
}

std::uint16_t CrcUpdateWith(CrcEngine engine, std::uint16_t reg, const void* data, std::size_t size) noexcept {
    // The global choice is neither read nor changed, and Automatic probes the CPU on every call.
    const UpdateFunction update = engine == CrcEngine::Automatic ? FunctionOf(Fastest()) : FunctionOf(engine);
    return update(reg, static_cast<const unsigned char*>(data), size);
}

std::uint16_t CrcUpdateParallel(std::uint16_t reg, const void* data, std::size_t size, unsigned threads) {
    // Below this a thread costs more than it saves.
    constexpr std::size_t kMinimumPiece = std::size_t{1} << 20;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // For 3.5 MiB and 8 threads, 3 pieces are used. Under 1 MiB, or with threads of 0, there is a
    // single plain CrcUpdate.
    const std::size_t count = std::clamp<std::size_t>(size / kMinimumPiece, 1, std::max(threads, 1U));
    if (count == 1) return CrcUpdate(reg, bytes, size);

    const std::vector<Piece> pieces = SplitEvenly(size, count);
    std::vector<std::uint16_t> registers(count);
    RunPieces(count, [&](std::size_t i) {
        registers[i] = CrcUpdate(i == 0 ? reg : CrcInit, bytes + pieces[i].begin, pieces[i].length);
    });
    std::uint16_t joined = registers[0];
    // Each later register started from CrcInit, as CrcCombine expects, and is joined left to right
    // using its own piece's length.
    for (std::size_t i = 1; i < count; ++i) joined = CrcCombine(joined, registers[i], pieces[i].length);
    return joined;
}

namespace {

// Polynomials modulo P in the reflected representation: bit 15 holds x^0, bit 0 holds x^15.
// Returns a * b mod P.
std::uint16_t MultiplyModP(std::uint16_t a, std::uint16_t b) noexcept {
    std::uint16_t product = 0;
    for (std::uint16_t m = 0x8000; m != 0; m >>= 1) {
        if (a & m) product ^= b;
        // Moving b one place toward bit 0 multiplies it by x. When bit 0 (x^15) was set, the
        // overflow to x^16 is reduced by XOR with CrcPoly.
        b = (b & 1U) ? static_cast<std::uint16_t>((b >> 1) ^ CrcPoly) : static_cast<std::uint16_t>(b >> 1);
    }
    return product;
}

// x^(8n) mod P: the operator that advances a register over n zero bytes.
std::uint16_t XPowEightNModP(std::uint64_t n) noexcept {
    std::uint16_t result = 0x8000;  // x^0
    std::uint16_t square = 0x0080;  // x^8
    for (; n != 0; n >>= 1) {
        // This is square-and-multiply over the bits of n. For n = 1 the result is 0x8000 times
        // 0x0080, which is 0x0080, that is x^8.
        if (n & 1U) result = MultiplyModP(result, square);
        square = MultiplyModP(square, square);
    }
    return result;
}

}  // namespace

// Feeding B into a register r is affine: f(r, B) = advance(r, |B|) ^ f(0, B). With
// regB = f(CrcInit, B) this gives f(regA, B) = advance(regA ^ CrcInit, |B|) ^ regB.
std::uint16_t CrcCombine(std::uint16_t regA, std::uint16_t regB, std::uint64_t lengthB) noexcept {
    // With lengthB 0, the power is 0x8000 (x^0), so the result is regA ^ CrcInit ^ regB, and an
    // empty B (regB = CrcInit) gives back regA.
    return static_cast<std::uint16_t>(MultiplyModP(XPowEightNModP(lengthB), regA ^ CrcInit) ^ regB);
}

// Always four uppercase digits, most significant first and zero-padded: 0x6F91 gives "6F91", and
// 10 gives "000A".
std::string ToHex4(std::uint16_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(value >> 12) & 0xF], kDigits[(value >> 8) & 0xF], kDigits[(value >> 4) & 0xF],
            kDigits[value & 0xF]};
}

// No padding: 0 gives "0", and 65535 gives "65535".
std::string ToDecimal(std::uint16_t value) { return std::to_string(value); }

}  // namespace checksum
