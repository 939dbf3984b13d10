#include <QHash>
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
        if (ExceptionHandler()) ExceptionHandler()(error);
    } catch (...) {
        if (ExceptionHandler()) ExceptionHandler()(std::runtime_error("Unknown exception"));
    }
}

namespace detail {
namespace {

constexpr const char* kCodePage = "windows-950";

QByteArray Encode(const QString& text) {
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

namespace {

// Whether code page 950 holds the character: it survives the trip there and back.
bool InCodePage(char32_t c) {
    static QHash<char32_t, bool> known;
    const auto it = known.constFind(c);
    if (it != known.constEnd()) return *it;
    const QString one = QString::fromUcs4(&c, 1);
    const bool held = ToQString(FromQString(one)) == one;
    known.insert(c, held);
    return held;
}

}  // namespace

bool ToSingleLineAnsiText(QString& text, int& position) {
    const auto needsWork = [](QChar c) { return c.unicode() < 0x20 || c.unicode() >= 0x80; };
    if (std::none_of(text.cbegin(), text.cend(), needsWork)) return false;
    QString out;
    out.reserve(text.size());
    int newPosition = position;
    bool changed = false;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        qsizetype length = 1;
        QChar replacement = c;
        if (c == u'\r' || c == u'\n' || c == u'\t') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') length = 2;
            replacement = u' ';
        } else if (c.unicode() >= 0x80) {
            char32_t codePoint = c.unicode();
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                codePoint = QChar::surrogateToUcs4(c, text.at(i + 1));
                length = 2;
            }
            if (c.isSurrogate() || !InCodePage(codePoint)) replacement = u'?';
            else if (length == 2) replacement = QChar();
        }
        if (replacement.isNull()) {
            out.append(text.mid(i, length));
        } else {
            out.append(replacement);
            if (replacement != c || length != 1) {
                changed = true;
                if (i < position) newPosition -= static_cast<int>(std::min<qsizetype>(length, position - i) - 1);
            }
        }
        i += length;
    }
    if (!changed) return false;
    text = std::move(out);
    position = newPosition;
    return true;
}

QString WindowsTextToQt(std::string_view ansi) {
    QString text = ToQString(ansi);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

AnsiString QtTextToWindows(const QString& text) {
    QString windows = text;
    windows.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    windows.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return FromQString(windows);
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
            result += static_cast<char>('0' + field->second / 10 % 10);
            result += static_cast<char>('0' + field->second % 10);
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
