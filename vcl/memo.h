// The memo: a multi-line box of 8-bit text whose lines are separated by CR LF.
#pragma once

#include <memory>

#include "vcl/controls.h"

class QPlainTextEdit;

namespace vcl {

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

// A multi-line box. Tab leaves it; Enter breaks the line. Its text, what copying gives and what
// assistive technology reads are exactly the lines it shows, however long: a line of any length
// is one line, shown, moved through with End and the arrows, selected by a triple-click and read
// by line as one.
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

}  // namespace vcl
