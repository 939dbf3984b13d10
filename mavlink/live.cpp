/*
 * Opens the live sources that a check reads from, and runs the UDP check loop. ParseLiveAddress
 * turns "udp:…" or "tcp:…" text into a LiveAddress. ListenUdp binds a datagram socket to that
 * address, and ConnectTcp connects a stream while watching a stop flag; each returns an Opened
 * that holds either a descriptor or an error text. OpenCaptureFile opens a path and, for a
 * terminal, sets it up through ConfigureSerial. CheckDatagrams then reads a bound UDP socket in
 * batches and hands each datagram to PacketFlows as one flow from its sender to the local address,
 * refreshing the kernel's drop count on each interval and at the end.
 */
#include "mavlink/live.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sock_diag.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "mavlink/capture_read.h"
#include "mavlink/checker.h"
#include "mavlink/packet_flows.h"
#include "mavlink/scanner.h"

namespace mavlink {
namespace {

// The receive buffer asked for: some seconds of a busy link, so that a pause in reading (the
// output blocked for a moment) loses nothing.
constexpr int kReceiveBuffer = 8 << 20;

// Wraps the message as the variant's error alternative, engaged, so a caller can tell "not a live
// address" (nullopt) from "a live address written wrongly" (a string).
std::optional<std::variant<LiveAddress, std::string>> Refuse(std::string message) {
    return std::variant<LiveAddress, std::string>(std::move(message));
}

// Accepts only one to five decimal digits, with no sign or spaces; the five-digit cap keeps
// `value` well inside unsigned before the range check. For example "65536" parses to 65536 and
// fails, and "0" passes only when zeroAllowed (UDP, where binding port 0 lets the kernel choose).
bool ValidPort(std::string_view port, bool zeroAllowed) {
    if (port.empty() || port.size() > 5) return false;
    unsigned value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 65535 && (zeroAllowed || value != 0);
}

// A descriptor kept off the three standard ones (see common/descriptor.h), closed on exec.
common::Descriptor Own(int fd) {
    // A descriptor numbered 0 to 2 is duplicated to the lowest free number above 2 with
    // close-on-exec, then the original is closed; fd becomes fcntl's result (-1 if it failed), and
    // that is what Adopt receives.
    if (fd >= 0 && fd <= STDERR_FILENO) {
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(fd);
        fd = moved;
    }
    return common::Descriptor::Adopt(fd);
}

// Any family other than AF_INET6 is read as IPv4, and then only the first 4 bytes of `address` are
// written. Ports come out of network byte order.
Endpoint ToEndpoint(const sockaddr* address) {
    Endpoint e;
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        e.ipv6 = true;
        std::memcpy(e.address.data(), &in6->sin6_addr, 16);
        e.port = ntohs(in6->sin6_port);
    } else {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        std::memcpy(e.address.data(), &in->sin_addr, 4);
        e.port = ntohs(in->sin_port);
    }
    return e;
}

std::string Describe(const sockaddr* address) { return FormatEndpoint(ToEndpoint(address)); }

// Wall-clock time in microseconds since the epoch; the nanoseconds are truncated, so 999999 ns
// adds 999 µs.
std::uint64_t NowMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000;
}

std::string LocalAddress(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // An empty string stands for an address that getsockname could not give.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "";
    return Describe(reinterpret_cast<const sockaddr*>(&address));
}

// Owns getaddrinfo's list, so that each return path in ListenUdp and ConnectTcp frees it.
struct AddressList {
    addrinfo* list = nullptr;
    ~AddressList() {
        if (list) freeaddrinfo(list);
    }
};

// EAI_SYSTEM means the cause is in errno, so strerror describes it; every other code has its own
// text from gai_strerror.
std::string ResolveError(int code) { return code == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(code); }

void SetUpForLiveData(int fd) {
    // The largest buffer allowed, and past the allowed size where the process may (as root).
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
    // Both results are ignored: where the forced call is refused, the size that the first call
    // obtained stays in force.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveBuffer, sizeof kReceiveBuffer);
}

// The drops of the socket whose inode is `inode`, from the last column of a /proc/net/udp table.
std::optional<std::uint64_t> DropsInTable(const char* path, ino_t inode) {
    // The "e" in the mode opens the table close-on-exec, as glibc reads it.
    std::FILE* table = std::fopen(path, "re");
    if (!table) return std::nullopt;
    std::optional<std::uint64_t> drops;
    char line[512];
    // Reading stops at the first line whose inode matches, or at the end of the table.
    while (!drops && std::fgets(line, sizeof line, table)) {
        // Skips nine fields, reads the inode as the tenth, skips two, and reads drops as the
        // thirteenth; the header line and any line of another shape match fewer than two values
        // and are passed over.
        unsigned long long lineInode = 0, lineDrops = 0;
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ref pointer drops
        if (std::sscanf(line, "%*s %*s %*s %*s %*s %*s %*s %*s %*s %llu %*s %*s %llu", &lineInode, &lineDrops) == 2 &&
            lineInode == inode)
            drops = lineDrops;
    }
    std::fclose(table);
    return drops;
}

