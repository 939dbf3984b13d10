/*
 * Puts a caption on a QLabel and links it to another control through the label's buddy. The
 * AutoSize setting resizes the label to its size hint after a caption change and after Width,
 * Height or any Font setting. FocusControl is reported as a component-valued property, so the
 * loader resolves it and hands over the component through SetReference rather than SetProperty.
 */
#include "vcl/label.h"

#include <QLabel>
#include <stdexcept>

#include "vcl/property_values.h"
#include "vcl/qt_bridge.h"

namespace vcl {

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner, new QLabel) {}

void TLabel::SetCaption(const AnsiString& caption) {
    auto* label = static_cast<QLabel*>(widget_);
    label->setText(detail::ToQString(caption));
    // With AutoSize off, the label keeps its set size and may clip the text.
    if (autoSize_) label->resize(label->sizeHint());
}

void TLabel::SetFocusControl(TWinControl* control) {
    // A null control clears the buddy.
    static_cast<QLabel*>(widget_)->setBuddy(control ? control->Widget() : nullptr);
}

TPropertyKind TLabel::PropertyKind(std::string_view name) const {
    return name == "FocusControl" ? TPropertyKind::Component : TControl::PropertyKind(name);
}

void TLabel::SetProperty(std::string_view name, std::string_view value) {
    if (name == "Caption") SetCaption(Ansi(value));
    else if (name == "AutoSize") autoSize_ = ParseBool(Name(), name, value);
    else {
        TControl::SetProperty(name, value);
        // The base setting is applied first, so with AutoSize on, the label's size hint overrides
        // an explicit Width or Height.
        if (autoSize_ && (name == "Width" || name == "Height" || name.starts_with("Font.")))
            widget_->resize(widget_->sizeHint());
    }
}

void TLabel::SetReference(std::string_view name, TComponent* component) {
    if (name != "FocusControl") return TControl::SetReference(name, component);
    auto* control = dynamic_cast<TWinControl*>(component);
    // Only a TWinControl can be named; any other component is rejected with its name.
    if (!control) throw std::invalid_argument(Name() + ": FocusControl " + component->Name() + " cannot take the focus");
    SetFocusControl(control);
}

}  // namespace vcl
