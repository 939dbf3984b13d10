// Message definitions read from a user's MAVLink XML files.
#pragma once

#include <string>
#include <vector>

#include "mavlink/message_definition.h"
#include "mavlink/message_table.h"
#include "mavlink/problem.h"

namespace mavlink {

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
