// Code page 950 (Big5): the program's 8-bit strings, and where they meet Qt's Unicode.
#include <QStringDecoder>
#include <QStringEncoder>

#include "vcl/qt_bridge.h"
#include "vcl/system.h"

namespace vcl {

namespace detail {
namespace {

constexpr const char* kCodePage = "windows-950";

QByteArray Encode(const QString& text) {
    // Stateless: each call converts its text alone, with no state carried over from an earlier
    // call.
    QStringEncoder encoder(kCodePage, QStringConverter::Flag::Stateless);
    // A missing code page ends the program through qFatal rather than returning an empty result.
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
    // Turns UTF-8, such as the source's string literals, into the program's code page through
    // Unicode.
    return detail::FromQString(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

// The reverse conversion: code-page bytes to UTF-8.
std::string Utf8(std::string_view ansi) { return detail::ToQString(ansi).toStdString(); }

}  // namespace vcl
