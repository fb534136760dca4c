// The tests' wait in the event loop: it lets timers run until the awaited
// thing happens, and a wait for what never happens fails at its deadline.

#include "support/event_loop.hpp"

#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(EventLoop, SpinsUntilATimerHasRun) {
    int runs = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++runs; });
    timer.start(0);
    EXPECT_TRUE(painel_test::spinUntil([&] { return runs >= 3; }));
    EXPECT_GE(runs, 3);
}

TEST(EventLoop, AWaitForWhatNeverHappensFailsAtItsDeadline) {
    bool result = true;
    EXPECT_NONFATAL_FAILURE(result = painel_test::spinUntil([] { return false; }, 50ms),
                            "still waiting after 50 ms");
    EXPECT_FALSE(result);
}

}  // namespace
