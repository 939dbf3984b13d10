// crc16calc: starts the window and runs until it is closed.
#include <exception>
#include <string>
#include <string_view>

#include "common/messages.h"
#include "crc16calc/version.h"
#include "ui/CRC.h"

namespace {

// Printed as is by --help; the return value of common::PrintAndExit becomes the exit status.
constexpr const char* kHelp =
    "Usage: crc16calc [OPTION]... [QT-OPTION]...\n"
    "Open the CRC-16/MCRF4XX calculator window.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Qt's standard options are accepted too, such as -style NAME or -platform NAME.\n"
    "Full documentation: man crc16calc\n";

}  // namespace

int main(int argc, char* argv[]) {
    common::SetProgramName("crc16calc");
    // --help and --version need no display: they are answered before the window system is asked.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A "--" ends the scan, so any "--help" or "--version" after it is left in argv for the
        // application to see.
        if (arg == "--") break;
        if (arg == "--help") return common::PrintAndExit(kHelp);
        if (arg == "--version")
            return common::PrintAndExit(std::string("crc16calc ") + crc16calc::kVersion + "\n" + crc16calc::kCopyright + "\n" +
                                crc16calc::kLicenceNotice);
    }
    try {
        vcl::TApplication application(argc, argv);
        application.SetVersion(crc16calc::kVersion);
        // Configuration comes before Initialize and CreateForm, and Run's result becomes the
        // program's exit status.
        ConfigureApplication(application);
        application.Initialize();
        application.CreateForm(Form1);
        return application.Run();
    } catch (const std::exception& error) {
        common::Error(error.what());
        return 1;
    }
}
