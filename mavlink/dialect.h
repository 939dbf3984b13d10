// Message definitions read from a user's MAVLink XML files, and the CRC_EXTRA of each.
//
// CRC_EXTRA is CRC-16/MCRF4XX over the message name and a space, then, for each field that is
// not an extension in the order the fields travel, its type, a space, its name and a space,
// and for an array one raw byte holding its length; the 16-bit result is folded into one
// byte as (crc & 0xFF) ^ (crc >> 8). Fields travel sorted by the size of one element, largest
// first, fields of equal size in the order written; extensions follow, as written.
// uint8_t_mavlink_version is a uint8_t here. Enum, units and the other attributes,
// descriptions, <deprecated> and <wip/> change nothing; work-in-progress messages count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mavlink/message_table.h"
#include "mavlink/problem.h"

namespace mavlink {

struct Field {
    std::string type;  // as CRC_EXTRA spells it: the element type, "uint8_t" for uint8_t_mavlink_version
    std::string name;
    unsigned arrayLength = 0;  // 0 for a single value
    unsigned elementSize = 0;  // bytes
    bool extension = false;
    Place where;

    unsigned size() const noexcept { return elementSize * (arrayLength == 0 ? 1 : arrayLength); }
};

struct MessageDefinition {
    std::uint32_t id = 0;
    std::string name;
    std::vector<Field> fields;  // as written
    Place where;
};

// The fields in the order they travel.
std::vector<const Field*> WireOrder(const MessageDefinition& message);
// The exact bytes that CRC_EXTRA is computed over.
std::string CrcExtraText(const MessageDefinition& message);
std::uint8_t CrcExtra(const MessageDefinition& message);
// Name, id, CRC_EXTRA and payload lengths.
MessageInfo Summarise(const MessageDefinition& message);

// Reads the XML files and every file they include (an include path is relative to the file
// that holds it), each file once however often it is named or included; an include that comes
// back to a file still being read is a warning and is not followed. Every message goes into
// `table`; the same id or name defined differently, in one file or two, is an error naming both
// places. Malformed XML, an unknown field type, a missing attribute, an array length out of
// 1..255 or a payload over 255 bytes is an error at its line and column. Returns the
// definitions read, in the order read.
std::vector<MessageDefinition> ReadDialect(const std::vector<std::string>& files, MessageTable& table,
                                           Problems& problems);

}  // namespace mavlink
