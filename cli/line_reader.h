// Reads a file line by line in bounded memory: each line is handed over as soon as its end has
// been read, so a list that arrives slowly through a pipe is worked through as it comes, and a
// line longer than the bound is reported instead of being gathered without end.
#pragma once

#include <cstddef>
#include <string>

namespace crc16sum {

class LineReader {
public:
    enum class Status { Line, End, TooLong, Error };

    LineReader(int fd, std::size_t maxLine);

    // The next line, without its '\n'; the last line of a file need not end in one. TooLong for a
    // line of more than maxLine bytes (its '\n' not counted), Error (see error()) when reading
    // failed.
    Status Next(std::string& line);
    int error() const noexcept { return error_; }

private:
    static constexpr std::size_t kChunk = std::size_t{64} << 10;

    bool Fill();

    int fd_;
    std::size_t maxLine_;
    std::string buffer_;
    std::size_t start_ = 0;  // where the unread part of buffer_ begins
    bool end_ = false;
    int error_ = 0;
};

}  // namespace crc16sum
