/*
 * Implements the layer's basic services: one process-wide exception hook that DispatchEvent calls
 * when an event handler throws, conversion between code page 950 bytes and Qt's Unicode, and the
 * clock and time formatting. Ansi and Utf8 go through ToQString and FromQString, which do the code
 * page conversion. FormatDateTime asks TimeSeparator once per call and puts its result in place of
 * each ':' of the pattern.
 */
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTime>
#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "vcl/qt_bridge.h"
#include "vcl/system.h"

namespace vcl {

namespace {
// A function-local static is built on first use, so SetExceptionHandler and DispatchEvent share
// the same hook whenever they run.
TExceptionHandler& ExceptionHandler() {
    static TExceptionHandler handler;
    return handler;
}
}  // namespace

void SetExceptionHandler(TExceptionHandler handler) { ExceptionHandler() = std::move(handler); }

void DispatchEvent(const TNotifyEvent& handler, TObject* sender) {
    if (!handler) return;
    try {
        handler(sender);
    } catch (const std::exception& error) {
        // With no hook set the exception is dropped, and the program goes on either way.
        if (ExceptionHandler()) ExceptionHandler()(error);
    } catch (...) {
        if (ExceptionHandler()) ExceptionHandler()(std::runtime_error("Unknown exception"));
    }
}

namespace detail {
namespace {

constexpr const char* kCodePage = "windows-950";

QByteArray Encode(const QString& text) {
    // Stateless: each call converts its text alone, so nothing left over from one string affects
    // the next; a missing code page ends the program.
    QStringEncoder encoder(kCodePage, QStringConverter::Flag::Stateless);
    if (!encoder.isValid()) qFatal("The code page %s is not available", kCodePage);
    return encoder.encode(text);
}

}  // namespace

QString ToQString(std::string_view ansi) {
    QStringDecoder decoder(kCodePage, QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) qFatal("The code page %s is not available", kCodePage);
    return decoder.decode(QByteArrayView(ansi.data(), static_cast<qsizetype>(ansi.size())));
}

AnsiString FromQString(const QString& text) {
    const QByteArray bytes = Encode(text);
    return AnsiString(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace detail

AnsiString Ansi(std::string_view utf8) {
    return detail::FromQString(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

std::string Utf8(std::string_view ansi) { return detail::ToQString(ansi).toStdString(); }

TTime Now() {
    const QTime t = QTime::currentTime();
    return {t.hour(), t.minute(), t.second()};
}

AnsiString TimeSeparator() {
    // The first character after the hour field that is not part of a field or a quote.
    const QString format = QLocale().timeFormat(QLocale::ShortFormat);
    const qsizetype hour = format.indexOf(QRegularExpression(QStringLiteral("[Hh]")));
    if (hour >= 0) {
        // For "HH:mm" both H are skipped and ':' is returned; for "h.mm" it is '.'; for "HH 'h'
        // mm" the space is skipped and the quote stops the search, so ':' is used.
        for (qsizetype i = hour; i < format.size(); ++i) {
            const QChar c = format.at(i);
            if (c == QLatin1Char('H') || c == QLatin1Char('h')) continue;
            if (c.isLetter() || c == QLatin1Char('\'')) break;
            if (!c.isSpace()) return detail::FromQString(QString(c));
        }
    }
    return ":";
}

AnsiString FormatDateTime(std::string_view format, const TTime& time) {
    const std::pair<std::string_view, int> fields[] = {{"hh", time.Hour}, {"mm", time.Minute}, {"ss", time.Second}};
    const AnsiString separator = TimeSeparator();
    AnsiString result;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const auto field = std::find_if(std::begin(fields), std::end(fields),
                                        [rest = format.substr(i)](const auto& f) { return rest.starts_with(f.first); });
        if (field != std::end(fields)) {
            // Only the tens and units digits are written: 7 gives "07", 123 gives "23".
            result += static_cast<char>('0' + field->second / 10 % 10);
            result += static_cast<char>('0' + field->second % 10);
            // This and the loop's own step together pass over both letters of the field.
            ++i;
        } else if (format[i] == ':') {
            result += separator;
        } else {
            result += format[i];
        }
    }
    return result;
}

}  // namespace vcl
