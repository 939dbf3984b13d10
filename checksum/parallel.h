// Splitting the work on a long input across threads. The CRC of the pieces is joined with
// CrcCombine, so any split gives the same register as one pass over the whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace checksum {

struct Piece {
    std::uint64_t begin = 0;
    std::uint64_t length = 0;
};

// [0, size) in `count` (at least 1) pieces of equal length; the last one also takes the remainder.
std::vector<Piece> SplitEvenly(std::uint64_t size, std::size_t count);

// Runs work(i) for every i < count: piece 0 on the calling thread, every other one on a thread of
// its own where one can be started, and on the calling thread where not (a process or memory
// limit reached), so a refused thread costs speed, never the result. Returns once all are done,
// with the number of threads that ran pieces.
unsigned RunPieces(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace checksum
