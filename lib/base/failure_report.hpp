#pragma once
// Where a failure goes once it has escaped the handler that raised it.
// Every place the event loop dispatches to (timer slots, event handlers)
// catches at its own boundary and hands the failure here, so no exception
// ever unwinds through the toolkit's dispatch code. The application installs
// the handler that shows the error box; tests install a recorder.

#include <exception>
#include <functional>

namespace base {

using FailureHandler = std::function<void(std::exception_ptr)>;

// Installs the handler and returns the one it replaces.
FailureHandler setFailureHandler(FailureHandler handler);

// Reports at once. Call it from a catch block at a dispatch boundary, after
// the failing code has been left.
void reportFailure(std::exception_ptr failure) noexcept;

// Reports once control is back in the event loop. For failures inside
// painting, where a modal box must not open.
void reportFailureLater(std::exception_ptr failure) noexcept;

// Runs body and reports anything it throws.
template <typename Body>
void guarded(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        reportFailure(std::current_exception());
    }
}

}  // namespace base
