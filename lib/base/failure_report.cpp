#include "failure_report.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace base {
namespace {
FailureHandler& handlerSlot() {
    static FailureHandler handler;
    return handler;
}
}  // namespace

FailureHandler setFailureHandler(FailureHandler handler) {
    return std::exchange(handlerSlot(), std::move(handler));
}

void reportFailure(std::exception_ptr failure) noexcept {
    // A handler that itself fails must not take the loop down with it.
    try {
        if (auto& handler = handlerSlot()) handler(failure);
    } catch (...) {
    }
}

void reportFailureLater(std::exception_ptr failure) noexcept {
    try {
        if (auto* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app, [failure] { reportFailure(failure); }, Qt::QueuedConnection);
            return;
        }
    } catch (...) {
    }
    reportFailure(failure);
}

}  // namespace base
