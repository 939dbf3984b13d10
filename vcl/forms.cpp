#include "vcl/forms.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "vcl/button.h"
#include "vcl/edit.h"
#include "vcl/group_box.h"
#include "vcl/label.h"
#include "vcl/memo.h"
#include "vcl/property_values.h"
#include "vcl/qt_bridge.h"

namespace vcl {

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

// The classes that a layout may name.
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
    // A setting that names another component is resolved once every control exists, so that it
    // may name one created later.
    struct Reference {
        TControl* control;
        const TLayoutProperty* property;
    };
    std::vector<Reference> references;
    const auto apply = [&](TControl* control, const TLayoutProperty& p) {
        switch (control->PropertyKind(p.Name)) {
            case TPropertyKind::Value:
                control->SetProperty(p.Name, p.Value);
                break;
            case TPropertyKind::Component:
                references.push_back({control, &p});
                break;
            case TPropertyKind::Event: {
                const auto handler = handlers.find(p.Value);
                if (handler == handlers.end())
                    throw std::invalid_argument(control->Name() + ": unknown event handler " + p.Value);
                control->SetEvent(p.Name, handler->second);
                break;
            }
        }
    };
    for (const auto& p : layout.Properties) apply(this, p);

    for (const auto& c : layout.Controls) {
        const auto factory = Factories().find(c.ClassName);
        if (factory == Factories().end())
            throw std::invalid_argument(c.Name + ": unknown class " + c.ClassName);
        if (c.Name.empty() || c.Name == Name() || FindComponent(c.Name))
            throw std::invalid_argument("'" + c.Name + "': a control needs a name of its own");
        TControl* control = factory->second(this);
        control->SetName(c.Name);
        if (c.Field && !c.Field(*this, control))
            throw std::invalid_argument(c.Name + ": the form's field for it is not of class " + c.ClassName);
    }
    for (const auto& c : layout.Controls) {
        auto* control = static_cast<TControl*>(FindComponent(c.Name));
        TComponent* parent = c.Parent == Name() ? this : FindComponent(c.Parent);
        if (!parent) throw std::invalid_argument(c.Name + ": unknown parent " + c.Parent);
        auto* container = dynamic_cast<TWinControl*>(parent);
        if (!container) throw std::invalid_argument(c.Name + ": parent " + c.Parent + " cannot hold controls");
        control->SetParent(container);
        for (const auto& p : c.Properties) apply(control, p);
    }

    // The fix-up pass.
    for (const auto& [control, p] : references) {
        TComponent* target = p->Value == Name() ? this : FindComponent(p->Value);
        if (!target) throw std::invalid_argument(control->Name() + ": unknown " + p->Name + " " + p->Value);
        control->SetReference(p->Name, target);
    }

    // The scroll range is the extent of the controls.
    QRect extent;
    for (TControl* child : Controls()) extent |= child->Widget()->geometry();
    client_->setMinimumSize(autoScroll_ ? QSize(extent.right() + 1, extent.bottom() + 1) : QSize(0, 0));
    ApplyTabOrder();
}

namespace {

// The windowed controls in keyboard order: each parent's children by their tab order numbers,
// each followed by its own children.
void CollectInTabOrder(const TWinControl* parent, std::vector<TWinControl*>& controls) {
    std::vector<TWinControl*> children;
    for (TControl* child : parent->Controls())
        if (auto* win = dynamic_cast<TWinControl*>(child)) children.push_back(win);
    std::stable_sort(children.begin(), children.end(),
                     [](const TWinControl* a, const TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (TWinControl* child : children) {
        controls.push_back(child);
        CollectInTabOrder(child, controls);
    }
}

std::vector<TWinControl*> InTabOrder(const TWinControl* form) {
    std::vector<TWinControl*> controls;
    CollectInTabOrder(form, controls);
    return controls;
}

}  // namespace

void TForm::ApplyTabOrder() {
    std::vector<QWidget*> stops;
    for (const TWinControl* control : InTabOrder(this)) {
        const auto own = control->TabStops();
        stops.insert(stops.end(), own.begin(), own.end());
    }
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
    for (TWinControl* control : InTabOrder(this)) {
        if (!control->CanFocus()) continue;
        control->SetFocus();
        return;
    }
}

}  // namespace vcl
