// The check value of each input (a file, standard input, hex text or a string), printed in
// command-line order; with --frame, whether each input ends in its own check value.
#pragma once

#include "cli/messages.h"
#include "cli/options.h"

namespace crc16sum {

// False when an input could not be read, was refused, or (--frame) did not check.
bool PrintValue(const Input& input, const Options& options, Output& out);

}  // namespace crc16sum