// Datagrams the kernel dropped on this socket for want of room in its buffer, since it was
// opened: asked of the socket, or (where that cannot be asked, as under an emulator) read from
// the kernel's table of UDP sockets.
std::uint64_t KernelDrops(int fd) {
    // SO_MEMINFO fills an array of SK_MEMINFO_VARS counters; the length test makes sure the kernel
    // wrote as far as the drops slot before that slot is trusted.
    std::array<std::uint32_t, SK_MEMINFO_VARS> info{};
    socklen_t length = sizeof info;
    if (getsockopt(fd, SOL_SOCKET, SO_MEMINFO, info.data(), &length) == 0 && length > SK_MEMINFO_DROPS * sizeof(std::uint32_t))
        return info[SK_MEMINFO_DROPS];
    // Otherwise the socket's inode from fstat is looked up in the IPv4 table, then the IPv6 one; 0
    // when neither lists it.
    struct stat status {};
    if (fstat(fd, &status) != 0) return 0;
    for (const char* path : {"/proc/net/udp", "/proc/net/udp6"})
        if (const auto drops = DropsInTable(path, status.st_ino)) return *drops;
    return 0;
}

// A numeric baud paired with the termios constant that selects it.
struct Speed {
    unsigned long baud;
    speed_t constant;
};

// BaudSupported and ConfigureSerial both search this table, so adding a speed here makes it both
// accepted and settable.
constexpr Speed kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

}  // namespace

// Traced examples: "udp:14550" gives an empty host and port "14550"; "udp:[::1]:14550" gives host
// "::1"; "tcp:example:5760" gives host "example". A bare port is allowed only for UDP.
std::optional<std::variant<LiveAddress, std::string>> ParseLiveAddress(std::string_view name) {
    LiveAddress address;
    if (name.starts_with("udp:")) address.transport = Transport::Udp;
    else if (name.starts_with("tcp:")) address.transport = Transport::Tcp;
    else return std::nullopt;
    const bool udp = address.transport == Transport::Udp;
    const std::string_view example = udp ? "udp:[::1]:14550" : "tcp:[::1]:5760";
    // Both prefixes are four characters long, so one substr serves both.
    std::string_view rest = name.substr(4);
    std::string_view port = rest;
    if (rest.starts_with('[')) {
        // The host is whatever lies between the brackets, so "[]" is refused as empty.
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return Refuse("no ']' after the IPv6 address");
        address.host = rest.substr(1, close - 1);
        if (address.host.empty()) return Refuse("the address is empty");
        // Nothing after ']', or anything but ':' there, means the port is missing.
        if (close + 1 >= rest.size() || rest[close + 1] != ':')
            return Refuse("a port must follow the address, as in " + std::string(example));
        // The port may be empty here ("udp:[::1]:"); ValidPort then refuses it.
        port = rest.substr(close + 2);
    } else if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
        // A second colon without brackets means an unbracketed IPv6 address, as in
        // "udp:::1:14550".
        if (rest.find(':', colon + 1) != std::string_view::npos)
            return Refuse("an IPv6 address goes in brackets, as in " + std::string(example));
        address.host = rest.substr(0, colon);
        if (address.host.empty()) return Refuse("the address is empty");
        port = rest.substr(colon + 1);
    } else if (!udp) {
        return Refuse("a TCP address needs its host: tcp:HOST:PORT");
    }
    // UDP may use port 0, TCP may not.
    if (!ValidPort(port, udp))
        return Refuse(std::string("the port must be a number from ") + (udp ? "0" : "1") + " to 65535");
    address.port = port;
    return std::variant<LiveAddress, std::string>(std::move(address));
}

