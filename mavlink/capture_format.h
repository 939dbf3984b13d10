// Telling a capture's format from its first bytes: pcap and pcapng by their magic numbers; a
// .tlog by two records in a row, starting within the first record's length (a .tlog cut from
// a longer one may start anywhere in a record): a plausible time stamp (between 2000 and 2100)
// and a frame's start byte, and where that frame ends another plausible time stamp, at most an
// hour from the first, and another start byte. Anything else is raw serial bytes, whose frames
// follow one another with no time stamp between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "mavlink/frame.h"

namespace mavlink {

enum class CaptureFormat { Raw, Tlog, Pcap, Pcapng };

inline constexpr std::pair<CaptureFormat, const char*> kCaptureFormatNames[] = {
    {CaptureFormat::Raw, "raw"},
    {CaptureFormat::Tlog, "tlog"},
    {CaptureFormat::Pcap, "pcap"},
    {CaptureFormat::Pcapng, "pcapng"},
};

// "raw", "tlog", "pcap", "pcapng".
inline const char* CaptureFormatName(CaptureFormat format) noexcept {
    for (const auto& [f, name] : kCaptureFormatNames)
        if (f == format) return name;
    return "raw";
}

inline std::optional<CaptureFormat> CaptureFormatFromName(std::string_view name) noexcept {
    for (const auto& [format, n] : kCaptureFormatNames)
        if (name == n) return format;
    return std::nullopt;
}

// What precedes each frame of a .tlog: a big-endian count of microseconds since 1970.
inline constexpr std::size_t kTlogPrefix = 8;
// The longest .tlog record.
inline constexpr std::size_t kMaxTlogRecord = kTlogPrefix + kMaxFrameSize;
// The furthest apart that two records in a row are taken to be, in microseconds: an hour.
inline constexpr std::uint64_t kTlogRecordsApart = 3'600'000'000ULL;

// The bytes DetectCaptureFormat looks at, at most: the first record boundary lies before the end
// of the longest record, and a record, the next one's time stamp and its start byte follow it.
inline constexpr std::size_t kDetectBytes = (kMaxTlogRecord - 1) + kMaxTlogRecord + kTlogPrefix + 1;
// The format that the first bytes of a capture show; nullopt while they are too few to tell
// and more may come. `complete`: there are no more (the capture is no longer, or enough was read).
std::optional<CaptureFormat> DetectCaptureFormat(std::span<const std::uint8_t> head, bool complete) noexcept;

// Whether `bytes` (up to 8) can begin a .tlog time stamp between 2000 and 2100.
bool PlausibleTlogStamp(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace mavlink
