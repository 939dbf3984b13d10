#include "vcl/forms.h"

#include <QApplication>
#include <QByteArray>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QTranslator>
#include <QLibraryInfo>
#include <QVBoxLayout>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <unordered_map>

#include "vcl/line_edit.h"
#include "vcl/property_values.h"
#include "vcl/qt_bridge.h"

namespace vcl {

TApplication* Application = nullptr;

// --- TForm --------------------------------------------------------------------------------

// The top-level window. Its outer size, frame included, is the stored Width x Height: once the
// window system has given it a frame (known only after it has been mapped, when it moves or
// is resized into place), the client area is shrunk by the frame's extent, once.
class TForm::Window : public QWidget {
public:
    explicit Window(TForm* form) : form_(form) {}

protected:
    bool event(QEvent* event) override {
        const bool handled = QWidget::event(event);
        if (!fitted_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                         event->type() == QEvent::Show))
            FitFrame();
        return handled;
    }

private:
    void FitFrame() {
        const int dw = frameGeometry().width() - geometry().width();
        const int dh = frameGeometry().height() - geometry().height();
        if (dw <= 0 && dh <= 0) return;
        fitted_ = true;
        resize(form_->width_ - dw, form_->height_ - dh);
    }
    TForm* form_;
    bool fitted_ = false;
};

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner, new Window(this), false) {
    window_ = static_cast<Window*>(widget_);
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroller = new QScrollArea(window_);
    scroller->setObjectName(QStringLiteral("AutoScroll"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setWidgetResizable(true);
    client_ = new QWidget;
    client_->setObjectName(QStringLiteral("ClientArea"));
    scroller->setWidget(client_);
    layout->addWidget(scroller);
}

TForm::~TForm() {
    // The controls go first: their widgets live inside the window.
    DestroyComponents();
}

QWidget* TForm::ClientWidget() const { return client_; }

void TForm::SetCaption(const AnsiString& caption) { window_->setWindowTitle(detail::ToQString(caption)); }

void TForm::SetProperty(std::string_view name, std::string_view value) {
    if (name == "Caption") SetCaption(Ansi(value));
    else if (name == "Left") left_ = ParseInt(Name(), name, value);
    else if (name == "Top") top_ = ParseInt(Name(), name, value);
    else if (name == "Width") width_ = ParseInt(Name(), name, value);
    else if (name == "Height") height_ = ParseInt(Name(), name, value);
    else if (name == "AutoScroll") autoScroll_ = ParseBool(Name(), name, value);
    else if (name == "Icon") SetIcon(value);
    else if (name == "PixelsPerInch" || name == "TextHeight") ParseInt(Name(), name, value);  // the design resolution
    else if ((name == "Position" && value == "poDesigned") || (name == "BorderStyle" && value == "bsSizeable") ||
             (name == "Color" && value == "clBtnFace")) {
        // The window system's defaults for a top-level window.
    } else TWinControl::SetProperty(name, value);
}

void TForm::MissingComponent(std::string_view name) const {
    throw std::invalid_argument(Name() + ": the layout has no control " + std::string(name) + " of the expected class");
}

namespace {

using Factory = std::function<TControl*(TComponent*)>;

const std::unordered_map<std::string_view, Factory>& Factories() {
    static const std::unordered_map<std::string_view, Factory> factories = {
        {"TGroupBox", [](TComponent* owner) { return new TGroupBox(owner); }},
        {"TLabel", [](TComponent* owner) { return new TLabel(owner); }},
        {"TEdit", [](TComponent* owner) { return new TEdit(owner); }},
        {"TButton", [](TComponent* owner) { return new TButton(owner); }},
        {"TMemo", [](TComponent* owner) { return new TMemo(owner); }},
        {"TRadioGroup", [](TComponent* owner) { return new TRadioGroup(owner); }},
    };
    return factories;
}

}  // namespace

void TForm::LoadLayout(const TFormLayout& layout, const THandlerTable& handlers) {
    SetName(layout.Name);
    // A setting that names an event handler or another control is a reference: it is resolved
    // once every control exists, so that it may name one created later.
    struct Reference {
        TControl* control;
        const TLayoutProperty* property;
    };
    std::vector<Reference> references;
    const auto isReference = [](const TLayoutProperty& p) { return p.Name.starts_with("On") || p.Name == "FocusControl"; };
    for (const auto& p : layout.Properties) {
        if (isReference(p)) references.push_back({this, &p});
        else SetProperty(p.Name, p.Value);
    }

    for (const auto& c : layout.Controls) {
        const auto factory = Factories().find(c.ClassName);
        if (factory == Factories().end())
            throw std::invalid_argument(c.Name + ": unknown class " + c.ClassName);
        if (c.Name.empty() || c.Name == Name() || FindComponent(c.Name))
            throw std::invalid_argument("'" + c.Name + "': a control needs a name of its own");
        factory->second(this)->SetName(c.Name);
    }
    for (const auto& c : layout.Controls) {
        auto* control = static_cast<TControl*>(FindComponent(c.Name));
        TComponent* parent = c.Parent == Name() ? this : FindComponent(c.Parent);
        if (!parent) throw std::invalid_argument(c.Name + ": unknown parent " + c.Parent);
        auto* container = dynamic_cast<TWinControl*>(parent);
        if (!container) throw std::invalid_argument(c.Name + ": parent " + c.Parent + " cannot hold controls");
        control->SetParent(container);
        for (const auto& p : c.Properties) {
            if (isReference(p)) references.push_back({control, &p});
            else control->SetProperty(p.Name, p.Value);
        }
    }

    // The fix-up pass.
    for (const auto& [control, p] : references) {
        if (p->Name == "FocusControl") {
            auto* label = dynamic_cast<TLabel*>(control);
            if (!label) throw std::invalid_argument(control->Name() + ": unknown property FocusControl");
            auto* target = dynamic_cast<TWinControl*>(FindComponent(p->Value));
            if (!target) throw std::invalid_argument(control->Name() + ": unknown FocusControl " + p->Value);
            label->SetFocusControl(target);
        } else {
            const auto handler = handlers.find(p->Value);
            if (handler == handlers.end())
                throw std::invalid_argument(control->Name() + ": unknown event handler " + p->Value);
            control->SetEvent(p->Name, handler->second);
        }
    }

    // The scroll range is the extent of the controls.
    QRect extent;
    for (TControl* child : Controls()) extent |= child->Widget()->geometry();
    client_->setMinimumSize(autoScroll_ ? QSize(extent.right() + 1, extent.bottom() + 1) : QSize(0, 0));
    ApplyTabOrder();
}

namespace {

// Tab stops in keyboard order: each parent's children by their tab order numbers, a
// container's own stops in its place.
void CollectTabStops(const TWinControl* parent, std::vector<QWidget*>& stops) {
    std::vector<TWinControl*> children;
    for (TControl* child : parent->Controls())
        if (auto* win = dynamic_cast<TWinControl*>(child)) children.push_back(win);
    std::stable_sort(children.begin(), children.end(),
                     [](const TWinControl* a, const TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (TWinControl* child : children) {
        const auto own = child->TabStops();
        stops.insert(stops.end(), own.begin(), own.end());
        CollectTabStops(child, stops);
    }
}

std::vector<QWidget*> TabChain(const TWinControl* form) {
    std::vector<QWidget*> stops;
    CollectTabStops(form, stops);
    return stops;
}

}  // namespace

void TForm::ApplyTabOrder() {
    const auto stops = TabChain(this);
    for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

TPoint PlaceInside(const TRect& window, const TRect& available) {
    const auto fit = [](int start, int size, int areaStart, int areaSize) {
        // Moved back just enough for its far edge, then, if it is larger than the area, for its
        // near edge, which matters more (the caption and the menu are there).
        return std::max(std::min(start, areaStart + areaSize - size), areaStart);
    };
    return {fit(window.Left, window.Width, available.Left, available.Width),
            fit(window.Top, window.Height, available.Top, available.Height)};
}

void TForm::PlaceWindow() {
    // Where stored when the window fits inside the screen's available area there; otherwise
    // moved just enough to be wholly visible. Its size never changes for this.
    QPoint place(left_, top_);
    if (const QScreen* screen = QGuiApplication::screenAt(place) ? QGuiApplication::screenAt(place)
                                                                  : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const TPoint fitted =
            PlaceInside({left_, top_, width_, height_}, {area.x(), area.y(), area.width(), area.height()});
        place = QPoint(fitted.X, fitted.Y);
    }
    window_->move(place);
    // The outer size is the stored one: the frame, once the window system has given one, is
    // taken off the client area.
    const int frameWidth = std::max(0, window_->frameGeometry().width() - window_->geometry().width());
    const int frameHeight = std::max(0, window_->frameGeometry().height() - window_->geometry().height());
    window_->resize(width_ - frameWidth, height_ - frameHeight);
}

void TForm::Show() {
    if (!window_->isVisible()) PlaceWindow();
    window_->show();
    window_->activateWindow();
    window_->raise();
}

// The window's own icon, and the program's icon in the sizes that it lacks, so that a task bar
// or a 2x screen draws it sharp.
void TForm::SetIcon(std::string_view file) {
    QIcon icon(QString::fromUtf8(file.data(), static_cast<qsizetype>(file.size())));
    const QList<QSize> own = icon.availableSizes();
    const QIcon program = QApplication::windowIcon();
    for (const QSize& size : program.availableSizes())
        if (!own.contains(size)) icon.addPixmap(program.pixmap(size));
    window_->setWindowIcon(icon);
}

void TForm::FocusFirstControl() {
    for (QWidget* stop : TabChain(this)) {
        if ((stop->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || !stop->isEnabled()) continue;
        stop->setFocus(Qt::ActiveWindowFocusReason);
        if (auto* edit = dynamic_cast<detail::LineEdit*>(stop)) edit->selectAll();
        return;
    }
}

// --- TApplication -------------------------------------------------------------------------

namespace {

// While the toolkit starts, its messages are held back: if it cannot reach a display it ends the
// program with a fatal message and a core dump, after a few lines of its own. Instead the user
// gets one line that says what is wrong, and the exit code 1.
QList<std::pair<QtMsgType, QString>>* heldMessages = nullptr;
QtMessageHandler previousHandler = nullptr;
const char* programName = "";

void StartUpMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        if (heldMessages) heldMessages->append({type, message});
        return;
    }
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool none = (!display || !*display) && (!wayland || !*wayland) && (!platform || !*platform);
    if (platform && *platform)
        std::fprintf(stderr, "%s: cannot open the window: the window system \"%s\" (QT_QPA_PLATFORM) cannot be used\n",
                     programName, platform);
    else if (none)
        std::fprintf(stderr, "%s: cannot open the window: no display is set (DISPLAY, WAYLAND_DISPLAY)\n", programName);
    else
        std::fprintf(stderr, "%s: cannot open the window: no display could be reached%s%s%s\n", programName,
                     display && *display ? " (DISPLAY=" : "", display && *display ? display : "",
                     display && *display ? ")" : "");
    std::fflush(stderr);
    _exit(1);
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr) {
    if (!QApplication::instance()) {
        QList<std::pair<QtMsgType, QString>> held;
        heldMessages = &held;
        programName = argc > 0 ? argv[0] : "crc16calc";
        if (const char* slash = std::strrchr(programName, '/')) programName = slash + 1;
        previousHandler = qInstallMessageHandler(StartUpMessage);
        ownApp_ = std::make_unique<QApplication>(argc, argv);
        qInstallMessageHandler(previousHandler);
        heldMessages = nullptr;
        // It started after all: what it had to say is said now.
        for (const auto& [type, message] : held) qt_message_output(type, QMessageLogContext(), message);
    }
    Application = this;
    SetExceptionHandler([this](const std::exception& error) { ShowException(error); });
    // The fonts that stored layouts name, mapped to similar fonts that Linux systems have.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("新細明體"),
                               {QStringLiteral("PMingLiU"), QStringLiteral("AR PL UMing TW"),
                                QStringLiteral("AR PL UMing TW MBE"), QStringLiteral("Noto Serif CJK TC"),
                                QStringLiteral("Noto Sans CJK TC")});
}

bool TApplication::SetLanguage(const std::string& locale) {
    auto* translator = new QTranslator(QCoreApplication::instance());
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
    switch (flags & 0xF0) {
        case MB_ICONHAND: icon = QMessageBox::Critical; break;
        case MB_ICONQUESTION: icon = QMessageBox::Question; break;
        case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
        case MB_ICONASTERISK: icon = QMessageBox::Information; break;
        default: break;
    }
    QWidget* const previouslyActive = QApplication::activeWindow();
    QWidget* parent = previouslyActive;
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
    return detail::FromQString(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
}

}  // namespace vcl
