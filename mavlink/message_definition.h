// A message as its definition gives it, and the CRC_EXTRA and lengths that follow from it.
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
// The same for people: each array length written as \xNN, whatever its value.
std::string ShownCrcExtraText(const MessageDefinition& message);
std::uint8_t CrcExtra(const MessageDefinition& message);
// Name, id, CRC_EXTRA and payload lengths.
MessageInfo Summarise(const MessageDefinition& message);

}  // namespace mavlink
