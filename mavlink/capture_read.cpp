// A read of a capture's descriptor: retried after a signal, unless the signal raised the stop
// flag, which ends the capture there.
#include "mavlink/capture_read.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/read.h"

namespace mavlink {
namespace {

constexpr std::chrono::milliseconds kLookAtStop{250};

}  // namespace

Pacer::Pacer(const CheckOptions& options, std::function<void()> onInterval, bool always)
    : stop_(options.stop), always_(always), onInterval_(std::move(onInterval)) {
    const Clock::time_point start = Clock::now();
    if (options.duration) deadline_ = start + *options.duration;
    if (options.interval && options.interval->count() > 0) {
        interval_ = *options.interval;
        nextInterval_ = start + interval_;
    }
}

ReadResult Pacer::Wait(int fd) {
    if (!deadline_ && !nextInterval_ && !always_) return ReadResult::Data;
    for (;;) {
        if (stop_ && *stop_) {
            errno = EINTR;
            return ReadResult::Interrupted;
        }
        const Clock::time_point now = Clock::now();
        if (deadline_ && now >= *deadline_) return ReadResult::End;
        if (nextInterval_ && now >= *nextInterval_) {
            if (onInterval_) onInterval_();
            // Intervals missed while busy are not made up for.
            while (*nextInterval_ <= now) *nextInterval_ += interval_;
            continue;
        }
        Clock::time_point until = now + kLookAtStop;
        if (deadline_) until = std::min(until, *deadline_);
        if (nextInterval_) until = std::min(until, *nextInterval_);
        // Rounded up, so that the wait does not end just short of its time and spin.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), 1 << 30)));
        if (ready > 0) return ReadResult::Data;
        if (ready < 0 && errno != EINTR) return ReadResult::Error;
    }
}

ReadResult ReadSome(int fd, std::uint8_t* buffer, std::size_t size, const CheckOptions& options, std::size_t& got,
                    Pacer* pacer) {
    if (options.beforeRead) options.beforeRead();
    if (pacer) {
        const ReadResult waited = pacer->Wait(fd);
        if (waited != ReadResult::Data) return waited;
    }
    const ssize_t n = common::ReadRetried(fd, buffer, size, options.stop);
    if (n > 0) {
        got = static_cast<std::size_t>(n);
        return ReadResult::Data;
    }
    if (n == 0) return ReadResult::End;
    // A terminal whose other end has gone (a USB adapter pulled, a pseudo-terminal closed)
    // answers EIO: the stream has ended.
    struct stat status {};
    if (errno == EIO && fstat(fd, &status) == 0 && S_ISCHR(status.st_mode)) return ReadResult::End;
    return errno == EINTR ? ReadResult::Interrupted : ReadResult::Error;
}

}  // namespace mavlink
