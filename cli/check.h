// --check: each line of a list is read as it arrives, its file's value computed and compared,
// and the result printed at once; then the list's summary, as sha256sum gives it.
#pragma once

#include <string>

#include "cli/messages.h"
#include "cli/options.h"

namespace crc16sum {

// Checks the list `name` ("-" for standard input). False when a check failed, a listed file
// could not be read, or the list itself was unreadable or held no check line (or, with
// --strict, an improperly formatted one).
bool CheckList(const std::string& name, const Options& options, Output& out);

}  // namespace crc16sum
