/*
 * Wraps Qt's application object for the form classes. The constructor starts Qt through
 * StartHoldingMessages, which sends standard error into a temporary file and routes Qt's messages
 * through HoldMessage into a HeldStartUp reached by the pointer held. A fatal message ends the
 * program through SayWhyAndExit. Otherwise the destructor of Release puts everything back and
 * replays what was kept. MessageBox turns the platform's flag numbers into a Qt message box.
 */
#include "vcl/application.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "vcl/qt_bridge.h"

namespace vcl {

TApplication* Application = nullptr;

namespace detail {
namespace {

// What start-up holds back. If the toolkit cannot open a window it ends the program with a fatal
// message and a core dump, after lines of its own and of the libraries below it (the X library
// writes a refusal of the server straight to standard error). Instead the user gets one line
// that says what is wrong, the reasons given after it, and the exit code 1.
struct HeldStartUp {
    const char* program = "";
    QtMessageHandler previous = nullptr;
    QList<std::pair<QtMsgType, QString>> messages;
    std::FILE* written = nullptr;  // standard error while held
    // A value of -1 means standard error was not redirected; ReleaseStderr then does nothing and
    // returns an empty string.
    int savedStderr = -1;
};

// The message handler is a plain function pointer and cannot capture, so it reaches the state on
// StartHoldingMessages's stack through this pointer; it is null whenever no start-up is held.
HeldStartUp* held = nullptr;

// Puts standard error back; returns what was written to it meanwhile.
std::string ReleaseStderr(HeldStartUp& state) {
    std::string text;
    if (state.savedStderr < 0) return text;
    // Flushes before dup2 so that bytes still buffered for the temporary file land in it rather
    // than on the restored stream.
    std::fflush(stderr);
    dup2(state.savedStderr, STDERR_FILENO);
    close(state.savedStderr);
    state.savedStderr = -1;
    std::rewind(state.written);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, state.written)) > 0;) text.append(buffer, n);
    std::fclose(state.written);
    state.written = nullptr;
    return text;
}

bool Set(const char* value) { return value && *value; }

[[noreturn]] void SayWhyAndExit(HeldStartUp& state) {
    const std::string written = ReleaseStderr(state);
    QStringList reasons = QString::fromLocal8Bit(written).split(u'\n');
    bool unreachable = false;
    for (const auto& [type, message] : state.messages) {
        reasons += message.split(u'\n');
        unreachable |= message.contains(QLatin1StringView("could not connect to display"));
    }
    const char* display = std::getenv("DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string shown = Set(display) ? std::string(" (DISPLAY=") + display + ")" : std::string();
    std::string headline;
    // The first test that holds picks the headline. A forced platform comes first, then no display
    // variable at all, then a refusal that a library wrote to standard error, then a bare failure
    // to connect.
    if (Set(platform))
        headline = std::string("the window system \"") + platform + "\" (QT_QPA_PLATFORM) cannot be used";
    else if (!Set(display) && !Set(std::getenv("WAYLAND_DISPLAY")))
        headline = "no display is set (DISPLAY, WAYLAND_DISPLAY)";
    else if (unreachable && !written.empty())
        headline = "the display refused the connection" + shown;
    else if (unreachable)
        headline = "no display could be reached" + shown;
    else
        headline = "the display could not be used" + shown;
    std::fprintf(stderr, "%s: cannot open the window: %s\n", state.program, headline.c_str());
    for (const QString& reason : reasons)
        if (!reason.trimmed().isEmpty()) std::fprintf(stderr, "  %s\n", reason.trimmed().toLocal8Bit().constData());
    std::fflush(stderr);
    // _exit does not flush stdio, hence the fflush above, and never returns, so the toolkit's own
    // abort after a fatal message never runs.
    _exit(1);
}

void HoldMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (!held) return;
    // A fatal message never comes back from here, so the toolkit does not go on to abort with a
    // core dump.
    if (type == QtFatalMsg) SayWhyAndExit(*held);
    held->messages.append({type, message});
}

}  // namespace

