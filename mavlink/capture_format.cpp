#include "mavlink/capture_format.h"

#include <algorithm>

namespace mavlink {
namespace {

// Whether the first `n` bytes (up to 8) can begin a time stamp between 2000 and 2100, in
// microseconds since 1970.
bool PlausibleStamp(const std::uint8_t* p, std::size_t n = 8) noexcept {
    constexpr std::uint64_t kFrom = 946'684'800'000'000ULL, kTo = 4'102'444'800'000'000ULL;
    std::uint64_t low = 0;
    for (std::size_t i = 0; i < n; ++i) low = low << 8 | p[i];
    const unsigned missing = 8 * static_cast<unsigned>(8 - n);
    if (missing == 64) return true;
    low <<= missing;
    const std::uint64_t high = missing == 0 ? low : low | ((std::uint64_t{1} << missing) - 1);
    return high >= kFrom && low < kTo;
}

// A time stamp and a frame start, then another time stamp and frame start after that frame:
// true or false, or nullopt while `head` is too short to tell and more may come.
std::optional<bool> LooksLikeTlog(std::span<const std::uint8_t> head, bool complete) noexcept {
    if (!PlausibleStamp(head.data(), std::min(head.size(), kTlogPrefix))) return false;
    if (head.size() < kTlogPrefix + 1) return complete ? std::optional<bool>(false) : std::nullopt;
    const FrameStart first = ReadFrameStart(head.data() + kTlogPrefix, head.size() - kTlogPrefix);
    if (first.kind == FrameStart::Kind::NotAFrame) return false;
    // What is here looks like a record; the next, once it is here, must look like one too.
    const std::size_t next = kTlogPrefix + first.header.size();
    if (first.kind == FrameStart::Kind::Incomplete || head.size() <= next + kTlogPrefix)
        return complete ? std::optional<bool>(true) : std::nullopt;
    return PlausibleStamp(head.data() + next) && IsStartByte(head[next + kTlogPrefix]);
}

}  // namespace

std::optional<CaptureFormat> DetectCaptureFormat(std::span<const std::uint8_t> head, bool complete) noexcept {
    if (head.size() < 4 && !complete) return std::nullopt;
    if (head.size() >= 4) {
        const std::uint32_t magic = static_cast<std::uint32_t>(head[0]) << 24 | static_cast<std::uint32_t>(head[1]) << 16 |
                                    static_cast<std::uint32_t>(head[2]) << 8 | head[3];
        // Microsecond and nanosecond pcap, in either byte order; pcapng's section header block.
        for (const std::uint32_t pcap : {0xA1B2C3D4U, 0xD4C3B2A1U, 0xA1B23C4DU, 0x4D3CB2A1U})
            if (magic == pcap) return CaptureFormat::Pcap;
        if (magic == 0x0A0D0D0AU) return CaptureFormat::Pcapng;
    }
    const auto tlog = LooksLikeTlog(head, complete);
    if (!tlog) return std::nullopt;
    return *tlog ? CaptureFormat::Tlog : CaptureFormat::Raw;
}

}  // namespace mavlink
