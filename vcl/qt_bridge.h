// Inside the layer only: conversions between the program's 8-bit strings and Qt's Unicode.
#pragma once

#include <QString>

#include "vcl/system.h"

namespace vcl::detail {

QString ToQString(std::string_view ansi);
AnsiString FromQString(const QString& text);

// The text as a box of the program's 8-bit strings holds it: every line break (CR LF, CR or LF)
// and tab becomes one space, and every character that code page 950 cannot hold becomes '?'.
QString ToSingleLineAnsiText(QString text);

// Windows text uses CR LF line breaks; Qt's plain text uses LF.
QString WindowsTextToQt(std::string_view ansi);
AnsiString QtTextToWindows(const QString& text);

}  // namespace vcl::detail
