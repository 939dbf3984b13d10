// --crc-extra and --mavlink in a crc16sum built without libpcap and expat for its target (the
// arm64 build on a machine that has them for its own architecture only): they say so.
#include "cli/mavlink.h"

namespace crc16sum {
namespace {

bool Unavailable() {
    Error("this crc16sum was built without MAVLink support (libpcap and expat were not there for its target)");
    return false;
}

}  // namespace

bool PrintCrcExtra(const Options&, Output&) { return Unavailable(); }
bool CheckCaptures(const Options&, Output&) { return Unavailable(); }

}  // namespace crc16sum
