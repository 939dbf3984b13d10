// The two things mavcheck does: print the table of the user's message definitions, and check
// captures against them, each event and summary printed as it is known.
#pragma once

#include "common/messages.h"
#include "mavcheck/options.h"

namespace mavcheck {

// Prints the table of every message that the files define, by id. False when a definition is
// invalid (each problem said, with its place).
bool PrintCrcExtra(const Options& options, common::Output& out);

// Checks each capture. False when a definition is invalid, or a capture holds a bad CRC or a
// frame cut short or could not be read to its end (with --strict, also an unknown id or
// garbage). An interrupt or termination signal ends the capture being read as if it ended
// there: its events and summary are printed, then the program ends by that signal.
bool CheckCaptures(const Options& options, common::Output& out);

}  // namespace mavcheck
