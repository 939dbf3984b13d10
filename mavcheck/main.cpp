// mavcheck: checks MAVLink captures against the user's own message definitions, or prints the
// table of those definitions. Reads the command line and runs.
#include <exception>
#include <new>
#include <variant>

#include "common/messages.h"
#include "mavcheck/options.h"
#include "mavcheck/run.h"

namespace {

int Run(int argc, char** argv) {
    const auto read = mavcheck::ReadOptions(argc, argv);
    if (const int* status = std::get_if<int>(&read)) return *status;
    const mavcheck::Options& o = std::get<mavcheck::Options>(read);
    common::Output out;
    const bool ok = o.mode == mavcheck::Mode::CrcExtra ? mavcheck::PrintCrcExtra(o, out) : mavcheck::CheckCaptures(o, out);
    return out.Close() && ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    common::SetProgramName(mavcheck::kProgram);
    // No input, limit or fault ends the program by an uncaught exception.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        common::Error("memory exhausted");
    } catch (const std::exception& error) {
        common::Error(error.what());
    }
    return 1;
}
