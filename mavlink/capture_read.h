// Reading a capture's file descriptor: what is there now, with an interrupt that raised the
// stop flag ending the reading as if the capture ended there, and, for a live capture, its
// duration ending it and the summary so far given at its intervals.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "mavlink/capture.h"

namespace mavlink {

enum class ReadResult { Data, End, Error, Interrupted };

// Waits for a descriptor to be readable within the options' duration, calling `onInterval` at
// each of their intervals meanwhile. Without a duration or an interval it does not wait, unless
// told to `always`: the read that follows does. While it waits it looks at the stop flag at
// least every quarter of a second, so that a signal that came just before the wait began is
// not missed.
class Pacer {
public:
    Pacer(const CheckOptions& options, std::function<void()> onInterval, bool always = false);
    // Data when `fd` can be read (or has ended, or failed: the read will tell), End when the
    // duration is over, Interrupted when the stop flag is raised, Error when waiting failed.
    ReadResult Wait(int fd);

private:
    using Clock = std::chrono::steady_clock;
    const volatile std::sig_atomic_t* stop_;
    std::optional<Clock::time_point> deadline_, nextInterval_;
    std::chrono::milliseconds interval_{0};
    bool always_;
    std::function<void()> onInterval_;
};

// Reads what is there, up to `size` bytes, after calling options.beforeRead and waiting as
// `pacer` (if any) says; a signal ends the reading only when it raised the stop flag.
ReadResult ReadSome(int fd, std::uint8_t* buffer, std::size_t size, const CheckOptions& options, std::size_t& got,
                    Pacer* pacer = nullptr);

}  // namespace mavlink
