#include "mavlink/capture.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "mavlink/capture_read.h"
#include "mavlink/checker.h"
#include "mavlink/pcap_capture.h"
#include "mavlink/pcapng_capture.h"
#include "mavlink/scanner.h"

namespace mavlink {
namespace {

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

}  // namespace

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
    else if (summary.error.empty() && !summary.interrupted && summary.format == CaptureFormat::Pcap)
        CheckPackets(fd, start, table, options, checker, summary);
    else if (summary.error.empty() && !summary.interrupted)
        CheckPcapngPackets(fd, start, table, options, checker, summary);
    checker.Finish();
    return summary;
}

}  // namespace mavlink
