// Live MAVLink: addresses as they are written, a UDP port listened on over IPv4 and IPv6 (each
// datagram on its own, datagrams the kernel dropped counted), a TCP server connected to, a
// serial device (a pseudo-terminal pair) set raw, and a live capture ended by the stop flag,
// its duration or the end of its stream, with its summary given at intervals. Only 127.0.0.1
// and ::1 are used. Nothing here waits for a time to pass and checks what happened: each test
// waits for what it expects to see, for up to 20 s, then checks it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "mavlink/capture.h"
#include "mavlink/live.h"
#include "loopback_port.h"
#include "mavlink_fixture.h"

using namespace mavlink_fixture;
using namespace std::chrono_literals;

namespace {

const mavlink::MessageTable& LabTable() {
    static const mavlink::MessageTable table = [] {
        mavlink::MessageTable t;
        for (const Expected& e : {kHeartbeat, kLabSample, kLabLabel, kLabEmpty, kLabWide})
            t.Add({e.id, e.name, e.crcExtra, e.minLength, e.maxLength, {}});
        return t;
    }();
    return table;
}

const std::string kHb = Heartbeat();
const std::string kSample = Build({2, kLabSample.id, SamplePayload(), kLabSample.crcExtra, 1});

// The events as "packet:offset status", seen from another thread while the check runs.
struct Seen : mavlink::CaptureListener {
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<mavlink::Summary> intervals;
    void OnEvent(const mavlink::Event& e) override {
        std::lock_guard lock(mutex);
        if (const auto* f = std::get_if<mavlink::FrameEvent>(&e))
            events.push_back(std::to_string(f->packet) + ":" + std::to_string(f->scanned.offset) + " " +
                             std::to_string(static_cast<int>(f->scanned.status)));
        else
            events.push_back(std::to_string(std::get<mavlink::GarbageEvent>(e).packet) + ":" +
                             std::to_string(std::get<mavlink::GarbageEvent>(e).run.offset) + " garbage");
    }
    void OnAgreement(const mavlink::Agreement&) override {}
    void OnSummary(const mavlink::Summary&) override {}
    std::size_t count() {
        std::lock_guard lock(mutex);
        return events.size();
    }
};

// Waits up to 20 s for `done`; whether it came.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

struct AddressCase {
    const char* name;
    std::string text;
    bool live;
    std::string error;  // empty when it is an address
    mavlink::Transport transport = mavlink::Transport::Udp;
    std::string host = "", port = "";
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class Addresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(Addresses, AreReadAsWritten) {
    const AddressCase& c = GetParam();
    const auto parsed = mavlink::ParseLiveAddress(c.text);
    ASSERT_EQ(parsed.has_value(), c.live);
    if (!parsed) return;
    if (!c.error.empty()) {
        ASSERT_TRUE(std::holds_alternative<std::string>(*parsed));
        EXPECT_EQ(std::get<std::string>(*parsed), c.error);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<mavlink::LiveAddress>(*parsed)) << std::get<std::string>(*parsed);
    const auto& a = std::get<mavlink::LiveAddress>(*parsed);
    EXPECT_EQ(a.transport, c.transport);
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
}

constexpr auto kUdp = mavlink::Transport::Udp;
constexpr auto kTcp = mavlink::Transport::Tcp;

INSTANTIATE_TEST_SUITE_P(
    Names, Addresses,
    ::testing::Values(
        AddressCase{"udp_port", "udp:14550", true, "", kUdp, "", "14550"},
        AddressCase{"udp_any_port", "udp:0", true, "", kUdp, "", "0"},
        AddressCase{"udp_ipv4", "udp:127.0.0.1:14550", true, "", kUdp, "127.0.0.1", "14550"},
        AddressCase{"udp_ipv6", "udp:[::1]:14550", true, "", kUdp, "::1", "14550"},
        AddressCase{"udp_host_name", "udp:localhost:14550", true, "", kUdp, "localhost", "14550"},
        AddressCase{"tcp", "tcp:127.0.0.1:5760", true, "", kTcp, "127.0.0.1", "5760"},
        AddressCase{"tcp_ipv6", "tcp:[::1]:5760", true, "", kTcp, "::1", "5760"},
        AddressCase{"highest_port", "udp:65535", true, "", kUdp, "", "65535"},
        AddressCase{"a_file", "capture.raw", false, ""},
        AddressCase{"a_file_in_a_folder_named_udp", "udp/14550", false, ""},
        AddressCase{"udp_port_too_high", "udp:65536", true, "the port must be a number from 0 to 65535"},
        AddressCase{"udp_port_not_a_number", "udp:127.0.0.1:mav", true, "the port must be a number from 0 to 65535"},
        AddressCase{"udp_nothing", "udp:", true, "the port must be a number from 0 to 65535"},
        AddressCase{"tcp_without_a_host", "tcp:5760", true, "a TCP address needs its host: tcp:HOST:PORT"},
        AddressCase{"tcp_port_zero", "tcp:127.0.0.1:0", true, "the port must be a number from 1 to 65535"},
        AddressCase{"ipv6_without_brackets", "udp:::1:14550", true, "an IPv6 address goes in brackets, as in udp:[::1]:14550"},
        AddressCase{"ipv6_unclosed", "tcp:[::1:5760", true, "no ']' after the IPv6 address"},
        AddressCase{"ipv6_without_a_port", "udp:[::1]", true, "a port must follow the address, as in udp:[::1]:14550"},
        AddressCase{"empty_host", "tcp::5760", true, "the address is empty"}),
    [](const auto& info) { return std::string(info.param.name); });

// A UDP socket that sends to `port` on the loopback address of `family`.
struct Sender {
    int fd;
    sockaddr_storage to{};
    socklen_t length = 0;
    Sender(int family, std::uint16_t port) : fd(socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        if (family == AF_INET6) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&to);
            in6->sin6_family = AF_INET6;
            in6->sin6_addr = in6addr_loopback;
            in6->sin6_port = htons(port);
            length = sizeof *in6;
        } else {
            auto* in = reinterpret_cast<sockaddr_in*>(&to);
            in->sin_family = AF_INET;
            in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            in->sin_port = htons(port);
            length = sizeof *in;
        }
    }
    ~Sender() { close(fd); }
    void Send(const std::string& datagram) const {
        ASSERT_EQ(sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), length),
                  static_cast<ssize_t>(datagram.size()));
    }
};

