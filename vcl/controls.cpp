/*
 * Keeps the component tree behind the forms. A TComponent destroys the components that name it as
 * owner, and a TControl also owns one Qt widget and holds its place in its parent's children list.
 * Layout strings arrive through SetProperty, where each class handles its own names and passes the
 * rest to its base, so a name that no class knows throws. TWinControl adds the tab order and
 * focus.
 */
#include "vcl/controls.h"

#include <QFont>
#include <QWidget>
#include <algorithm>
#include <stdexcept>

#include "vcl/property_values.h"
#include "vcl/qt_bridge.h"

namespace vcl {

// --- TComponent ---------------------------------------------------------------------------

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
    if (owner_) owner_->owned_.emplace_back(this);
}

void TComponent::DestroyComponents() {
    while (!owned_.empty()) {
        // Owned components are taken from the back, so they go in reverse order of creation.
        std::unique_ptr<TComponent> last = std::move(owned_.back());
        owned_.pop_back();
        // The owner is cleared before the unique_ptr destroys the component at the end of this
        // pass, so its destructor does not search an owner list that is being emptied.
        last->owner_ = nullptr;
    }
}

TComponent::~TComponent() {
    DestroyComponents();
    // When a component is destroyed other than by its owner, its entry is released first so that
    // erasing it does not delete this object a second time.
    if (owner_) {
        auto& siblings = owner_->owned_;
        const auto it = std::find_if(siblings.begin(), siblings.end(), [this](auto& p) { return p.get() == this; });
        if (it != siblings.end()) {
            (void)it->release();
            siblings.erase(it);
        }
    }
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    for (const auto& c : owned_)
        if (c->Name() == name) return c.get();
    return nullptr;
}

// --- TControl -----------------------------------------------------------------------------

TControl::TControl(TComponent* AOwner, QWidget* widget) : TComponent(AOwner), widget_(widget) {}

TControl::~TControl() {
    if (parent_) std::erase(parent_->children_, this);
    delete widget_;
}

void TControl::SetName(std::string name) {
    widget_->setObjectName(QString::fromStdString(name));
    TComponent::SetName(std::move(name));
}

void TControl::SetParent(TWinControl* parent) {
    if (parent_) std::erase(parent_->children_, this);
    parent_ = parent;
    if (!parent_) return;
    parent_->children_.push_back(this);
    // Windowed controls are raised above their siblings and the others lowered below them; a null
    // parent only drops the link and leaves the widget where it was.
    widget_->setParent(parent_->ClientWidget());
    if (Windowed()) widget_->raise();
    else widget_->lower();
    widget_->show();
}

void TControl::UnknownProperty(std::string_view name) const {
    throw std::invalid_argument(Name() + ": unknown property " + std::string(name));
}

void TControl::FontProperty(std::string_view name, std::string_view value) {
    QFont font = widget_->font();
    if (name == "Font.Name") {
        // The named font, then the stand-ins that the program gave for it: the first one present
        // draws the text, and the others draw the characters it lacks.
        const QString family = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
        QStringList families{family};
        families << QFont::substitutes(family);
        families.removeDuplicates();
        font.setFamilies(families);
    } else if (name == "Font.Height") {
        // Negative: the character height in pixels, which is the font's pixel size. Positive: the
        // cell height, leading included, which is taken as the pixel size too (a little larger
        // than meant); layouts give negative heights.
        const int height = ParseInt(Name(), name, value);
        if (height == 0) throw std::invalid_argument(Name() + ": Font.Height may not be 0");
        // For example, -14 and 14 both give a pixel size of 14.
        font.setPixelSize(std::abs(height));
    } else if (name == "Font.Style") {
        // These are plain substring tests, so "[fsBold,fsItalic]" gives bold italic text and "[]"
        // clears all three.
        font.setBold(value.find("fsBold") != std::string_view::npos);
        font.setItalic(value.find("fsItalic") != std::string_view::npos);
        font.setUnderline(value.find("fsUnderline") != std::string_view::npos);
    } else if (name == "Font.Charset") {
        // Qt chooses glyphs by character, not by charset.
        if (value != "DEFAULT_CHARSET" && value != "CHINESEBIG5_CHARSET" && value != "ANSI_CHARSET")
            throw std::invalid_argument(Name() + ": unsupported Font.Charset " + std::string(value));
        // The accepted values return before setFont and leave the font as it is.
        return;
    } else if (name == "Font.Color") {
        // clWindowText is the palette's default text colour.
        if (value != "clWindowText")
            throw std::invalid_argument(Name() + ": unsupported Font.Color " + std::string(value));
        return;
    } else {
        UnknownProperty(name);
    }
    widget_->setFont(font);
}

TPropertyKind TControl::PropertyKind(std::string_view) const { return TPropertyKind::Value; }

void TControl::SetProperty(std::string_view name, std::string_view value) {
    // The geometry is read first so that each of Left, Top, Width and Height changes one value and
    // keeps the other three.
    const QRect g = widget_->geometry();
    if (name == "Left") widget_->move(ParseInt(Name(), name, value), g.y());
    else if (name == "Top") widget_->move(g.x(), ParseInt(Name(), name, value));
    else if (name == "Width") widget_->resize(ParseInt(Name(), name, value), g.height());
    else if (name == "Height") widget_->resize(g.width(), ParseInt(Name(), name, value));
    else if (name == "Visible") widget_->setVisible(ParseBool(Name(), name, value));
    else if (name == "Enabled") widget_->setEnabled(ParseBool(Name(), name, value));
    else if (name.starts_with("Font.")) FontProperty(name, value);
    else if (name == "ParentFont") {
        if (ParseBool(Name(), name, value)) {
            widget_->setFont(QFont());
            // True drops any font set so far and clears WA_SetFont so the widget takes its
            // parent's font again; False changes nothing, which keeps the Font values given before
            // it.
            widget_->setAttribute(Qt::WA_SetFont, false);
        }
    } else UnknownProperty(name);
}

void TControl::SetReference(std::string_view name, TComponent*) { UnknownProperty(name); }

void TControl::SetEvent(std::string_view name, TNotifyEvent) { UnknownProperty(name); }

void TControl::SetAccessibleName(const AnsiString& name) { widget_->setAccessibleName(detail::ToQString(name)); }

// --- TWinControl --------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* AOwner, QWidget* widget, bool tabStop)
    : TControl(AOwner, widget), tabStop_(tabStop) {
    // A control built without a tab stop takes no focus at all, while TabStop False from a layout
    // still lets a click focus it.
    widget_->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
}

void TWinControl::SetProperty(std::string_view name, std::string_view value) {
    if (name == "TabOrder") {
        tabOrder_ = ParseInt(Name(), name, value);
    } else if (name == "TabStop") {
        tabStop_ = ParseBool(Name(), name, value);
        widget_->setFocusPolicy(tabStop_ ? Qt::StrongFocus : Qt::ClickFocus);
    } else {
        TControl::SetProperty(name, value);
    }
}

std::vector<QWidget*> TWinControl::TabStops() const {
    if (tabStop_) return {widget_};
    return {};
}

bool TWinControl::CanFocus() const {
    const auto stops = TabStops();
    return std::any_of(stops.begin(), stops.end(), [](const QWidget* stop) {
        return (stop->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && stop->isEnabled();
    });
}

void TWinControl::SetFocus() {
    for (QWidget* stop : TabStops()) {
        // Focuses the first stop that takes Tab focus, whether or not it is enabled; when there is
        // none, nothing happens.
        if ((stop->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) continue;
        stop->setFocus(Qt::OtherFocusReason);
        return;
    }
}

}  // namespace vcl