// With no host, the wildcard address is bound; otherwise each resolved address is tried until one
// binds. When none binds, `error` keeps the last failure and `descriptor` stays empty.
Opened ListenUdp(const LiveAddress& address) {
    Opened opened;
    if (address.host.empty()) {
        // Every address of this machine: IPv6 and, through it, IPv4; IPv4 alone where IPv6 is off.
        int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            const int no = 0;
            sockaddr_in6 any{};
            any.sin6_family = AF_INET6;
            any.sin6_addr = in6addr_any;
            any.sin6_port = htons(static_cast<std::uint16_t>(std::stoul(address.port)));
            // A failure of either setsockopt or bind closes the IPv6 socket.
            if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no) != 0 ||
                bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
                opened.error = std::strerror(errno);
                close(fd);
                fd = -1;
                // Only the texts for "family not supported" and "address not available", as when
                // IPv6 is switched off, fall through to IPv4; any other failure, such as a port
                // already in use, is returned at once.
                if (opened.error != std::strerror(EAFNOSUPPORT) && opened.error != std::strerror(EADDRNOTAVAIL)) return opened;
            }
        }
        // This is also reached when the IPv6 socket could not be created at all.
        if (fd < 0) {
            fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in any{};
            any.sin_family = AF_INET;
            any.sin_addr.s_addr = htonl(INADDR_ANY);
            any.sin_port = htons(static_cast<std::uint16_t>(std::stoul(address.port)));
            if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
                opened.error = std::strerror(errno);
                if (fd >= 0) close(fd);
                return opened;
            }
        }
        // Clears an error left by the IPv6 attempt once the IPv4 fallback has bound.
        opened.error.clear();
        SetUpForLiveData(fd);
        opened.descriptor = Own(fd);
        // The address is read after binding, so a request for port 0 reports the port the kernel
        // chose.
        opened.local = LocalAddress(opened.descriptor->get());
        return opened;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // The port has already been checked to be decimal, so AI_NUMERICSERV skips any service lookup.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    AddressList addresses;
    if (const int code = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &addresses.list); code != 0) {
        opened.error = ResolveError(code);
        return opened;
    }
    for (const addrinfo* a = addresses.list; a; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0 || bind(fd, a->ai_addr, a->ai_addrlen) != 0) {
            opened.error = std::strerror(errno);
            if (fd >= 0) close(fd);
            continue;
        }
        // Clears the failure of an earlier address once a later one binds.
        opened.error.clear();
        SetUpForLiveData(fd);
        opened.descriptor = Own(fd);
        opened.local = LocalAddress(opened.descriptor->get());
        return opened;
    }
    return opened;
}

// Each resolved address is tried in order. The socket is nonblocking so that connect can be
// awaited in 250 ms polls, with the stop flag checked between them; once connected, blocking mode
// is restored for the reader.
Opened ConnectTcp(const LiveAddress& address, const volatile std::sig_atomic_t* stop) {
    Opened opened;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    AddressList addresses;
    if (const int code = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &addresses.list); code != 0) {
        opened.error = ResolveError(code);
        return opened;
    }
    for (const addrinfo* a = addresses.list; a; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            opened.error = std::strerror(errno);
            continue;
        }
        common::Descriptor owned = Own(fd);
        // An immediate success (possible on loopback) leaves error at 0 and skips the wait.
        int error = connect(owned.get(), a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS) {
            // Waiting for the answer, which an interrupt that raised the stop flag ends.
            for (;;) {
                if (stop && *stop) {
                    opened.interrupted = true;
                    opened.error.clear();
                    return opened;
                }
                pollfd p{owned.get(), POLLOUT, 0};
                // The 250 ms timeout bounds how long a raised stop flag can go unnoticed.
                const int ready = poll(&p, 1, 250);
                if (ready > 0) break;
                // EINTR loops back to check the flag; any other poll error leaves the loop, and
                // SO_ERROR gives the verdict.
                if (ready < 0 && errno != EINTR) break;
            }
            socklen_t length = sizeof error;
            // SO_ERROR holds the outcome of the connect: 0 on success, or a code such as
            // ECONNREFUSED.
            if (getsockopt(owned.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        }
        if (error != 0) {
            opened.error = std::strerror(error);
            // The next address is tried, and `error` keeps this failure if none succeeds.
            continue;
        }
        // Blocking is restored so that later reads wait for data instead of failing with EAGAIN.
        fcntl(owned.get(), F_SETFL, fcntl(owned.get(), F_GETFL) & ~O_NONBLOCK);
        opened.error.clear();
        opened.local = LocalAddress(owned.get());
        opened.remote = Describe(a->ai_addr);
        opened.descriptor = std::move(owned);
        return opened;
    }
    return opened;
}

bool BaudSupported(unsigned long baud) noexcept {
    for (const Speed& s : kSpeeds)
        if (s.baud == baud) return true;
    return false;
}

// cfmakeraw turns off line editing, echo and character translation; the flags below then pin the
// frame format explicitly.
std::string ConfigureSerial(int fd, std::optional<unsigned long> baud) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return std::strerror(errno);
    cfmakeraw(&t);
    // 8 data bits, no parity, one stop bit; no flow control, in hardware or software; the modem
    // lines ignored; each read answered as soon as one byte is there.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    // A baud that kSpeeds lacks matches no entry and leaves the speed the terminal had; callers
    // can check it first with BaudSupported.
    if (baud) {
        for (const Speed& s : kSpeeds) {
            if (s.baud != *baud) continue;
            cfsetispeed(&t, s.constant);
            cfsetospeed(&t, s.constant);
        }
    }
    // TCSANOW applies the settings at once, without waiting for pending output.
    if (tcsetattr(fd, TCSANOW, &t) != 0) return std::strerror(errno);
    return "";
}