std::uint16_t PortOf(const std::string& local) { return static_cast<std::uint16_t>(std::stoul(local.substr(local.rfind(':') + 1))); }

bool HaveIPv6Loopback() {
    const int fd = socket(AF_INET6, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    const bool ok = bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

struct UdpCase {
    const char* name;
    std::string host;  // listened on
    int family;        // sent from
    std::string local; // the address listened on, without its port
};

void PrintTo(const UdpCase& c, std::ostream* os) { *os << c.name; }

class UdpPort : public ::testing::TestWithParam<UdpCase> {};

// Each datagram is scanned on its own, as it arrives: a frame cut at the end of one is
// truncated, its rest garbage in the next. The check runs until the stop flag.
TEST_P(UdpPort, ChecksEachDatagramAsItArrives) {
    const UdpCase& c = GetParam();
    if (c.family == AF_INET6 && !HaveIPv6Loopback()) GTEST_SKIP() << "no IPv6 loopback here";
    const mavlink::Opened opened = mavlink::ListenUdp({kUdp, c.host, "0"});
    ASSERT_TRUE(opened.descriptor) << opened.error;
    EXPECT_TRUE(opened.local.starts_with(c.local + ":")) << opened.local;

    volatile std::sig_atomic_t stop = 0;
    mavlink::CheckOptions options;
    options.stop = &stop;
    Seen seen;
    mavlink::Summary summary;
    std::thread check([&] { summary = mavlink::CheckDatagrams(opened.descriptor->get(), LabTable(), options, seen); });
    const Sender sender(c.family, PortOf(opened.local));
    sender.Send(kHb + kSample);
    sender.Send(Damaged(kHb) + kHb.substr(0, 10));
    sender.Send(kHb.substr(10) + kHb);
    EXPECT_TRUE(WaitFor([&] { return seen.count() == 6; })) << seen.count();
    stop = 1;
    check.join();
    EXPECT_EQ(seen.events, (std::vector<std::string>{"1:0 0", "1:21 0", "2:0 1", "2:21 3", "3:0 garbage", "3:11 0"}));
    EXPECT_EQ(summary.packets, 3U);
    EXPECT_EQ(summary.datagrams, 3U);
    EXPECT_EQ(summary.ok, 3U);
    EXPECT_EQ(summary.badCrc, 1U);
    EXPECT_EQ(summary.truncated, 1U);
    EXPECT_EQ(summary.droppedDatagrams, 0U);
    EXPECT_TRUE(summary.interrupted);
    EXPECT_EQ(summary.error, "");
}

INSTANTIATE_TEST_SUITE_P(Addresses, UdpPort,
                         ::testing::Values(UdpCase{"ipv4", "127.0.0.1", AF_INET, "127.0.0.1"},
                                           UdpCase{"ipv6", "::1", AF_INET6, "[::1]"},
                                           UdpCase{"every_address_from_ipv4", "", AF_INET, "[::]"},
                                           UdpCase{"every_address_from_ipv6", "", AF_INET6, "[::]"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UdpPortInUse, IsAnError) {
    const mavlink::Opened first = mavlink::ListenUdp({kUdp, "127.0.0.1", "0"});
    ASSERT_TRUE(first.descriptor);
    const mavlink::Opened second = mavlink::ListenUdp({kUdp, "127.0.0.1", std::to_string(PortOf(first.local))});
    EXPECT_FALSE(second.descriptor);
    EXPECT_EQ(second.error, "Address already in use");
}

// A burst into a receive buffer too small for it: what the kernel drops is counted, so that
// a loss on this side is not taken for the link's.
TEST(UdpPortOverrun, CountsWhatTheKernelDropped) {
    const mavlink::Opened opened = mavlink::ListenUdp({kUdp, "127.0.0.1", "0"});
    ASSERT_TRUE(opened.descriptor);
    const int fd = opened.descriptor->get();
    const int small = 1;  // the kernel's least
    ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &small, sizeof small) == 0 ||
                  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small) == 0,
              true);
    const Sender sender(AF_INET, PortOf(opened.local));
    const std::string datagram = kHb + std::string(1000, '\0');
    for (int i = 0; i < 100; ++i) sender.Send(datagram);
    volatile std::sig_atomic_t stop = 0;
    mavlink::CheckOptions options;
    options.stop = &stop;
    // The stream ends by its duration, once what was queued has been read.
    options.duration = 500ms;
    Seen seen;
    const mavlink::Summary summary = mavlink::CheckDatagrams(fd, LabTable(), options, seen);
    EXPECT_GT(summary.droppedDatagrams, 0U);
    EXPECT_GT(summary.datagrams, 0U);
    EXPECT_EQ(summary.datagrams + summary.droppedDatagrams, 100U);
    EXPECT_FALSE(summary.interrupted) << "a duration is an end, not an interruption";
}

// The summary so far is given at each interval while the capture runs.
TEST(LiveIntervals, GiveTheSummarySoFar) {
    const mavlink::Opened opened = mavlink::ListenUdp({kUdp, "127.0.0.1", "0"});
    ASSERT_TRUE(opened.descriptor);
    volatile std::sig_atomic_t stop = 0;
    std::mutex mutex;
    std::vector<std::uint64_t> okAtIntervals;
    mavlink::CheckOptions options;
    options.stop = &stop;
    options.interval = 20ms;
    options.onInterval = [&](const mavlink::Summary& s) {
        std::lock_guard lock(mutex);
        okAtIntervals.push_back(s.ok);
    };
    Seen seen;
    std::thread check([&] { mavlink::CheckDatagrams(opened.descriptor->get(), LabTable(), options, seen); });
    const Sender sender(AF_INET, PortOf(opened.local));
    sender.Send(kHb + kHb);
    const bool given = WaitFor([&] {
        std::lock_guard lock(mutex);
        return !okAtIntervals.empty() && okAtIntervals.back() == 2;
    });
    stop = 1;
    check.join();
    EXPECT_TRUE(given);
}

// A TCP server that sends `chunks` one write at a time, then closes the connection.
struct Server {
    int listener = -1;
    std::uint16_t port = 0;
    std::thread thread;
    Server(int family, std::vector<std::string> chunks) {
        listener = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage a{};
        socklen_t length;
        if (family == AF_INET6) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&a);
            in6->sin6_family = AF_INET6;
            in6->sin6_addr = in6addr_loopback;
            length = sizeof *in6;
        } else {
            auto* in = reinterpret_cast<sockaddr_in*>(&a);
            in->sin_family = AF_INET;
            in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *in;
        }
        EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), length), 0);
        EXPECT_EQ(listen(listener, 1), 0);
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&a)->sin6_port : reinterpret_cast<sockaddr_in*>(&a)->sin_port);
        thread = std::thread([this, chunks = std::move(chunks)] {
            const int c = accept(listener, nullptr, nullptr);
            for (const std::string& chunk : chunks) {
                EXPECT_EQ(write(c, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
                std::this_thread::sleep_for(5ms);  // separate reads, as a live link gives them
            }
            close(c);
        });
    }
    ~Server() {
        thread.join();
        close(listener);
    }
};

