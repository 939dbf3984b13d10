// Events: running a handler as the platform does, and where the exceptions that escape one go.
#include <stdexcept>
#include <utility>

#include "vcl/system.h"

namespace vcl {

namespace {
TExceptionHandler& ExceptionHandler() {
    static TExceptionHandler handler;
    return handler;
}
}  // namespace

void SetExceptionHandler(TExceptionHandler handler) { ExceptionHandler() = std::move(handler); }

void DispatchEvent(const TNotifyEvent& handler, TObject* sender) {
    if (!handler) return;
    try {
        handler(sender);
    } catch (const std::exception& error) {
        if (ExceptionHandler()) ExceptionHandler()(error);
    } catch (...) {
        if (ExceptionHandler()) ExceptionHandler()(std::runtime_error("Unknown exception"));
    }
}

}  // namespace vcl
