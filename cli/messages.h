// What crc16sum says beyond the messages every program of ours shares (common/messages.h):
// why hex text was refused, and a result line as --check writes it.
#pragma once

#include <string>
#include <string_view>

#include "common/messages.h"

namespace checksum {
class HexTextCrc;
}

namespace crc16sum {

inline constexpr std::string_view kProgram = "crc16sum";

using common::Error;
using common::MessageLine;
using common::Output;
using common::Plural;
using common::Quoted;
using common::QuotedAlways;
using common::TryHelp;
using common::UsageError;

// Why hex text was refused: the character, where it stands (its position on the first line,
// its line and column after), and the text around it on its line; or, for a dump with an
// address column, the commands that dump the bytes alone.
std::string HexRefusal(const checksum::HexTextCrc& hex);

// A result: "NAME: VERDICT", the name written as --check writes it, sent as one line (Output::Line).
void WriteResult(Output& out, std::string_view name, std::string_view verdict);

}  // namespace crc16sum