struct TcpCase {
    const char* name;
    int family;
    std::string host;
};

void PrintTo(const TcpCase& c, std::ostream* os) { *os << c.name; }

class TcpServer : public ::testing::TestWithParam<TcpCase> {};

// A byte stream: frames cut across the server's writes are whole; the end of the connection
// ends the capture.
TEST_P(TcpServer, IsReadAsAStreamToItsEnd) {
    const TcpCase& c = GetParam();
    if (c.family == AF_INET6 && !HaveIPv6Loopback()) GTEST_SKIP() << "no IPv6 loopback here";
    const Server server(c.family, {kHb + kSample.substr(0, 7), kSample.substr(7) + Damaged(kHb), kHb});
    const mavlink::Opened opened = mavlink::ConnectTcp({kTcp, c.host, std::to_string(server.port)}, nullptr);
    ASSERT_TRUE(opened.descriptor) << opened.error;
    EXPECT_EQ(opened.remote, (c.family == AF_INET6 ? "[::1]:" : "127.0.0.1:") + std::to_string(server.port));
    const mavlink::CheckOptions options;
    Seen seen;
    const mavlink::Summary summary = mavlink::CheckCapture(opened.descriptor->get(), LabTable(), options, seen);
    EXPECT_EQ(seen.events, (std::vector<std::string>{"0:0 0", "0:21 0", "0:52 1", "0:73 0"}));
    EXPECT_EQ(summary.ok, 3U);
    EXPECT_EQ(summary.badCrc, 1U);
    EXPECT_FALSE(summary.interrupted);
    EXPECT_EQ(summary.error, "");
}

