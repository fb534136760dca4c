/*
 * Waits on a condition inside a local event loop. A zero-interval timer re-checks it on every
 * pass, and the loop quits on success or once the elapsed clock passes the deadline.
 */
#include "support/event_loop.hpp"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

namespace painel_test {

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline,
               std::source_location where) {
    // A condition already true returns at once, with no loop run and no failure recorded.
    if (done()) return true;
    QElapsedTimer clock;
    clock.start();
    bool happened = false;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        happened = done();
        if (happened || clock.hasExpired(deadline.count())) loop.quit();
    });
    check.start(0);
    loop.exec();
    // The failure is attributed to the caller's file and line, not to this helper.
    if (!happened)
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << "still waiting after " << deadline.count() << " ms";
    return happened;
}

}  // namespace painel_test
