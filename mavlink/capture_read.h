// Reading a capture's file descriptor: what is there now, with an interrupt that raised the
// stop flag ending the reading as if the capture ended there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mavlink/capture.h"

namespace mavlink {

enum class ReadResult { Data, End, Error, Interrupted };

// Reads what is there, up to `size` bytes, after calling options.beforeRead; a signal ends the
// reading only when it raised the stop flag.
ReadResult ReadSome(int fd, std::uint8_t* buffer, std::size_t size, const CheckOptions& options, std::size_t& got);

}  // namespace mavlink
