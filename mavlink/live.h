// Live MAVLink: a UDP port listened on (each datagram checked as it arrives), a TCP server
// connected to (MAVLink over TCP, as autopilot simulators serve it) and a serial device read
// raw. Each runs until the stop flag is raised, its stream ends or its duration is over.
//
// Addresses are written udp:[ADDRESS:]PORT and tcp:HOST:PORT; an IPv6 address goes in brackets
// (udp:[::1]:14550). udp:PORT listens on every address of this machine, IPv4 and IPv6 alike.
#pragma once

#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/descriptor.h"
#include "mavlink/capture.h"
#include "mavlink/message_table.h"
#include "mavlink/packet.h"

namespace mavlink {

struct LiveAddress {
    Transport transport = Transport::Udp;  // UDP is listened on, TCP connected to
    std::string host;                      // empty for udp:PORT
    std::string port;                      // decimal, 0..65535 (1..65535 for TCP)
};

// nullopt when `name` is no live address (it does not start with "udp:" or "tcp:"); otherwise
// the address, or what is wrong with it.
std::optional<std::variant<LiveAddress, std::string>> ParseLiveAddress(std::string_view name);

struct Opened {
    std::optional<common::Descriptor> descriptor;
    std::string error;         // why it could not be opened, when it could not
    bool interrupted = false;  // the stop flag was raised while connecting
    std::string local;         // the address listened on ("127.0.0.1:14550"), or connected from
    std::string remote;        // the address connected to
    bool serial = false;       // a terminal, set up as a serial port
};

// A capture named by its path. A terminal (a serial device, /dev/ttyUSB0) is set to raw 8N1 at
// `baud` (see ConfigureSerial), without waiting for its modem lines as it is opened; any other
// file is opened as it is.
Opened OpenCaptureFile(const std::string& path, std::optional<unsigned long> baud);

// A UDP socket bound to the address, with as large a receive buffer as it is given, and the
// kernel's count of datagrams dropped for want of room in it switched on.
Opened ListenUdp(const LiveAddress& address);

// A TCP connection to the address (each of its host's addresses tried in turn). The stop flag
// raised meanwhile ends the attempt.
Opened ConnectTcp(const LiveAddress& address, const volatile std::sig_atomic_t* stop);

// Serial speeds that a terminal can be set to.
bool BaudSupported(unsigned long baud) noexcept;
// Sets the terminal `fd` to raw 8N1 without flow control, at `baud` when given (otherwise at
// the speed it has); what went wrong, or empty.
std::string ConfigureSerial(int fd, std::optional<unsigned long> baud);

// Checks the datagrams that arrive on the UDP socket `fd`, each scanned on its own, until the
// stop flag, the duration or an error ends it. Each datagram counts as a packet; datagrams
// the kernel dropped since the socket was opened are counted apart.
Summary CheckDatagrams(int fd, const MessageTable& table, const CheckOptions& options, CaptureListener& listener);

}  // namespace mavlink
