// A label: a caption drawn on its parent's surface, which names another control for assistive
// technology.
#pragma once

#include "vcl/controls.h"

namespace vcl {

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);
    void SetCaption(const AnsiString& caption);
    // The control that the label names, for assistive technology.
    void SetFocusControl(TWinControl* control);
    TPropertyKind PropertyKind(std::string_view name) const override;
    void SetProperty(std::string_view name, std::string_view value) override;
    void SetReference(std::string_view name, TComponent* component) override;

private:
    bool autoSize_ = true;
};

}  // namespace vcl
