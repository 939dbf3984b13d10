// crc16sum: print or check CRC-16/MCRF4XX check values, in the manner of sha256sum. Reads the
// command line, chooses the engine, and runs every input in command-line order.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <variant>

#include "checksum/crc.h"
#include "cli/check.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/sums.h"

namespace {

using namespace crc16sum;

int Run(int argc, char** argv) {
    common::SetProgramName(kProgram);
    const auto read = ReadOptions(argc, argv);
    if (const int* status = std::get_if<int>(&read)) return *status;
    const Options& o = std::get<Options>(read);

    // The automatic choice is made at the first CRC that needs it, so that a short run does not
    // probe the CPU; a forced engine is checked now.
    if (o.engine != checksum::CrcEngine::Automatic && !checksum::SetCrcEngine(o.engine)) {
        Error(std::string("the ") + checksum::CrcEngineName(o.engine) + " engine cannot run on this CPU");
        return 1;
    }
    if (o.debug) Error(std::string("engine: ") + checksum::CrcEngineName(checksum::ActiveCrcEngine()));

    Output out;
    bool ok = true;
    for (const Input& input : o.inputs) {
        // Like sha256sum, carry on with the next input after a failure.
        if (o.mode == Mode::Check) ok &= CheckList(input.text, o, out);
        else ok &= PrintValue(input, o, out);
    }
    return out.Close() && ok ? 0 : 1;
}

std::terminate_handler gDefaultTerminate = nullptr;

// Where memory is so short that not even the exception saying so can be made (the run time's
// reserve for that is allocated as the program starts, and a limit may have refused it), the
// run time ends the program through std::terminate with no exception at all. That, and a lack
// of memory that reaches std::terminate any other way, ends it as any lack of memory does: one
// message, exit status 1. Anything else is a fault, and aborts as it would have.
[[noreturn]] void OnTerminate() {
    bool outOfMemory = true;
    if (std::current_exception()) {
        try {
            throw;
        } catch (const std::bad_alloc&) {
        } catch (...) {
            outOfMemory = false;
        }
    }
    if (!outOfMemory) gDefaultTerminate();
    std::fflush(stdout);
    Error("memory exhausted");
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    gDefaultTerminate = std::set_terminate(OnTerminate);
    // No input, limit or fault ends the program by an uncaught exception.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        Error("memory exhausted");
    } catch (const std::exception& error) {
        Error(error.what());
    }
    return 1;
}