void StartHoldingMessages(const char* program, const std::function<void()>& start) {
    HeldStartUp state;
    state.program = program;
    std::fflush(stderr);
    state.written = std::tmpfile();
    if (state.written) {
        state.savedStderr = dup(STDERR_FILENO);
        // If the copy or the redirect fails, the descriptors are undone and start-up goes on with
        // standard error shown directly; only Qt's messages are then held.
        if (state.savedStderr < 0 || dup2(fileno(state.written), STDERR_FILENO) < 0) {
            if (state.savedStderr >= 0) close(state.savedStderr);
            state.savedStderr = -1;
            std::fclose(state.written);
            state.written = nullptr;
        }
    }
    held = &state;
    state.previous = qInstallMessageHandler(HoldMessage);
    // Whether start-up returns or throws, the handler goes and what was held is said.
    struct Release {
        HeldStartUp& state;
        ~Release() {
            // The previous handler comes back before the replay, so the held messages go out
            // through it, after the text that was written to standard error.
            qInstallMessageHandler(state.previous);
            held = nullptr;
            const std::string written = ReleaseStderr(state);
            std::fwrite(written.data(), 1, written.size(), stderr);
            for (const auto& [type, message] : state.messages) qt_message_output(type, QMessageLogContext(), message);
        }
    } release{state};
    start();
}

}  // namespace detail

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr) {
    // ownApp_ stays empty when a QApplication already runs, so this object never destroys one it
    // did not start.
    if (!QApplication::instance()) {
        const char* program = argc > 0 ? argv[0] : "crc16calc";
        if (const char* slash = std::strrchr(program, '/')) program = slash + 1;
        detail::StartHoldingMessages(program, [&] { ownApp_ = std::make_unique<QApplication>(argc, argv); });
    }
    Application = this;
    SetExceptionHandler([this](const std::exception& error) { ShowException(error); });
}

void TApplication::SetFontSubstitutes(const std::string& family, const std::vector<std::string>& substitutes) {
    QStringList list;
    for (const auto& substitute : substitutes) list << QString::fromStdString(substitute);
    QFont::insertSubstitutions(QString::fromStdString(family), list);
}

bool TApplication::SetLanguage(const std::string& locale) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    // Loads Qt's own qtbase translation for the locale from Qt's translations directory; the
    // translator is parented to the running application and is deleted here if nothing loads.
    if (!translator->load(QLocale(QString::fromStdString(locale)), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

void TApplication::SetDesktopFileName(const std::string& name) {
    QGuiApplication::setDesktopFileName(QString::fromStdString(name));
}

void TApplication::SetIcon(const std::vector<std::string>& files) {
    QIcon icon;
    for (const auto& file : files) icon.addFile(QString::fromStdString(file));
    QApplication::setWindowIcon(icon);
}

void TApplication::SetVersion(const std::string& version) {
    QCoreApplication::setApplicationVersion(QString::fromStdString(version));
}

TApplication::~TApplication() {
    // Owned forms go first, while Application still points here; the exception handler is only
    // cleared when this is the current application.
    DestroyComponents();
    if (Application == this) {
        Application = nullptr;
        SetExceptionHandler(nullptr);
    }
}

void TApplication::ShowMainForm() {
    if (!mainForm_) return;
    mainForm_->Show();
    mainForm_->FocusFirstControl();
}

int TApplication::Run() {
    if (!mainForm_) return 0;
    QApplication::setQuitOnLastWindowClosed(true);
    ShowMainForm();
    return QApplication::exec();
}

void TApplication::Terminate() { QCoreApplication::quit(); }

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, int flags) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Only the icon bits count: MB_OK | MB_ICONEXCLAMATION is 0x30, which picks the warning icon,
    // and any other value leaves none. The box always has one OK button and returns IDOK.
    switch (flags & 0xF0) {
        case MB_ICONHAND: icon = QMessageBox::Critical; break;
        case MB_ICONQUESTION: icon = QMessageBox::Question; break;
        case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
        case MB_ICONASTERISK: icon = QMessageBox::Information; break;
        default: break;
    }
    QWidget* const previouslyActive = QApplication::activeWindow();
    QWidget* parent = previouslyActive;
    // The box is parented to the active window, else to the main form, and that active window is
    // activated again once the box closes.
    if (!parent && mainForm_) parent = mainForm_->Widget();
    QMessageBox box(icon, detail::ToQString(caption), detail::ToQString(text), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    if (previouslyActive) previouslyActive->activateWindow();
    return IDOK;
}

void TApplication::ShowException(const std::exception& error) {
    MessageBox(error.what(), Title(), MB_OK | MB_ICONHAND);
}

AnsiString TApplication::Title() const {
    // For example, a program file named crc16calc.bin in any directory gives crc16calc.
    return detail::FromQString(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
}

}  // namespace vcl
