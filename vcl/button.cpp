/*
 * Builds a button on QPushButton. A click, Space or Enter sends Qt's clicked signal, which the
 * constructor links to OnClick through DispatchEvent; layouts set the caption and the handler by
 * name.
 */
#include "vcl/button.h"

#include <QKeyEvent>
#include <QPushButton>
#include <stdexcept>

#include "vcl/property_values.h"
#include "vcl/qt_bridge.h"

namespace vcl {

namespace {

// Enter on a focused button clicks it, as Space does; so does the keypad's Enter.
class EnterClicks : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Keypad Enter carries KeypadModifier, which is masked out; Return with Shift or Ctrl
            // is left to the widget.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                static_cast<QPushButton*>(watched)->click();
                return true;
            }
        }
        return false;
    }
};

}  // namespace

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner, new QPushButton, true) {
    auto* button = static_cast<QPushButton*>(widget_);
    // The button is neither default nor auto-default, so Enter never presses a button that lacks
    // the focus.
    button->setAutoDefault(false);
    button->setDefault(false);
    // The filter is a child of the button and is deleted with it.
    button->installEventFilter(new EnterClicks(button));
    QObject::connect(button, &QPushButton::clicked, button, [this] { DispatchEvent(OnClick, this); });
}

void TButton::SetCaption(const AnsiString& caption) {
    static_cast<QPushButton*>(widget_)->setText(detail::ToQString(caption));
}

TPropertyKind TButton::PropertyKind(std::string_view name) const {
    return name == "OnClick" ? TPropertyKind::Event : TWinControl::PropertyKind(name);
}

void TButton::SetProperty(std::string_view name, std::string_view value) {
    if (name == "Caption") {
        SetCaption(Ansi(value));
    } else if (name == "Default" || name == "Cancel") {
        // Default or Cancel set to True throws; False is accepted and changes nothing.
        if (ParseBool(Name(), name, value))
            throw std::invalid_argument(Name() + ": " + std::string(name) + " buttons are not supported");
    } else {
        TWinControl::SetProperty(name, value);
    }
}

void TButton::SetEvent(std::string_view name, TNotifyEvent handler) {
    if (name != "OnClick") return TWinControl::SetEvent(name, std::move(handler));
    OnClick = std::move(handler);
}

}  // namespace vcl
