// crc16sum's command line, read as coreutils reads its own: getopt_long with abbreviations,
// "--", "--opt=" for an empty value and GNU's messages. Inputs keep their command-line order, and
// what the run does is decided once, from all the options together.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "checksum/crc.h"
#include "cli/check_line.h"

namespace crc16sum {

// What the run does with its inputs.
enum class Mode {
    Print,  // print the check value of each
    Check,  // -c: read each as a list of check lines and check them
    Frame,  // --frame: check that each ends in its own check value
};

// What a check leaves to be printed: the last of --status, --quiet and -w wins.
enum class Verbosity { Normal, Quiet, Status, Warn };

struct Input {
    enum class Kind {
        File,     // an operand: a file, or standard input for "-"
        HexText,  // -x: hex text, or hex text on standard input for "-"
        String,   // -s: the argument's own bytes
    };
    Kind kind = Kind::File;
    std::string text;
};

struct Options {
    Mode mode = Mode::Print;
    // In command-line order; standard input alone when none was given.
    std::vector<Input> inputs;
    bool registerOrder = false;  // -r: the register itself, not the check value
    CheckLineStyle style;        // --tag, -b, -z
    bool strict = false;
    bool ignoreMissing = false;
    bool debug = false;
    Verbosity verbosity = Verbosity::Normal;
    checksum::CrcEngine engine = checksum::CrcEngine::Automatic;

    // What is printed and checked for a register: the check value, or with -r the register.
    std::uint16_t Shown(std::uint16_t reg) const {
        return registerOrder ? reg : checksum::RegisterToCheckValue(reg);
    }
};

// The options to run with, or the exit status when the run ends here: after --help or --version,
// or a command line that cannot be run (reported).
std::variant<Options, int> ReadOptions(int argc, char** argv);

}  // namespace crc16sum
