// Telling a capture's format from its first bytes: pcap and pcapng by their magic numbers, a
// .tlog by a plausible time stamp (between 2000 and 2100) before a frame's start byte and
// another after that frame; anything else is raw serial bytes.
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

// The bytes DetectCaptureFormat looks at, at most: enough for two .tlog records.
inline constexpr std::size_t kDetectBytes = 2 * (8 + kMaxFrameSize);
// The format that the first bytes of a capture show; nullopt while they are too few to tell
// and more may come. `complete`: there are no more (the capture is no longer, or enough was read).
std::optional<CaptureFormat> DetectCaptureFormat(std::span<const std::uint8_t> head, bool complete) noexcept;

}  // namespace mavlink
