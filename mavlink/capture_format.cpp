// The format from the first bytes: pcap and pcapng by their magic numbers; a .tlog by two
// records in a row, each a plausible time stamp before a frame's start byte; raw otherwise.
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

std::uint64_t Stamp(const std::uint8_t* p) noexcept {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < kTlogPrefix; ++i) value = value << 8 | p[i];
    return value;
}

// Whether two .tlog records in a row begin at `at`: a plausible time stamp and a frame start,
// then, where that frame ends, another time stamp near the first and another frame start. True
// or false, or nullopt while `head` is too short to tell and more may come. When no more comes,
// one record reaching the end is enough at the start of the capture, never inside it.
std::optional<bool> RecordsAt(std::span<const std::uint8_t> head, std::size_t at, bool complete) noexcept {
    const std::uint8_t* p = head.data() + at;
    const std::size_t have = head.size() - at;
    const auto shortOfBytes = [&] { return complete ? std::optional<bool>(at == 0) : std::nullopt; };
    if (!PlausibleStamp(p, std::min(have, kTlogPrefix))) return false;
    if (have <= kTlogPrefix) return complete ? std::optional<bool>(false) : std::nullopt;
    const FrameStart first = ReadFrameStart(p + kTlogPrefix, have - kTlogPrefix);
    if (first.kind == FrameStart::Kind::NotAFrame) return false;
    if (first.kind == FrameStart::Kind::Incomplete) return shortOfBytes();
    const std::size_t next = kTlogPrefix + first.header.size();
    if (have <= next) return shortOfBytes();
    if (!PlausibleStamp(p + next, std::min(have - next, kTlogPrefix))) return false;
    if (have <= next + kTlogPrefix) return shortOfBytes();
    const std::uint64_t a = Stamp(p), b = Stamp(p + next);
    if ((a > b ? a - b : b - a) > kTlogRecordsApart) return false;
    return IsStartByte(p[next + kTlogPrefix]);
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
    // A record boundary lies within the longest record from the start.
    bool undecided = false;
    for (std::size_t at = 0; at < kMaxTlogRecord; ++at) {
        if (at >= head.size()) {
            undecided = !complete;
            break;
        }
        const std::optional<bool> records = RecordsAt(head, at, complete);
        if (records == true) return CaptureFormat::Tlog;
        if (!records) undecided = true;
    }
    if (undecided) return std::nullopt;
    return CaptureFormat::Raw;
}

bool PlausibleTlogStamp(std::span<const std::uint8_t> bytes) noexcept {
    return PlausibleStamp(bytes.data(), std::min(bytes.size(), kTlogPrefix));
}

}  // namespace mavlink
