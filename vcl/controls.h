// The basics of the VCL-style layer: components, which own and name each other, and controls,
// each of which shows itself through one Qt widget whose objectName is the control's Name, with
// the settings every control shares (place, size, visibility, font). No Qt type appears in this
// interface but QWidget, which only tests and the layer itself look at.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/system.h"

class QWidget;

namespace vcl {

class TWinControl;

// A component belongs to its owner, which destroys it; it can be found by name in its owner.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const { return name_; }
    virtual void SetName(std::string name) { name_ = std::move(name); }
    TComponent* Owner() const { return owner_; }
    // The owned component of that name, or nullptr.
    TComponent* FindComponent(std::string_view name) const;

protected:
    // Destroys the owned components, the last created first.
    void DestroyComponents();

private:
    std::string name_;
    TComponent* owner_;
    std::vector<std::unique_ptr<TComponent>> owned_;
};

// What a setting of a stored layout holds: a plain value ("Caption" = "HEX"), the name of
// another component of the form ("FocusControl" = "Edit2"), or the name of one of the form's
// event handlers ("OnClick" = "Button1Click"). Each control says which of its settings are
// which, so that the form's loader knows no setting by name.
enum class TPropertyKind { Value, Component, Event };

class TControl : public TComponent {
public:
    ~TControl() override;

    // The Qt widget that shows the control; for tests and the layer.
    QWidget* Widget() const { return widget_; }

    void SetName(std::string name) override;

    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);

    // The kind of a setting of this control; Value for every name the control does not know,
    // so that SetProperty reports it.
    virtual TPropertyKind PropertyKind(std::string_view name) const;
    // Applies one plain setting of a stored layout, for example ("Left", "24") or
    // ("Font.Height", "-11"). Unknown names and malformed values throw std::invalid_argument.
    virtual void SetProperty(std::string_view name, std::string_view value);
    // Applies a setting that names another component; the form calls it once all its
    // components exist. A component of the wrong kind throws std::invalid_argument.
    virtual void SetReference(std::string_view name, TComponent* component);
    // Binds an event to its handler.
    virtual void SetEvent(std::string_view name, TNotifyEvent handler);
    // What assistive technology calls the control, for one that no label names.
    void SetAccessibleName(const AnsiString& name);

protected:
    TControl(TComponent* AOwner, QWidget* widget);
    // Whether the control has a window of its own. Windowed siblings stack in the order of their
    // creation; the others are drawn on their parent's surface, below all of them.
    virtual bool Windowed() const { return false; }
    // The widget into which children of this control go.
    virtual QWidget* ClientWidget() const { return widget_; }
    [[noreturn]] void UnknownProperty(std::string_view name) const;

    friend class TWinControl;
    QWidget* widget_;
    TWinControl* parent_ = nullptr;

private:
    void FontProperty(std::string_view name, std::string_view value);
};

// A control that can hold the focus and children.
class TWinControl : public TControl {
public:
    int TabOrder() const { return tabOrder_; }
    const std::vector<TControl*>& Controls() const { return children_; }
    void SetProperty(std::string_view name, std::string_view value) override;

    // The widgets that Tab visits in this control, in order (the control itself or its items).
    virtual std::vector<QWidget*> TabStops() const;
    // Whether the control takes the focus now (it is a tab stop, and enabled).
    bool CanFocus() const;
    // Gives the control the keyboard focus, as entering it by keyboard does.
    virtual void SetFocus();

protected:
    TWinControl(TComponent* AOwner, QWidget* widget, bool tabStop);
    bool Windowed() const override { return true; }
    friend class TControl;
    int tabOrder_ = -1;
    bool tabStop_;
    std::vector<TControl*> children_;
};

}  // namespace vcl
