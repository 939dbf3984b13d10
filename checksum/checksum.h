// The whole of the checksum library: the CRC and its engines, the window's hex text, the command
// line's streamed hex text, and the numbers as text.
#pragma once

#include "checksum/crc.h"
#include "checksum/hex_stream.h"
#include "checksum/hex_text.h"
#include "checksum/number_text.h"
