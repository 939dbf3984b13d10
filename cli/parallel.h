// Reading a large file on several threads: the file is split into pieces, each read on a thread
// of its own where one can be had and on the calling thread where not, and the registers of the
// pieces are joined with CrcCombine, so any split gives the same register as one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace crc16sum {

struct Piece {
    std::uint64_t begin = 0;
    std::uint64_t length = 0;
};

// Below this a second thread costs more than it saves.
inline constexpr std::uint64_t kMinimumPiece = std::uint64_t{16} << 20;

// [0, size) in pieces of equal length, one per 16 MiB and at most `maxThreads` (at least one);
// the last one also takes the remainder.
std::vector<Piece> SplitForThreads(std::uint64_t size, unsigned maxThreads);

// The work on one piece.
class PieceWork {
public:
    // Does piece `i`. On a thread of its own (`ownThread`) it may lack what the piece needs (memory
    // for its buffer): it returns false, and the calling thread does the piece instead. On the
    // calling thread it must not fail. Runs on several threads at once: it neither throws nor
    // allocates through operator new, which would end the program where memory is short.
    virtual bool Do(std::size_t i, bool ownThread) noexcept = 0;

protected:
    ~PieceWork() = default;
};

// Does every piece i < count: piece 0 on the calling thread, every other one on a thread of its
// own while threads can be started, and on the calling thread once one cannot (a process or
// memory limit reached), or when its thread lacked what the piece needs. So a refused thread
// costs speed, never the result. Returns once all are done, with the number of threads that did
// pieces.
unsigned RunPieces(std::size_t count, PieceWork& work);

}  // namespace crc16sum
