// What assistive technology reads and edits of the edit box, apart from the box itself, as Qt
// keeps its accessible widgets apart from the widgets.
#pragma once

namespace vcl::detail {

// Makes every LineEdit known to assistive technology as an editable text with QLineEdit's text
// and editable-text interfaces. Idempotent; the box calls it when it is created.
void InstallLineEditAccessibility();

}  // namespace vcl::detail
