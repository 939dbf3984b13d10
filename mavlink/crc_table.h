// The table that `mavcheck --crc-extra` prints and `--crc-table` reads: one message per line,
//   msgid TAB name TAB crc_extra TAB min_len TAB max_len [TAB text]
// in decimal, where the optional text is what CRC_EXTRA was computed over, each array length
// written as \xNN. Blank lines and lines starting with '#' are skipped.
#pragma once

#include <string>
#include <string_view>

#include "mavlink/message_table.h"
#include "mavlink/problem.h"

namespace mavlink {

// One line of the table, without its line break; `shownText` (ShownCrcExtraText) is written
// when not empty.
std::string FormatTableLine(const MessageInfo& info, std::string_view shownText = {});

// Adds the messages of a table file to `table`. A malformed line, or a message that conflicts
// with one known already, is an error at its line.
void ReadCrcTable(const std::string& path, MessageTable& table, Problems& problems);

}  // namespace mavlink
