// The components and controls of the VCL-style layer. Each control owns a Qt widget whose
// objectName is the control's Name. The Qt types here (QWidget, QPlainTextEdit, QButtonGroup)
// are only declared, never defined, and only tests and the layer itself use them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/system.h"

class QWidget;
class QPlainTextEdit;
class QButtonGroup;

namespace vcl {

class TWinControl;
class TForm;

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

// Event handlers that a stored layout may name ("OnClick" = "Button1Click").
using THandlerTable = std::map<std::string, TNotifyEvent, std::less<>>;

class TControl : public TComponent {
public:
    ~TControl() override;

    // The Qt widget that shows the control; for tests and the layer.
    QWidget* Widget() const { return widget_; }

    void SetName(std::string name) override;

    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);

    // Applies one plain setting of a stored layout, for example ("Caption", "HEX") or
    // ("Font.Height", "-11"). Unknown names and malformed values throw std::invalid_argument.
    // Settings that name something else (an event handler, another control) are references,
    // which the form resolves once all its controls exist (see TForm::LoadLayout).
    virtual void SetProperty(std::string_view name, std::string_view value);
    // Binds an event ("OnClick") to its handler; an event the control does not have throws
    // std::invalid_argument.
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
    void FontProperty(std::string_view name, std::string_view value);

    friend class TWinControl;
    QWidget* widget_;
    TWinControl* parent_ = nullptr;
};

// A control that can hold the focus and children.
class TWinControl : public TControl {
public:
    int TabOrder() const { return tabOrder_; }
    const std::vector<TControl*>& Controls() const { return children_; }
    void SetProperty(std::string_view name, std::string_view value) override;

    // The widgets that Tab visits in this control, in order (the control itself or its items).
    virtual std::vector<QWidget*> TabStops() const;

protected:
    TWinControl(TComponent* AOwner, QWidget* widget, bool tabStop);
    bool Windowed() const override { return true; }
    friend class TControl;
    int tabOrder_ = -1;
    bool tabStop_;
    std::vector<TControl*> children_;
};

// A list of lines, as a memo keeps them.
class TStrings {
public:
    virtual ~TStrings() = default;
    // The whole text, its lines separated by CR LF (a finished last line ends in CR LF too).
    virtual AnsiString Text() const = 0;
    virtual void SetText(const AnsiString& text) = 0;
    // Adds a line at the end.
    virtual void Add(const AnsiString& line) = 0;
};

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);
    void SetCaption(const AnsiString& caption);
    // The control that the label names, for assistive technology.
    void SetFocusControl(TWinControl* control);
    void SetProperty(std::string_view name, std::string_view value) override;

private:
    bool autoSize_ = true;
};

// A frame with a caption on its top border around its child controls.
class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TComponent* AOwner);
    void SetCaption(const AnsiString& caption);
    void SetProperty(std::string_view name, std::string_view value) override;
};

// A single-line box of 8-bit text. It has no length limit of its own, and entering it by
// keyboard selects its whole text. It holds exactly what it shows: a line break or a tab that
// reaches it becomes a space, and a character that code page 950 cannot hold becomes '?'. It
// lays out only the part of its text in view, so a very long text is edited as quickly as a
// short one.
class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* AOwner);
    AnsiString Text() const;
    // Setting the text that the box already holds leaves the box untouched.
    void SetText(const AnsiString& text);
    void SetProperty(std::string_view name, std::string_view value) override;
};

// A push button. A mouse click, or Space or Enter while it has the focus, raises OnClick; an
// exception that escapes the handler is shown by the application, and the program goes on.
class TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);
    void SetCaption(const AnsiString& caption);
    TNotifyEvent OnClick;
    void SetProperty(std::string_view name, std::string_view value) override;
    void SetEvent(std::string_view name, TNotifyEvent handler) override;
};

// A multi-line box whose text has CR LF line breaks. Tab leaves it; Enter breaks the line.
class TMemo : public TWinControl {
public:
    explicit TMemo(TComponent* AOwner);
    ~TMemo() override;
    // Lines->Add(S) puts S at the very end of the text: S and CR LF if the text is empty or ends
    // in CR LF, else CR LF and S. The caret goes to the end and any selection is gone.
    TStrings* Lines() const;
    AnsiString Text() const;
    void SetProperty(std::string_view name, std::string_view value) override;

private:
    QPlainTextEdit* Editor() const;
    std::unique_ptr<TStrings> lines_;
};

// A group box of radio buttons, one for each item, laid out in Columns columns. Only the
// chosen item is a tab stop; the arrow keys move between the items and choose the one that
// takes the focus.
class TRadioGroup : public TGroupBox {
public:
    explicit TRadioGroup(TComponent* AOwner);
    ~TRadioGroup() override;
    int ItemIndex() const;
    void SetItemIndex(int index);
    int ItemCount() const;
    // The radio button of an item; for tests and the layer.
    QWidget* ItemWidget(int index) const;
    void SetProperty(std::string_view name, std::string_view value) override;
    std::vector<QWidget*> TabStops() const override;

private:
    void SetItems(const std::vector<AnsiString>& items);
    void ArrangeItems();
    void UpdateItemFocus();
    void MoveChoice(int step);
    QButtonGroup* group_;
    int columns_ = 1;
    int itemIndex_ = -1;  // kept while there are no items yet
    class ArrowKeys;
    std::unique_ptr<ArrowKeys> arrowKeys_;
};

}  // namespace vcl
