#include "cli/file_crc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <thread>
#include <vector>

#include "checksum/crc.h"
#include "cli/parallel.h"
#include "common/descriptor.h"
#include "common/read.h"

namespace crc16sum {

using common::Descriptor;

namespace {

// Large enough that system calls cost little, small enough to stay in the L2 cache while the
// CRC reads it back.
constexpr std::size_t kBufferSize = std::size_t{256} << 10;

// The calling thread's buffer, kept from file to file: many small files cost no allocation each,
// and it cannot be refused, so the calling thread can always read what the others could not.
// (A buffer per thread kept in thread_local storage would need glibc to register its destructor,
// which where memory is short ends the program.)
unsigned char* CallingThreadBuffer() {
    alignas(64) static unsigned char buffer[kBufferSize];
    return buffer;
}

// A buffer for a piece read on a thread of its own: from malloc, which says no by a null pointer
// rather than by an exception (nothrow new throws and catches inside, which where memory is short
// ends the program).
class PieceBuffer {
public:
    explicit PieceBuffer(bool wanted) noexcept
        : data_(wanted ? static_cast<unsigned char*>(std::malloc(kBufferSize)) : nullptr) {}
    PieceBuffer(const PieceBuffer&) = delete;
    PieceBuffer& operator=(const PieceBuffer&) = delete;
    ~PieceBuffer() { std::free(data_); }
    unsigned char* get() const noexcept { return data_; }

private:
    unsigned char* data_;
};

struct RangeResult {
    std::uint16_t reg = checksum::CrcInit;
    int error = 0;
    bool shrank = false;
};

// The register of bytes [begin, end) of a regular file, read with pread into `buffer`.
RangeResult CrcOfRange(int fd, unsigned char* buffer, std::uint64_t begin, std::uint64_t end) {
    RangeResult result;
    for (std::uint64_t offset = begin; offset < end;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, end - offset));
        const ssize_t got = common::PreadRetried(fd, buffer, want, static_cast<off_t>(offset));
        if (got < 0) {
            result.error = errno;
            return result;
        }
        if (got == 0) {
            result.shrank = true;
            return result;
        }
        result.reg = checksum::CrcUpdate(result.reg, buffer, static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
    }
    return result;
}

// Reads from the current position to the end of the input, feeding `crc`.
void ReadToEnd(int fd, FileCrc& crc) {
    unsigned char* const buffer = CallingThreadBuffer();
    for (;;) {
        const ssize_t got = common::ReadRetried(fd, buffer, kBufferSize);
        if (got < 0) {
            crc.error = errno;
            return;
        }
        if (got == 0) return;
        crc.reg = checksum::CrcUpdate(crc.reg, buffer, static_cast<std::size_t>(got));
        crc.size += static_cast<std::uint64_t>(got);
    }
}

void CrcOfRegularFile(int fd, std::uint64_t size, unsigned maxThreads, FileCrc& crc) {
    if (maxThreads == kDefaultReadThreads) maxThreads = size / kMinimumPiece >= 2 ? DefaultReadThreads() : 1;
    const std::vector<Piece> pieces = SplitForThreads(size, maxThreads);
    const std::size_t count = pieces.size();
    std::vector<RangeResult> results(count);
    struct Ranges final : PieceWork {
        int fd;
        const std::vector<Piece>& pieces;
        std::vector<RangeResult>& results;
        Ranges(int f, const std::vector<Piece>& p, std::vector<RangeResult>& r) : fd(f), pieces(p), results(r) {}
        bool Do(std::size_t i, bool ownThread) noexcept override {
            const PieceBuffer own(ownThread);
            unsigned char* const buffer = ownThread ? own.get() : CallingThreadBuffer();
            if (buffer == nullptr) return false;
            results[i] = CrcOfRange(fd, buffer, pieces[i].begin, pieces[i].begin + pieces[i].length);
            return true;
        }
    } ranges(fd, pieces, results);
    crc.threads = RunPieces(count, ranges);
    bool endedEarly = false;
    for (const auto& r : results) {
        if (r.error) {
            crc.error = r.error;
            return;
        }
        endedEarly |= r.shrank;
    }
    if (endedEarly) {
        // Either the file shrank under us, or it holds less than its size said (as a file that
        // a driver makes up as it is read may): that one is read again from the start, to its
        // real end.
        struct stat now {};
        if (fstat(fd, &now) != 0) {
            crc.error = errno;
        } else if (static_cast<std::uint64_t>(now.st_size) < size) {
            crc.problem = "file shrank while it was read";
        } else if (lseek(fd, 0, SEEK_SET) < 0) {
            crc.error = errno;
        } else {
            crc.threads = 1;
            ReadToEnd(fd, crc);
        }
        return;
    }
    crc.reg = results[0].reg;
    for (std::size_t i = 1; i < count; ++i) crc.reg = checksum::CrcCombine(crc.reg, results[i].reg, pieces[i].length);
    crc.size = size;
    // Whatever was appended since the size was taken is read too, as a plain read would.
    if (lseek(fd, static_cast<off_t>(size), SEEK_SET) < 0) {
        crc.error = errno;
        return;
    }
    ReadToEnd(fd, crc);
}

}  // namespace

std::string FileCrc::ErrorText() const { return problem.empty() ? std::strerror(error) : problem; }

unsigned DefaultReadThreads() {
    static const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
    return threads;
}

FileCrc CrcOfFile(const std::string& name, unsigned maxThreads) {
    FileCrc crc;
    const bool standardInput = name == "-";
    const Descriptor file = standardInput ? Descriptor::StandardInput() : Descriptor::OpenForReading(name);
    if (!file.ok()) {
        crc.error = file.error();
        return crc;
    }
    const int fd = file.get();
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        crc.error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        crc.error = EISDIR;
    } else if (S_ISREG(info.st_mode) && !standardInput && static_cast<std::uint64_t>(info.st_size) >= kBufferSize) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        CrcOfRegularFile(fd, static_cast<std::uint64_t>(info.st_size), maxThreads, crc);
    } else {
        // Input of unknown size, or a file that one buffer holds: read in order to its end.
        ReadToEnd(fd, crc);
    }
    return crc;
}

}  // namespace crc16sum
