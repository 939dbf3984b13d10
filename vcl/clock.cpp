// The clock: the local time of day, the user's time separator, and time formatting.
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <iterator>
#include <utility>

#include "vcl/qt_bridge.h"
#include "vcl/system.h"

namespace vcl {

TTime Now() {
    const QTime t = QTime::currentTime();
    // Seconds are the finest unit kept; milliseconds are dropped.
    return {t.hour(), t.minute(), t.second()};
}
AnsiString TimeSeparator() {
    // The first character after the hour field that is not part of a field or a quote.
    const QString format = QLocale().timeFormat(QLocale::ShortFormat);
    const qsizetype hour = format.indexOf(QRegularExpression(QStringLiteral("[Hh]")));
    if (hour >= 0) {
        for (qsizetype i = hour; i < format.size(); ++i) {
            const QChar c = format.at(i);
            if (c == QLatin1Char('H') || c == QLatin1Char('h')) continue;
            // A letter or a quote ends the search, as does running out, and ":" is used then. For
            // "HH:mm" the result is ":", and for "h.mm AP" it is ".".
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
            // Each field takes exactly two digits: 9 becomes "09", and a value of 100 or more
            // keeps only its last two.
            result += static_cast<char>('0' + field->second / 10 % 10);
            result += static_cast<char>('0' + field->second % 10);
            // Skips the field's second letter. With "hh:mm:ss" at 9:05:30 and a locale separator
            // of ".", the result is "09.05.30"; any other character is copied as it is.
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
