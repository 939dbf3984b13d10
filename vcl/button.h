// A push button. A mouse click, or Space or Enter while it has the focus, raises OnClick; an
// exception that escapes the handler goes to the application's exception handler, and the
// program goes on.
#pragma once

#include "vcl/controls.h"

namespace vcl {

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);
    void SetCaption(const AnsiString& caption);
    TNotifyEvent OnClick;
    TPropertyKind PropertyKind(std::string_view name) const override;
    void SetProperty(std::string_view name, std::string_view value) override;
    void SetEvent(std::string_view name, TNotifyEvent handler) override;
};

}  // namespace vcl
