/*
 * Keeps the failure, recovery and attendance handlers in function-local statics and routes each
 * report to the one installed. Anything a handler throws is swallowed. reportFailureOf sets the
 * current source only for the span of one report and then restores the outer one.
 * reportFailureLater queues the report on the application's event loop when an application exists,
 * and otherwise reports at once.
 */
#include "base/failure_report.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace base {
namespace {
FailureHandler& handlerSlot() {
    static FailureHandler handler;
    return handler;
}
RecoveryHandler& recoverySlot() {
    static RecoveryHandler handler;
    return handler;
}
AttendanceQuery& attendanceSlot() {
    static AttendanceQuery query;
    return query;
}
// Failures are reported on the loop's thread only.
FailureSource reportingSource;
}  // namespace

FailureHandler setFailureHandler(FailureHandler handler) {
    return std::exchange(handlerSlot(), std::move(handler));
}

void reportFailure(std::exception_ptr failure) noexcept {
    // A handler that itself fails must not take the loop down with it.
    try {
        if (auto& handler = handlerSlot()) handler(failure);
    } catch (...) {}
}

FailureSource currentFailureSource() noexcept { return reportingSource; }

RecoveryHandler setRecoveryHandler(RecoveryHandler handler) {
    return std::exchange(recoverySlot(), std::move(handler));
}

void reportFailureOf(FailureSource source, std::exception_ptr failure) noexcept {
    // Restoring the outer source rather than clearing it keeps an enclosing report's source right
    // if a report is made from inside the handler.
    const FailureSource outer = std::exchange(reportingSource, source);
    reportFailure(failure);
    reportingSource = outer;
}

// With no recovery handler installed, a clean run is simply not told to anyone.
void reportRecovery(FailureSource source) noexcept {
    try {
        if (auto& handler = recoverySlot()) handler(source);
    } catch (...) {}
}

AttendanceQuery setAttendanceQuery(AttendanceQuery query) {
    return std::exchange(attendanceSlot(), std::move(query));
}

bool failuresAttended() noexcept {
    try {
        if (auto& query = attendanceSlot()) return query();
    } catch (...) {}
    // No query installed, or a query that throws, counts as attended.
    return true;
}

void reportFailureLater(std::exception_ptr failure) noexcept {
    try {
        // Without an application instance, or if queuing throws, the failure is reported
        // synchronously below.
        if (auto* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app, [failure] { reportFailure(failure); }, Qt::QueuedConnection);
            return;
        }
    } catch (...) {}
    reportFailure(failure);
}

}  // namespace base
