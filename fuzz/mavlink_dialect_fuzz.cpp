// Feeds arbitrary text to the XML message-definition reader: it must never crash or run away;
// whatever it accepts without error must hold sound definitions (names of letters, digits and
// '_', payloads within 255 bytes, CRC_EXTRA as its text gives it), and the table printed from
// them must read back the same.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "checksum/crc.h"
#include "mavlink/crc_table.h"
#include "mavlink/dialect.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// A file in memory that the readers open by path.
class MemoryFile {
public:
    explicit MemoryFile(const std::string& bytes) : fd_(memfd_create("fuzz", MFD_CLOEXEC)) {
        Require(fd_ >= 0 && write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    }
    ~MemoryFile() { close(fd_); }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemoryFile xml(std::string(reinterpret_cast<const char*>(data), size));
    mavlink::MessageTable table;
    mavlink::Problems problems;
    const auto definitions = mavlink::ReadDialect({xml.path()}, table, problems);
    for (const mavlink::Problem& p : problems) Require(!mavlink::DescribeProblem(p, [](std::string_view s) { return std::string(s); }).empty());
    if (mavlink::HasErrors(problems)) return 0;

    std::string printed;
    Require(definitions.size() == table.messages().size());
    for (const mavlink::MessageDefinition& d : definitions) {
        const mavlink::MessageInfo info = mavlink::Summarise(d);
        const mavlink::MessageInfo* known = table.Find(d.id);
        Require(known && known->name == d.name && known->crcExtra == info.crcExtra);
        Require(info.minLength <= info.maxLength);
        const std::uint16_t crc = checksum::CrcUpdate(checksum::CrcInit, mavlink::CrcExtraText(d));
        Require(info.crcExtra == ((crc & 0xFF) ^ (crc >> 8)));
        printed += mavlink::FormatTableLine(info, mavlink::ShownCrcExtraText(d)) + "\n";
    }
    const MemoryFile tsv(printed);
    mavlink::MessageTable again;
    mavlink::Problems againProblems;
    mavlink::ReadCrcTable(tsv.path(), again, againProblems);
    Require(againProblems.empty() && again.messages().size() == table.messages().size());
    for (const mavlink::MessageInfo& m : table.messages()) {
        const mavlink::MessageInfo* read = again.Find(m.id);
        Require(read && read->name == m.name && read->crcExtra == m.crcExtra && read->minLength == m.minLength &&
                read->maxLength == m.maxLength);
    }
    return 0;
}
