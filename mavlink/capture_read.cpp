// A read of a capture's descriptor: retried after a signal, unless the signal raised the stop
// flag, which ends the capture there.
#include "mavlink/capture_read.h"

#include <cerrno>

#include "common/read.h"

namespace mavlink {

ReadResult ReadSome(int fd, std::uint8_t* buffer, std::size_t size, const CheckOptions& options, std::size_t& got) {
    if (options.beforeRead) options.beforeRead();
    const ssize_t n = common::ReadRetried(fd, buffer, size, options.stop);
    if (n > 0) {
        got = static_cast<std::size_t>(n);
        return ReadResult::Data;
    }
    if (n == 0) return ReadResult::End;
    return errno == EINTR ? ReadResult::Interrupted : ReadResult::Error;
}

}  // namespace mavlink
