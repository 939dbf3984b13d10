// Forms built from a stored layout, and the application object that runs them.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "vcl/controls.h"

class QApplication;

namespace vcl {

// A stored layout: the form's settings, then its controls in creation order, each with its
// class, its parent (the form or an earlier control) and its settings in the order given.
struct TLayoutProperty {
    std::string Name;
    std::string Value;  // UTF-8; the layer converts texts to the program's code page
};

struct TControlLayout {
    std::string Name;
    std::string ClassName;
    std::string Parent;
    std::vector<TLayoutProperty> Properties;
};

struct TFormLayout {
    std::string Name;
    std::string ClassName;
    std::vector<TLayoutProperty> Properties;
    std::vector<TControlLayout> Controls;
};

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
// moved just enough to be wholly visible. While its client area is smaller than the extent of its controls it
// scrolls (AutoScroll); resizing it never moves or stretches a control.
class TForm : public TWinControl {
public:
    ~TForm() override;
    void SetCaption(const AnsiString& caption);
    void Show();
    // Gives the focus to the first tab stop, with its whole text selected if it is a text box.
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
    // Creates the controls of `layout` in order and applies every setting; an unknown class,
    // parent, property or handler throws std::invalid_argument naming it.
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

// Message box flags, as the platform numbers them.
enum : int {
    MB_OK = 0x00,
    MB_ICONHAND = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONASTERISK = 0x40,
    IDOK = 1,
};

class TApplication : public TComponent {
public:
    // Uses the running QApplication if there is one, else starts one from the arguments (which
    // takes the toolkit's own options, such as -style); when no display can be reached it says
    // so in one line and ends the program with exit code 1.
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    void Initialize() {}
    // The program's version, for the toolkit and the window system.
    void SetVersion(const std::string& version);
    // The name of the program's desktop entry (without ".desktop"), by which window systems
    // match its windows to its icon and entry.
    void SetDesktopFileName(const std::string& name);
    // The language of the toolkit's own texts (buttons of message boxes, context menus), as a
    // locale name such as "zh_TW", whatever the user's locale; false if it has no translation.
    bool SetLanguage(const std::string& locale);
    // The program's icon, from image files of its sizes; a form's own icon takes the sizes
    // that it lacks from this one.
    void SetIcon(const std::vector<std::string>& files);
    // Creates a form owned by the application and stores it in `reference`; the first form
    // created is the main form. Closing the main form ends Run.
    template <class TFormClass>
    void CreateForm(TFormClass*& reference) {
        reference = new TFormClass(this);
        if (!mainForm_) mainForm_ = reference;
    }
    // Shows the main form, focuses its first control and runs the message loop until the
    // application is told to end; returns the exit code.
    int Run();
    // Shows the main form, activates it and focuses its first control, as Run does first.
    void ShowMainForm();
    void Terminate();

    // A modal message box with the given text, caption and flags (icon and OK button).
    int MessageBox(const AnsiString& text, const AnsiString& caption, int flags);
    // The error box for an exception that escaped an event handler: its message, the title as
    // caption, a stop icon and one OK button.
    void ShowException(const std::exception& error);
    // The program file's name without its directory and extension.
    AnsiString Title() const;
    TForm* MainForm() const { return mainForm_; }

private:
    std::unique_ptr<QApplication> ownApp_;
    TForm* mainForm_ = nullptr;
};

// The application object; set while a TApplication exists.
extern TApplication* Application;

}  // namespace vcl
