// Reading a large file on several threads: the file is split into pieces, each read on a thread
// of its own where one can be had and on the calling thread where not, and the registers of the
// pieces are joined with CrcCombine, so any split gives the same register as one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace crc16sum {

struct Piece {
    std::uint64_t begin = 0;
    std::uint64_t length = 0;
};

// [0, size) in pieces of equal length, one per 16 MiB and at most `maxThreads` (at least one);
// the last one also takes the remainder.
std::vector<Piece> SplitForThreads(std::uint64_t size, unsigned maxThreads);

// Runs work(i) for every i < count: piece 0 on the calling thread, every other one on a thread
// of its own while threads can be started, and on the calling thread once one cannot (a process
// or memory limit reached). work(i) returns false when its thread lacks what the piece needs
// (memory for its buffer); the calling thread then does that piece itself. So a refused thread
// costs speed, never the result. Returns once all are done, with the number of threads that did
// pieces.
unsigned RunPieces(std::size_t count, const std::function<bool(std::size_t)>& work);

}  // namespace crc16sum
