// crc16calc: starts the window and runs until it is closed.
#include <cstdio>
#include <exception>

#include "crc16calc/version.h"
#include "ui/CRC.h"

int main(int argc, char* argv[]) {
    try {
        vcl::TApplication application(argc, argv);
        application.SetVersion(crc16calc::kVersion);
        application.Initialize();
        application.CreateForm(Form1);
        return application.Run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "crc16calc: %s\n", error.what());
        return 1;
    }
}
