// Checking a capture read from a file descriptor: its format told from its first bytes (or
// given), then its frames found as the bytes arrive; when the input pauses, what the bytes at hand
// decide is reported at once rather than after the next bytes.
#include "mavlink/capture.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "mavlink/capture_read.h"
#include "mavlink/checker.h"
#include "mavlink/pcap_capture.h"
#include "mavlink/pcapng_capture.h"
#include "mavlink/scanner.h"

namespace mavlink {
namespace {

// How long the input may stay silent before what it has brought is decided as it stands: short
// enough that a line comes well within a tenth of a second, long enough that a busy pipe or a
// serial link in the middle of a frame rarely looks silent.
constexpr int kPauseMilliseconds = 30;

// Whether reading `fd` would give something (bytes, the end, an error) within `milliseconds`.
// A signal counts as something: the read that follows sees whether it asks to stop.
bool Readable(int fd, int milliseconds) noexcept {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, milliseconds) != 0;
}

// Whether the input has paused: nothing to read now, nor after a short wait (what is found so
// far is sent on first).
bool Paused(int fd, const CheckOptions& options) {
    if (Readable(fd, 0)) return false;
    if (options.beforeRead) options.beforeRead();
    return !Readable(fd, kPauseMilliseconds);
}

// Between the scanner and the checker for a .tlog: fewer bytes than a time stamp, that could
// begin one, ending the capture after its last frame are a record cut inside its time stamp, a
// truncated record rather than garbage. The scanner reports them as garbage, last; so a shorter
// run of garbage waits for the next event, or the end, to tell whether it is that.
class TlogEnding final : public ScanSink {
public:
    explicit TlogEnding(Checker& checker) : checker_(checker) {}

    void OnFrame(const ScannedFrame& frame) override {
        Release();
        checker_.OnFrame(frame);
    }
    void OnGarbage(const GarbageRun& run) override {
        Release();
        if (run.length < kTlogPrefix) held_ = run;
        else checker_.OnGarbage(run);
    }
    // The capture ended after `size` bytes, of which `tail` are the last, up to kTlogPrefix.
    void End(std::uint64_t size, std::span<const std::uint8_t> tail) {
        if (held_ && held_->offset + held_->length == size && held_->length <= tail.size() &&
            PlausibleTlogStamp(tail.last(static_cast<std::size_t>(held_->length)))) {
            // No start byte: a record whose frame never began.
            ScannedFrame record;
            record.offset = held_->offset;
            record.status = FrameStatus::Truncated;
            record.headerComplete = false;
            record.needs = kTlogPrefix;
            record.has = static_cast<std::size_t>(held_->length);
            held_.reset();
            checker_.OnFrame(record);
        }
        Release();
    }

private:
    void Release() {
        if (held_) checker_.OnGarbage(*held_);
        held_.reset();
    }

    Checker& checker_;
    std::optional<GarbageRun> held_;
};

// The last bytes of a stream, as many as a time stamp.
class Tail {
public:
    void Add(std::span<const std::uint8_t> bytes) {
        size_ += bytes.size();
        for (const std::uint8_t b : bytes.last(std::min(bytes.size(), last_.size()))) {
            std::copy(last_.begin() + 1, last_.end(), last_.begin());
            last_.back() = b;
        }
    }
    std::uint64_t size() const noexcept { return size_; }
    std::span<const std::uint8_t> bytes() const noexcept {
        return std::span<const std::uint8_t>(last_).last(static_cast<std::size_t>(std::min<std::uint64_t>(size_, last_.size())));
    }

private:
    std::array<std::uint8_t, kTlogPrefix> last_{};
    std::uint64_t size_ = 0;
};

void CheckStream(int fd, std::span<const std::uint8_t> head, const MessageTable& table, const CheckOptions& options,
                 Pacer& pacer, Checker& checker, Summary& summary) {
    const bool tlog = summary.format == CaptureFormat::Tlog;
    TlogEnding ending(checker);
    Tail tail;
    Scanner scanner(table, tlog ? kTlogPrefix : 0, tlog ? static_cast<ScanSink&>(ending) : checker);
    scanner.SetKey(options.key);
    scanner.Begin();
    tail.Add(head);
    scanner.Feed(head);
    // Reading the first bytes may already have ended in an error or an interruption.
    while (summary.error.empty() && !summary.interrupted) {
        const std::span<std::uint8_t> room = scanner.Room(Scanner::kPiece);
        if (Paused(fd, options)) scanner.Settle();
        std::size_t got = 0;
        const ReadResult result = ReadSome(fd, room.data(), room.size(), options, got, &pacer);
        if (result == ReadResult::Data) {
            tail.Add(room.first(got));
            scanner.Commit(got);
            continue;
        }
        if (result == ReadResult::Error) summary.error = std::strerror(errno);
        if (result == ReadResult::Interrupted) summary.interrupted = true;
        break;
    }
    scanner.End();
    ending.End(tail.size(), tail.bytes());
}

}  // namespace

Summary CheckCapture(int fd, const MessageTable& table, const CheckOptions& options, CaptureListener& listener) {
    Summary summary;
    Checker checker(listener, summary);
    Pacer pacer(options, [&] {
        if (options.onInterval) options.onInterval(summary);
    });
    // The first bytes, as many as telling the format takes (none when it is given). When the
    // input pauses, they tell it as they are, once they hold a time stamp and a start byte: a
    // .tlog's first record may be all there is for a while.
    std::array<std::uint8_t, kDetectBytes> head{};
    std::size_t held = 0;
    std::optional<CaptureFormat> format = options.format;
    while (!format && held < head.size() &&
           !(format = DetectCaptureFormat(std::span<const std::uint8_t>(head.data(), held), false))) {
        if (held > kTlogPrefix && Paused(fd, options)) {
            format = DetectCaptureFormat(std::span<const std::uint8_t>(head.data(), held), true);
            break;
        }
        std::size_t got = 0;
        const ReadResult result = ReadSome(fd, head.data() + held, head.size() - held, options, got, &pacer);
        if (result == ReadResult::Data) {
            held += got;
            continue;
        }
        if (result == ReadResult::Error) summary.error = std::strerror(errno);
        if (result == ReadResult::Interrupted) summary.interrupted = true;
        break;
    }
    const std::span<const std::uint8_t> start(head.data(), held);
    summary.format = format ? *format : *DetectCaptureFormat(start, true);
    if (summary.format == CaptureFormat::Raw || summary.format == CaptureFormat::Tlog)
        CheckStream(fd, start, table, options, pacer, checker, summary);
    else if (summary.error.empty() && !summary.interrupted && summary.format == CaptureFormat::Pcap)
        CheckPackets(fd, start, table, options, checker, summary);
    else if (summary.error.empty() && !summary.interrupted)
        CheckPcapngPackets(fd, start, table, options, checker, summary);
    checker.Finish();
    return summary;
}

}  // namespace mavlink
