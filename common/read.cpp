/*
 * Both wrappers loop until the call ends in anything but an EINTR failure; only ReadRetried
 * consults the stop flag, before each attempt.
 */
#include "common/read.h"

#include <unistd.h>

#include <cerrno>

namespace common {

ssize_t ReadRetried(int fd, void* buffer, std::size_t size, const volatile std::sig_atomic_t* stop) noexcept {
    for (;;) {
        if (stop && *stop) {
            errno = EINTR;
            return -1;
        }
        const ssize_t got = read(fd, buffer, size);
        // Short reads, end of file and other errors go straight back to the caller.
        if (got >= 0 || errno != EINTR) return got;
    }
}

ssize_t PreadRetried(int fd, void* buffer, std::size_t size, off_t offset) noexcept {
    for (;;) {
        const ssize_t got = pread(fd, buffer, size, offset);
        if (got >= 0 || errno != EINTR) return got;
    }
}

}  // namespace common
