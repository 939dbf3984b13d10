// An open file, closed when its owner goes. Never on one of the three standard descriptors: with
// standard input closed, a file opened for reading would take descriptor 0, and "-" would then
// read that file instead of failing as a closed standard input does.
#pragma once

#include <string>

namespace common {

class Descriptor {
public:
    // `path` opened for reading, or the errno value that refused it (see error()).
    static Descriptor OpenForReading(const std::string& path);
    // Standard input, which stays open when its owner goes.
    static Descriptor StandardInput();
    // A descriptor the caller opened (a socket, say), closed when its owner goes.
    static Descriptor Adopt(int fd) noexcept { return Descriptor(fd, true, 0); }

    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    ~Descriptor();

    bool ok() const noexcept { return fd_ >= 0; }
    int get() const noexcept { return fd_; }
    int error() const noexcept { return error_; }

private:
    Descriptor(int fd, bool owned, int error) noexcept : fd_(fd), owned_(owned), error_(error) {}
    void Close() noexcept;

    int fd_;
    bool owned_;
    int error_;
};

}  // namespace common