INSTANTIATE_TEST_SUITE_P(Addresses, TcpServer,
                         ::testing::Values(TcpCase{"ipv4", AF_INET, "127.0.0.1"}, TcpCase{"ipv6", AF_INET6, "::1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TcpServerAbsent, IsAnError) {
    const mavlink::Opened opened =
        mavlink::ConnectTcp({kTcp, "127.0.0.1", std::to_string(testing_support::FreeTcpPort())}, nullptr);
    EXPECT_FALSE(opened.descriptor);
    EXPECT_EQ(opened.error, "Connection refused");
}

// A pseudo-terminal pair stands for a serial device and the radio at its other end.
struct Terminal {
    int master = -1;
    std::string path;
    Terminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        path = ptsname(master);
    }
    ~Terminal() {
        if (master >= 0) close(master);
    }
};

// The device is set raw, 8N1, at the speed asked for: bytes that a terminal would take for
// line editing or signals (CR, ^C, ^D, DEL, XOFF) reach the check as they are.
TEST(SerialDevice, IsReadRawAtItsSpeed) {
    Terminal terminal;
    const mavlink::Opened opened = mavlink::OpenCaptureFile(terminal.path, 57600);
    ASSERT_TRUE(opened.descriptor) << opened.error;
    EXPECT_TRUE(opened.serial);
    termios t{};
    ASSERT_EQ(tcgetattr(opened.descriptor->get(), &t), 0);
    EXPECT_EQ(cfgetispeed(&t), B57600);
    EXPECT_EQ(cfgetospeed(&t), B57600);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0U);
    EXPECT_EQ(t.c_lflag & (ICANON | ISIG | ECHO), 0U);
    EXPECT_EQ(t.c_iflag & (IXON | ICRNL), 0U);

    // A heartbeat whose payload holds the bytes a terminal acts on.
    const std::string payload = std::string("\x0D\x03\x04\x7F\x13\x11\x0A\x1A\x00", 9);
    const std::string special = Build({2, kHeartbeat.id, payload, kHeartbeat.crcExtra, 5});
    const mavlink::CheckOptions options;
    Seen seen;
    mavlink::Summary summary;
    std::thread check([&] { summary = mavlink::CheckCapture(opened.descriptor->get(), LabTable(), options, seen); });
    // The last frame is taken once the start of another follows it.
    const std::string bytes = kHb + special + kHb + kHb.substr(0, 1);
    ASSERT_EQ(write(terminal.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_TRUE(WaitFor([&] { return seen.count() == 3; })) << ::testing::PrintToString(seen.events);
    close(terminal.master);
    terminal.master = -1;
    check.join();
    EXPECT_EQ(seen.events, (std::vector<std::string>{"0:0 0", "0:21 0", "0:42 0", "0:63 3"}));
    EXPECT_EQ(summary.ok, 3U);
    EXPECT_EQ(summary.error, "");
}

// The other end going away (a USB adapter pulled) ends the stream, not in error.
TEST(SerialDevice, EndsWhenItsOtherEndGoes) {
    Terminal terminal;
    const mavlink::Opened opened = mavlink::OpenCaptureFile(terminal.path, std::nullopt);
    ASSERT_TRUE(opened.descriptor) << opened.error;
    const mavlink::CheckOptions options;
    Seen seen;
    mavlink::Summary summary;
    std::thread check([&] { summary = mavlink::CheckCapture(opened.descriptor->get(), LabTable(), options, seen); });
    std::this_thread::sleep_for(50ms);
    close(terminal.master);
    terminal.master = -1;
    check.join();
    EXPECT_EQ(summary.error, "");
    EXPECT_FALSE(summary.interrupted);
}

TEST(SerialDevice, OtherFilesAreOpenedAsTheyAre) {
    const mavlink::Opened zero = mavlink::OpenCaptureFile("/dev/null", 9600);
    ASSERT_TRUE(zero.descriptor) << zero.error;
    EXPECT_FALSE(zero.serial);
    const mavlink::Opened missing = mavlink::OpenCaptureFile("/nonexistent/ttyUSB0", 9600);
    EXPECT_FALSE(missing.descriptor);
    EXPECT_EQ(missing.error, "No such file or directory");
    EXPECT_TRUE(mavlink::BaudSupported(115200));
    EXPECT_TRUE(mavlink::BaudSupported(57600));
    EXPECT_FALSE(mavlink::BaudSupported(57601));
    EXPECT_FALSE(mavlink::BaudSupported(0));
}

// A live stream with nothing on it ends when its duration is over, not in error.
TEST(LiveDuration, EndsAQuietCapture) {
    const mavlink::Opened opened = mavlink::ListenUdp({kUdp, "127.0.0.1", "0"});
    ASSERT_TRUE(opened.descriptor);
    mavlink::CheckOptions options;
    options.duration = 100ms;
    Seen seen;
    const mavlink::Summary summary = mavlink::CheckDatagrams(opened.descriptor->get(), LabTable(), options, seen);
    EXPECT_FALSE(summary.interrupted);
    EXPECT_EQ(summary.error, "");
    EXPECT_EQ(summary.packets, 0U);
}

}  // namespace
