// The application as this program runs it: the window's choices that are not the layout's.
#include "crc16calc/version.h"
#include "ui/CRC.h"

void ConfigureApplication(vcl::TApplication& application) {
    application.SetIcon({":/crc16calc/crc16calc-16.png", ":/crc16calc/crc16calc-24.png",
                         ":/crc16calc/crc16calc-32.png", ":/crc16calc/crc16calc-48.png",
                         ":/crc16calc/crc16calc-64.png", ":/crc16calc/crc16calc-72.png",
                         ":/crc16calc/crc16calc-96.png", ":/crc16calc/crc16calc-128.png",
                         ":/crc16calc/crc16calc-256.png"});
    // The fonts that the layout names, mapped to similar fonts that Linux systems have. The
    // window's text is Traditional Chinese: Chinese characters that the Latin stand-ins lack are
    // drawn from a Traditional Chinese font, whatever the locale.
    application.SetFontSubstitutes("MS Sans Serif", {"Microsoft Sans Serif", "Liberation Sans", "DejaVu Sans",
                                                     "AR PL UMing TW", "Noto Sans CJK TC", "Noto Serif CJK TC"});
    application.SetFontSubstitutes("新細明體", {"PMingLiU", "AR PL UMing TW", "AR PL UMing TW MBE",
                                                "Noto Serif CJK TC", "Noto Sans CJK TC"});
    // The window's texts are Traditional Chinese on every system, and so are the toolkit's.
    application.SetLanguage("zh_TW");
    application.SetDesktopFileName(crc16calc::kDesktopFileName);
}
