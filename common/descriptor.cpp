/*
 * Opens files for reading as owned descriptors and moves them between owners, closing only the
 * ones it owns. OpenForReading keeps a new file off descriptors 0 to 2 by duplicating it above
 * standard error. The result holds either the descriptor or the errno value that refused it.
 */
#include "common/descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace common {

Descriptor Descriptor::OpenForReading(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && fd <= STDERR_FILENO) {
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        // errno is saved before close, which may change it, so a failed F_DUPFD_CLOEXEC reports
        // its own reason.
        const int error = errno;
        close(fd);
        if (moved < 0) return Descriptor(-1, false, error);
        fd = moved;
    }
    if (fd < 0) return Descriptor(-1, false, errno);
    return Descriptor(fd, true, 0);
}

Descriptor Descriptor::StandardInput() { return Descriptor(STDIN_FILENO, false, 0); }

Descriptor::Descriptor(Descriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), owned_(std::exchange(other.owned_, false)), error_(other.error_) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        owned_ = std::exchange(other.owned_, false);
        error_ = other.error_;
    }
    return *this;
}

Descriptor::~Descriptor() { Close(); }

void Descriptor::Close() noexcept {
    if (owned_ && fd_ >= 0) close(fd_);
    fd_ = -1;
    owned_ = false;
}

}  // namespace common
