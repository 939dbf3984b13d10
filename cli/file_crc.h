// The CRC register of a whole file or of standard input, read so that the CRC, not copying,
// sets the pace: large reads into a cache-sized buffer, and a big regular file split into pieces
// (one per 16 MiB, up to maxThreads) read and computed at once on separate cores, joined with
// CrcCombine. A piece whose thread cannot be started, or cannot get its buffer, is read by the
// calling thread.
#pragma once

#include <cstdint>
#include <string>

#include "checksum/crc.h"

namespace crc16sum {

struct FileCrc {
    std::uint16_t reg = checksum::CrcInit;
    std::uint64_t size = 0;
    int error = 0;          // an errno value, 0 on success
    std::string problem;    // a failure that has no errno value, e.g. a file that shrank
    unsigned threads = 1;   // how many threads read it
    bool ok() const { return error == 0 && problem.empty(); }
    // What went wrong, for a message.
    std::string ErrorText() const;
};

// For maxThreads: DefaultReadThreads(), asked only for a file big enough to be split (finding
// the number of cores reads a file of the system's, a cost that a run over small files need not
// pay).
inline constexpr unsigned kDefaultReadThreads = 0;

// "-" is standard input. Called from one thread at a time: the calling thread reads into a
// buffer of its own that is never refused, so that running short of memory costs threads, never
// the result.
FileCrc CrcOfFile(const std::string& name, unsigned maxThreads);

// How many threads a large file is read on: one per core, up to four.
unsigned DefaultReadThreads();

}  // namespace crc16sum
