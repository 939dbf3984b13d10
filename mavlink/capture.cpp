#include "mavlink/capture.h"

#include <pcap/pcap.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "mavlink/packet.h"
#include "mavlink/scanner.h"

namespace mavlink {
namespace {

constexpr std::size_t kTlogPrefix = 8;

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

enum class ReadResult { Data, End, Error, Interrupted };

// Reads what is there, up to `size` bytes; a signal ends the reading only when it raised the
// stop flag.
ReadResult ReadSome(int fd, std::uint8_t* buffer, std::size_t size, const CheckOptions& options, std::size_t& got) {
    if (options.beforeRead) options.beforeRead();
    for (;;) {
        if (options.stop && *options.stop) return ReadResult::Interrupted;
        const ssize_t n = read(fd, buffer, size);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return ReadResult::Data;
        }
        if (n == 0) return ReadResult::End;
        if (errno != EINTR) return ReadResult::Error;
    }
}

// Scanner results turned into events with their place in the file, counted, and diagnosed.
class Checker final : public ScanSink {
public:
    Checker(CaptureListener& listener, Summary& summary)
        : listener_(listener),
          summary_(summary),
          diagnosis_([&listener](const Event& e) { listener.OnEvent(e); }),
          goodFramesWanted_(listener.WantsGoodFrames()) {}

    // Offsets from now on count from `base` within packet `packet`.
    void Place(std::uint64_t packet, std::uint64_t base) {
        packet_ = packet;
        base_ = base;
    }

    void OnFrame(const ScannedFrame& frame) override {
        switch (frame.status) {
            case FrameStatus::Ok:
                ++summary_.ok;
                ++(frame.frame.header.version == 1 ? summary_.okV1 : summary_.okV2);
                if (frame.frame.header.isSigned()) ++summary_.okSigned;
                if (!goodFramesWanted_) {
                    diagnosis_.Pass();
                    return;
                }
                break;
            case FrameStatus::BadCrc: ++summary_.badCrc; break;
            case FrameStatus::UnknownId: ++summary_.unknownId; break;
            case FrameStatus::Truncated: ++summary_.truncated; break;
        }
        FrameEvent event{frame, packet_, Cause::None, {}};
        event.scanned.offset += base_;
        diagnosis_.Add(std::move(event));
    }

    void OnGarbage(const GarbageRun& run) override {
        summary_.garbageBytes += run.length;
        ++summary_.garbageRuns;
        diagnosis_.Add(GarbageEvent{{run.offset + base_, run.length}, packet_});
    }

    void Finish() {
        diagnosis_.Finish();
        for (const Agreement& agreement : diagnosis_.Agreements()) listener_.OnAgreement(agreement);
        listener_.OnSummary(summary_);
    }

private:
    CaptureListener& listener_;
    Summary& summary_;
    Diagnosis diagnosis_;
    const bool goodFramesWanted_;
    std::uint64_t packet_ = 0;
    std::uint64_t base_ = 0;
};

void CheckStream(int fd, std::span<const std::uint8_t> head, const MessageTable& table, const CheckOptions& options,
                 Checker& checker, Summary& summary) {
    Scanner scanner(table, summary.format == CaptureFormat::Tlog ? kTlogPrefix : 0, checker);
    scanner.Begin();
    scanner.Feed(head);
    // Reading the first bytes may already have ended in an error or an interruption.
    while (summary.error.empty() && !summary.interrupted) {
        const std::span<std::uint8_t> room = scanner.Room(Scanner::kPiece);
        std::size_t got = 0;
        const ReadResult result = ReadSome(fd, room.data(), room.size(), options, got);
        if (result == ReadResult::Data) {
            scanner.Commit(got);
            continue;
        }
        if (result == ReadResult::Error) summary.error = std::strerror(errno);
        if (result == ReadResult::Interrupted) summary.interrupted = true;
        break;
    }
    scanner.End();
}

// What libpcap reads: the bytes already taken to tell the format, then the rest of `fd`.
struct PcapSource {
    int fd;
    std::span<const std::uint8_t> head;
    const CheckOptions* options;
    bool interrupted = false;

