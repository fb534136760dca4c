#pragma once
// Where a failure goes once it has escaped the handler that raised it.
// Every place the event loop dispatches to (timer slots, event handlers)
// catches at its own boundary and hands the failure here, so no exception
// ever unwinds through the toolkit's dispatch code. The application installs
// the handler that shows the error box; tests install a recorder.

#include <exception>
#include <functional>
#include <string_view>

namespace base {

using FailureHandler = std::function<void(std::exception_ptr)>;

// A dispatch point that runs again and again, such as a timer's tick.
// Failures it reports carry it as their source, and each of its runs that
// ends without a failure is reported as a recovery, so whoever shows a
// failure can take it down once the fault has cleared. A source is told
// apart by its id (the timer, say); its name is what the program's log
// calls it, e.g. "list refresh". A default-made source stands for none.
class FailureSource {
public:
    constexpr FailureSource() noexcept = default;
    // The name is kept as a view: a literal, or text that outlives the source.
    constexpr FailureSource(const void* id, std::string_view name) noexcept
        : id_(id), name_(name) {}

    constexpr explicit operator bool() const noexcept { return id_ != nullptr; }
    constexpr const void* id() const noexcept { return id_; }
    constexpr std::string_view name() const noexcept { return name_; }
    friend constexpr bool operator==(FailureSource a, FailureSource b) noexcept {
        return a.id_ == b.id_;
    }

private:
    const void* id_ = nullptr;
    std::string_view name_;
};
using RecoveryHandler = std::function<void(FailureSource)>;

// Installs the handler and returns the one it replaces.
FailureHandler setFailureHandler(FailureHandler handler);

// Reports at once. Call it from a catch block at a dispatch boundary, after
// the failing code has been left.
void reportFailure(std::exception_ptr failure) noexcept;

// The source of the failure being reported right now, for the failure
// handler to read; none outside guardedTick and for other failures.
FailureSource currentFailureSource() noexcept;

// Installs the handler told of each clean run of a source and returns the
// one it replaces.
RecoveryHandler setRecoveryHandler(RecoveryHandler handler);

// Reports a failure of source at once (see reportFailure).
void reportFailureOf(FailureSource source, std::exception_ptr failure) noexcept;

// Tells the recovery handler that a run of source ended without a failure.
void reportRecovery(FailureSource source) noexcept;

// Whether a person reads what is reported: attended (an error box waits
// for OK) unless whoever handles failures says that nobody is at the
// screen. What stands in on screen for a box nobody reads (the ticket's
// stale mark) asks it. Installs the query and returns the one it replaces;
// without one, attended.
using AttendanceQuery = std::function<bool()>;
AttendanceQuery setAttendanceQuery(AttendanceQuery query);
bool failuresAttended() noexcept;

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

// Runs one tick of source: a failure is reported as source's, a clean run
// as its recovery.
template <typename Body>
void guardedTick(FailureSource source, Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        reportFailureOf(source, std::current_exception());
        return;
    }
    reportRecovery(source);
}

}  // namespace base
