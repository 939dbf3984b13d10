// A TCP port on 127.0.0.1 that was free a moment ago, and is again: nothing listens on it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace testing_support {

inline std::uint16_t FreeTcpPort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    bind(probe, reinterpret_cast<sockaddr*>(&a), length);
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length);
    close(probe);
    return ntohs(a.sin_port);
}

}  // namespace testing_support
