// Reading a file descriptor when a signal may arrive: read(2) returns EINTR when a signal
// interrupts it before anything was read, and every read here is retried then, in this one
// place, unless the caller asked for the signal to end the wait.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstddef>

namespace common {

// read(2), retried after an interruption. With `stop`, an interruption (or a call) that finds
// the flag raised ends the wait instead: -1 with errno EINTR, nothing read.
ssize_t ReadRetried(int fd, void* buffer, std::size_t size, const volatile std::sig_atomic_t* stop = nullptr) noexcept;

// pread(2), retried after an interruption.
ssize_t PreadRetried(int fd, void* buffer, std::size_t size, off_t offset) noexcept;

}  // namespace common
