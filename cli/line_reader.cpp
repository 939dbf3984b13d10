#include "cli/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/read.h"

namespace crc16sum {

LineReader::LineReader(int fd, std::size_t maxLine) : fd_(fd), maxLine_(maxLine) {}

bool LineReader::Fill() {
    // Drop what has been handed over, then read what the input has now (no more than a chunk:
    // a pipe gives what it holds, and the lines in it are worked through before waiting again).
    buffer_.erase(0, start_);
    start_ = 0;
    const std::size_t old = buffer_.size();
    buffer_.resize(old + kChunk);
    const ssize_t got = common::ReadRetried(fd_, buffer_.data() + old, kChunk);
    if (got < 0) {
        error_ = errno;
        buffer_.resize(old);
        return false;
    }
    buffer_.resize(old + static_cast<std::size_t>(got));
    if (got == 0) end_ = true;
    return true;
}

LineReader::Status LineReader::Next(std::string& line) {
    std::size_t searched = 0;
    for (;;) {
        const std::size_t pending = buffer_.size() - start_;
        const void* newline = std::memchr(buffer_.data() + start_ + searched, '\n', pending - searched);
        if (newline != nullptr) {
            const auto end = static_cast<std::size_t>(static_cast<const char*>(newline) - buffer_.data());
            if (end - start_ > maxLine_) return Status::TooLong;
            line.assign(buffer_, start_, end - start_);
            start_ = end + 1;
            return Status::Line;
        }
        if (pending > maxLine_) return Status::TooLong;
        if (end_) {
            if (pending == 0) return Status::End;
            line.assign(buffer_, start_, pending);
            start_ = buffer_.size();
            return Status::Line;
        }
        searched = pending;
        if (!Fill()) return Status::Error;
    }
}

}  // namespace crc16sum