    static ssize_t Read(void* cookie, char* buffer, std::size_t size) {
        auto& self = *static_cast<PcapSource*>(cookie);
        if (!self.head.empty()) {
            const std::size_t n = std::min(size, self.head.size());
            std::memcpy(buffer, self.head.data(), n);
            self.head = self.head.subspan(n);
            return static_cast<ssize_t>(n);
        }
        std::size_t got = 0;
        switch (ReadSome(self.fd, reinterpret_cast<std::uint8_t*>(buffer), size, *self.options, got)) {
            case ReadResult::Data: return static_cast<ssize_t>(got);
            case ReadResult::End: return 0;
            case ReadResult::Interrupted: self.interrupted = true; return -1;
            case ReadResult::Error: return -1;
        }
        return -1;
    }
};

void CheckPackets(int fd, std::span<const std::uint8_t> head, const MessageTable& table, const CheckOptions& options,
                  Checker& checker, Summary& summary) {
    PcapSource source{fd, head, &options};
    // The stream is libpcap's to close; closing it leaves the file descriptor open.
    FILE* stream = fopencookie(&source, "r", {&PcapSource::Read, nullptr, nullptr, nullptr});
    if (!stream) {
        summary.error = std::strerror(errno);
        return;
    }
    char error[PCAP_ERRBUF_SIZE] = "";
    const std::unique_ptr<pcap_t, void (*)(pcap_t*)> pcap(pcap_fopen_offline(stream, error), pcap_close);
    if (!pcap) {
        std::fclose(stream);
        summary.error = source.interrupted ? "" : error;
        summary.interrupted = source.interrupted;
        return;
    }
    const int linkType = pcap_datalink(pcap.get());
    if (!LinkTypeSupported(linkType)) {
        const char* name = pcap_datalink_val_to_name(linkType);
        summary.error = "link-layer type " + std::to_string(linkType) + (name ? std::string(" (") + name + ")" : "") +
                        " is not supported (only Ethernet, Linux cooked capture, loopback and raw IP)";
        return;
    }
    Scanner scanner(table, 0, checker);
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    for (;;) {
        const int got = pcap_next_ex(pcap.get(), &header, &data);
        if (got == PCAP_ERROR_BREAK) break;
        if (got != 1) {
            if (source.interrupted) summary.interrupted = true;
            else summary.error = "after packet " + std::to_string(summary.packets) + ": " + pcap_geterr(pcap.get());
            break;
        }
        ++summary.packets;
        const std::span<const std::uint8_t> packet(data, header->caplen);
        const auto datagram = FindUdpPayload(linkType, packet);
        if (!datagram) {
            ++summary.skippedPackets;
            continue;
        }
        ++summary.datagrams;
        checker.Place(summary.packets, datagram->offset);
        scanner.Begin();
        scanner.Feed(packet.subspan(datagram->offset, datagram->length));
        scanner.End();
    }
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

Summary CheckCapture(int fd, const MessageTable& table, const CheckOptions& options, CaptureListener& listener) {
    Summary summary;
    Checker checker(listener, summary);
    // The first bytes, as many as telling the format takes.
    std::array<std::uint8_t, kDetectBytes> head{};
    std::size_t held = 0;
    while (held < head.size() &&
           (options.format || !DetectCaptureFormat(std::span<const std::uint8_t>(head.data(), held), false))) {
        std::size_t got = 0;
        const ReadResult result = ReadSome(fd, head.data() + held, head.size() - held, options, got);
        if (result == ReadResult::Data) {
            held += got;
            continue;
        }
        if (result == ReadResult::Error) summary.error = std::strerror(errno);
        if (result == ReadResult::Interrupted) summary.interrupted = true;
        break;
    }
    const std::span<const std::uint8_t> start(head.data(), held);
    summary.format = options.format ? *options.format : *DetectCaptureFormat(start, true);
    if (summary.format == CaptureFormat::Raw || summary.format == CaptureFormat::Tlog)
        CheckStream(fd, start, table, options, checker, summary);
    else if (summary.error.empty() && !summary.interrupted)
        CheckPackets(fd, start, table, options, checker, summary);
    checker.Finish();
    return summary;
}

}  // namespace mavlink
