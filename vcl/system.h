// Basic types of the VCL-style layer: 8-bit strings, objects, events, and the text services
// (code page conversion, the clock, time formatting) that programs on the layer use.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace vcl {

// The program's strings: 8-bit, counted, in code page 950 (Big5) whatever the machine's locale.
using AnsiString = std::string;

class TObject {
public:
    virtual ~TObject() = default;
};

// A click and similar notifications: the object that raised the event.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// What becomes of an exception that escapes an event handler. The application sets it (to show
// its error box), so that controls reach the application only through this hook.
using TExceptionHandler = std::function<void(const std::exception& error)>;
void SetExceptionHandler(TExceptionHandler handler);

// Runs an event handler as the platform does: an exception that escapes it goes to the
// exception handler, and the program goes on.
void DispatchEvent(const TNotifyEvent& handler, TObject* sender);

// Code page 950 from UTF-8 (the source code's encoding). A character that code page 950 cannot
// hold becomes '?', the code page's substitute character.
AnsiString Ansi(std::string_view utf8);
// UTF-8 from code page 950.
std::string Utf8(std::string_view ansi);

// A local time of day.
struct TTime {
    int Hour = 0;    // 0..23
    int Minute = 0;  // 0..59
    int Second = 0;  // 0..59; the fraction is dropped
};

using TClock = std::function<TTime()>;
// The local clock.
TTime Now();

// The time separator of the user's locale (the character between hours and minutes in its time
// format), ':' where the locale gives none.
AnsiString TimeSeparator();

// Formats a time by a pattern in which "hh", "mm" and "ss" stand for two-digit hours (24-hour),
// minutes and seconds and ':' for the time separator; other characters stand for themselves.
AnsiString FormatDateTime(std::string_view format, const TTime& time);

}  // namespace vcl
