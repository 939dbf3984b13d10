// Forms, and building them from a stored layout.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/controls.h"

namespace vcl {

class TForm;

// A stored layout: the form's settings, then its controls in creation order, each with its
// class, its parent (the form or an earlier control), its settings in the order given and the
// field of the form that holds it.
struct TLayoutProperty {
    std::string Name;
    std::string Value;  // UTF-8; the layer converts texts to the program's code page
};

// Stores a control the loader created into a field of the form; false when the control is not
// of the field's class.
using TFieldBinding = std::function<bool(TForm& form, TComponent* control)>;

// The binding of a form's field, for example Field(&TForm1::Edit1).
template <class TFormClass, class TControlClass>
TFieldBinding Field(TControlClass* TFormClass::*field) {
    return [field](TForm& form, TComponent* control) {
        auto* owner = dynamic_cast<TFormClass*>(&form);
        auto* typed = dynamic_cast<TControlClass*>(control);
        if (!owner || !typed) return false;
        owner->*field = typed;
        return true;
    };
}

struct TControlLayout {
    std::string Name;
    std::string ClassName;
    std::string Parent;
    std::vector<TLayoutProperty> Properties;
    TFieldBinding Field = {};  // none for a control that the form class does not name
};

struct TFormLayout {
    std::string Name;
    std::string ClassName;
    std::vector<TLayoutProperty> Properties;
    std::vector<TControlLayout> Controls;
};

// Event handlers that a stored layout may name ("OnClick" = "Button1Click").
using THandlerTable = std::map<std::string, TNotifyEvent, std::less<>>;

struct TPoint {
    int X = 0;
    int Y = 0;
};
struct TRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

// Where a window (its outer rectangle) stands so that it is wholly inside `available`: where it
// is when it fits there, otherwise moved just enough; when larger than the area, its top-left
// corner stays visible.
TPoint PlaceInside(const TRect& window, const TRect& available);

// A top-level window. It opens at its stored place when it fits on the screen there, otherwise
// moved just enough to be wholly visible. While its client area is smaller than the extent of
// its controls it scrolls (AutoScroll); resizing it never moves or stretches a control.
class TForm : public TWinControl {
public:
    ~TForm() override;
    void SetCaption(const AnsiString& caption);
    void Show();
    // Gives the focus to the first control in keyboard order that takes it, as entering it by
    // keyboard does.
    void FocusFirstControl();
    void SetProperty(std::string_view name, std::string_view value) override;
    // The window's own icon, completed with the program's icon in the sizes that it lacks.
    void SetIcon(std::string_view file);

    // The named control of this form, of the expected class; throws std::invalid_argument when
    // the layout did not create it.
    template <class TControlClass>
    TControlClass* Component(std::string_view name) const {
        auto* found = dynamic_cast<TControlClass*>(FindComponent(name));
        if (!found) MissingComponent(name);
        return found;
    }

protected:
    explicit TForm(TComponent* AOwner);
    // Creates the controls of `layout` in order, stores each in its field and applies every
    // setting, each as the control says it takes it; the settings that name other components
    // are applied once all exist. An unknown class, parent, property, component or handler, or a
    // field of another class, throws std::invalid_argument naming it.
    void LoadLayout(const TFormLayout& layout, const THandlerTable& handlers);
    QWidget* ClientWidget() const override;

private:
    [[noreturn]] void MissingComponent(std::string_view name) const;
    void ApplyTabOrder();
    void PlaceWindow();
    class Window;
    Window* window_;
    QWidget* client_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool autoScroll_ = true;
};

}  // namespace vcl
