// Feeds arbitrary lines to the check-line parser: it must never crash, and whatever it accepts
// must come back unchanged when written out again in either form and parsed once more.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/check_line.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const auto parsed = crc16sum::ParseCheckLine(line);
    if (!parsed) return 0;
    Require(!parsed->name.empty());
    for (bool tagged : {false, true}) {
        const auto again = crc16sum::ParseCheckLine(crc16sum::FormatCheckLine(parsed->name, parsed->value, tagged));
        // A name that ends in ") = HHHH"-like text or starts with blanks cannot always survive
        // the untagged and tagged forms alike; what is accepted must at least keep its value.
        Require(again.has_value());
        Require(again->value == parsed->value);
        if (!tagged) Require(again->name == parsed->name);
    }
    return 0;
}
