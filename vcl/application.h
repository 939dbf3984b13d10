// The application object: start-up of the toolkit, the main form and its message loop, and the
// message boxes.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/forms.h"

class QApplication;

namespace vcl {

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
    // takes the toolkit's own options, such as -style); when no display can be used it says so
    // in one line, followed by the reasons the toolkit gave, and ends the program with exit
    // code 1.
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
    // The fonts that stand in for a font that layouts name, best first: the first one present
    // draws the text, and the others draw the characters that it lacks. Forms created later use
    // them.
    void SetFontSubstitutes(const std::string& family, const std::vector<std::string>& substitutes);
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

namespace detail {

// Runs `start`, which starts the toolkit, with the toolkit's messages and the standard error of
// the libraries below it held back. When the toolkit gives up for want of a display, the
// program says why in one line, then the reasons it was given, and ends with exit code 1.
// Otherwise what was held is said once `start` is done, whether it returned or threw.
void StartHoldingMessages(const char* program, const std::function<void()>& start);

}  // namespace detail

}  // namespace vcl
