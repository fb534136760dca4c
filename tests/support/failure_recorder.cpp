/*
 * Installs test handlers in place of the base layer's failure, recovery and attendance hooks. It
 * keeps the ones it replaced and reinstates them in reverse order on destruction. Each failure is
 * recorded twice: described, and by message alone.
 */
#include "support/failure_recorder.hpp"

#include "base/exception.hpp"

#include <QCoreApplication>

#include <utility>

namespace painel_test {

namespace {

// Rethrows to reach what() for standard exceptions, and returns "unknown" for anything else.
std::string messageOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown";
    }
}

}  // namespace

// The layer's own exceptions get "kind: message". Any other is rethrown again inside the catch-all
// and handed to messageOf.
std::string describe(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const base::Exception& e) {
        return std::string(e.kind()) + ": " + e.message();
    } catch (...) {
        return messageOf(std::current_exception());
    }
}

FailureRecorder::FailureRecorder() {
    previous_ = base::setFailureHandler([this](std::exception_ptr failure) {
        reports_.push_back(describe(failure));
        messages_.push_back(messageOf(failure));
    });
    previousRecovery_ = base::setRecoveryHandler([this](base::FailureSource) { ++recoveries_; });
    previousAttendance_ = base::setAttendanceQuery([this] { return attended_; });
}

FailureRecorder::~FailureRecorder() {
    base::setAttendanceQuery(std::move(previousAttendance_));
    base::setRecoveryHandler(std::move(previousRecovery_));
    base::setFailureHandler(std::move(previous_));
}

const std::vector<std::string>& FailureRecorder::delivered() {
    // Three passes of the event loop let reports posted for later delivery run before the list is
    // returned.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    return reports_;
}

void FailureRecorder::clear() {
    reports_.clear();
    messages_.clear();
}

}  // namespace painel_test