// A path that stat cannot read, or that is not a character device, is opened as a plain file, with
// its error taken from OpenForReading.
Opened OpenCaptureFile(const std::string& path, std::optional<unsigned long> baud) {
    Opened opened;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) {
        common::Descriptor file = common::Descriptor::OpenForReading(path);
        if (!file.ok()) opened.error = std::strerror(file.error());
        else opened.descriptor = std::move(file);
        return opened;
    }
    // A device: opened without waiting for a carrier, and without becoming the terminal that
    // controls this process.
    const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        opened.error = std::strerror(errno);
        return opened;
    }
    common::Descriptor device = Own(fd);
    // A character device that is not a terminal is read as it is, with `serial` left false.
    if (isatty(device.get())) {
        opened.error = ConfigureSerial(device.get(), baud);
        if (!opened.error.empty()) return opened;
        opened.serial = true;
    }
    // O_NONBLOCK served only the open; it is cleared so that reads wait for bytes.
    fcntl(device.get(), F_SETFL, fcntl(device.get(), F_GETFL) & ~O_NONBLOCK);
    opened.descriptor = std::move(device);
    return opened;
}

// Wiring: PacketFlows feeds the Checker, which reports to `listener` and fills `summary`. The
// Pacer's callback refreshes the drop count before handing the summary to onInterval.
Summary CheckDatagrams(int fd, const MessageTable& table, const CheckOptions& options, CaptureListener& listener) {
    Summary summary;
    Checker checker(listener, summary);
    PacketFlows flows(table, options, checker, summary);
    Pacer pacer(
        options,
        [&] {
            summary.droppedDatagrams = KernelDrops(fd);
            if (options.onInterval) options.onInterval(summary);
        },
        true);
    // Each datagram's flow: from its sender to the address listened on.
    Endpoint local;
    {
        // If getsockname fails, `local` keeps its default value.
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            local = ToEndpoint(reinterpret_cast<const sockaddr*>(&address));
    }

    // Datagrams are taken in batches, one call for as many as have come.
    constexpr std::size_t kBatch = 32, kLargest = 65536;
    // 32 slots of 64 KiB each, which is more than any UDP datagram can carry, make 2 MiB; the
    // memory is left uninitialised because recvmmsg writes each slot before it is read.
    const auto buffers = std::make_unique_for_overwrite<std::uint8_t[]>(kBatch * kLargest);
    std::array<mmsghdr, kBatch> messages{};
    std::array<iovec, kBatch> pieces{};
    std::array<sockaddr_storage, kBatch> senders{};
    for (;;) {
        if (options.beforeRead) options.beforeRead();
        // Any result other than Data is recorded in the summary and ends the loop.
        const ReadResult waited = pacer.Wait(fd);
        if (waited == ReadResult::Interrupted) summary.interrupted = true;
        if (waited == ReadResult::Error) summary.error = std::strerror(errno);
        if (waited != ReadResult::Data) break;
        // The headers are rebuilt on each round because recvmmsg overwrites msg_namelen and
        // msg_len.
        for (std::size_t i = 0; i < kBatch; ++i) {
            pieces[i] = {buffers.get() + i * kLargest, kLargest};
            messages[i].msg_hdr = {};
            messages[i].msg_hdr.msg_iov = &pieces[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_namelen = sizeof senders[i];
        }
        // MSG_DONTWAIT takes up to 32 datagrams that are already queued without blocking; EAGAIN
        // just goes back to waiting.
        const int got = recvmmsg(fd, messages.data(), kBatch, MSG_DONTWAIT, nullptr);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            summary.error = std::strerror(errno);
            break;
        }
        // One timestamp serves the whole batch, so every datagram in it gets the same time.
        const std::uint64_t now = NowMicroseconds();
        for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
            // Packet numbers count from 1.
            const std::uint64_t packet = ++summary.packets;
            ++summary.datagrams;
            const FlowKey key{Transport::Udp, ToEndpoint(reinterpret_cast<const sockaddr*>(&senders[i])), local};
            summary.link->Time(now);
            flows.Datagram(key, {buffers.get() + i * kLargest, messages[i].msg_len}, packet, 0, now);
        }
    }
    // The flows are finished before the checker, because the flows feed it; the drop count is
    // taken last, so it covers the whole run.
    flows.Finish();
    summary.droppedDatagrams = KernelDrops(fd);
    checker.Finish();
    return summary;
}

}  // namespace mavlink
