// Inside the layer only: conversions between the program's 8-bit strings and Qt's Unicode.
#pragma once

#include <QString>

#include "vcl/system.h"

namespace vcl::detail {

QString ToQString(std::string_view ansi);
AnsiString FromQString(const QString& text);

}  // namespace vcl::detail
