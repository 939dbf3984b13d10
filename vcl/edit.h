// The edit box: a single-line box of 8-bit text.
#pragma once

#include "vcl/controls.h"

namespace vcl {

// A single-line box of 8-bit text. It has no length limit of its own, and entering it by
// keyboard selects its whole text. It holds exactly what it shows: whatever way text reaches it
// (typed, pasted, dropped, set, committed by an input method, written by assistive technology),
// a line break or a tab becomes a space, any other control character is left out, and a
// character that code page 950 cannot hold becomes '?'. It
// lays out only the part of its text in view, so a very long text is edited as quickly as a
// short one.
class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* AOwner);
    AnsiString Text() const;
    // Setting the text that the box already holds leaves the box untouched.
    void SetText(const AnsiString& text);
    void SetProperty(std::string_view name, std::string_view value) override;
    // Focuses the box with its whole text selected.
    void SetFocus() override;
};

}  // namespace vcl
