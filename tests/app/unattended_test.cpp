// Unattended mode: the start-up report gives way to the next start by
// itself, and a tick's error box goes once that tick runs cleanly again.
// Attended (the default), every box waits for a person.

#include "app/app_fixture.hpp"

#include "app/startup.hpp"
#include "base/failure_report.hpp"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

using apptest::AppFixture;
using apptest::EFakeDatabase;
using apptest::spinUntil;

struct FailingModule {
    FailingModule() { throw EFakeDatabase("unavailable database"); }
};

void buildFailingModule(app::Application&) { FailingModule module; }

// A timer's tick through guardedTick, failing while failing() says so.
struct Tick {
    QTimer timer;
    int runs = 0;
    std::function<bool(int)> failing = [](int) { return false; };
    explicit Tick(const char* message) {
        QObject::connect(&timer, &QTimer::timeout, &timer, [this, message] {
            base::guardedTick(&timer, [&] {
                ++runs;
                if (failing(runs)) throw EFakeDatabase(message);
            });
        });
        // Apart enough for a failure's box to open before the next run.
        timer.start(20);
    }
};

// The report is up for as long as this runs: until closed from outside, or
// for at most a while, which the attended case waits out.
bool waitForClose(apptest::RecordingPresenter& boxes, std::chrono::milliseconds most) {
    QElapsedTimer since;
    since.start();
    const int before = boxes.closedAll;
    spinUntil([&] { return boxes.closedAll > before || since.elapsed() >= most.count(); });
    return boxes.closedAll > before;
}

class Unattended : public AppFixture {};

TEST_F(Unattended, TheStartupReportClosesByItselfAndTheExitCodeStaysOne) {
    application->setUnattended(std::chrono::seconds(1));
    bool closedByItself = false;
    boxes->whileOpen = [&](const apptest::ShownBox& box) {
        EXPECT_TRUE(box.startup);
        closedByItself = waitForClose(*boxes, std::chrono::seconds(20));
    };
    const int code = app::runPainel(*application, buildFailingModule);
    EXPECT_EQ(code, 1);
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_TRUE(closedByItself);
}

TEST_F(Unattended, AttendedTheStartupReportWaitsForAPerson) {
    bool closedByItself = true;
    boxes->whileOpen = [&](const apptest::ShownBox&) {
        // Twice the shortest retry an unattended panel could have.
        closedByItself = waitForClose(*boxes, std::chrono::seconds(2));
    };
    const int code = app::runPainel(*application, buildFailingModule);
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(closedByItself);
}

TEST_F(Unattended, ATicksBoxGoesOnceThatTickRunsCleanlyAndNotBefore) {
    application->setUnattended(std::chrono::seconds(30));
    Tick failingTick("connection lost");
    Tick otherTick("other fault");
    // Fails on its first three runs: the fault clears at the fourth, whose
    // clean end takes the box down.
    int lastRunBeforeDismissal = 0;
    failingTick.failing = [&](int run) {
        if (boxes->dismissed.empty()) lastRunBeforeDismissal = run;
        return run <= 3;
    };
    int otherRunsWhileOpen = 0;
    boxes->whileOpen = [&](const apptest::ShownBox& box) {
        EXPECT_EQ(box.text, "connection lost.");
        // The other tick's clean runs take nothing down.
        const int otherAtOpen = otherTick.runs;
        spinUntil([&] { return otherTick.runs >= otherAtOpen + 3; });
        otherRunsWhileOpen = otherTick.runs - otherAtOpen;
        spinUntil([&] { return !boxes->dismissed.empty(); });
    };
    spinUntil([&] { return !boxes->shown.empty() && boxes->open == 0; });
    ASSERT_EQ(boxes->shown.size(), 1u);
    ASSERT_FALSE(boxes->dismissed.empty());
    EXPECT_EQ(boxes->dismissed.front(), "connection lost.");
    EXPECT_GE(otherRunsWhileOpen, 3);
    EXPECT_EQ(lastRunBeforeDismissal, 4);
}

TEST_F(Unattended, AttendedATicksBoxStaysAfterTheTickRunsCleanly) {
    Tick tick("connection lost");
    tick.failing = [](int run) { return run == 1; };
    boxes->whileOpen = [&](const apptest::ShownBox&) {
        spinUntil([&] { return tick.runs >= 10; });
    };
    spinUntil([&] { return !boxes->shown.empty() && boxes->open == 0; });
    EXPECT_GE(tick.runs, 10);
    EXPECT_TRUE(boxes->dismissed.empty());
}

// A failure that no tick raised (a click, a key) is never taken down.
TEST_F(Unattended, AFailureOfNoTickStaysUntilConfirmed) {
    application->setUnattended(std::chrono::seconds(30));
    Tick tick("never");
    boxes->whileOpen = [&](const apptest::ShownBox&) {
        const int at = tick.runs;
        spinUntil([&] { return tick.runs >= at + 5; });
    };
    QTimer::singleShot(0, application.get(),
                       [] { base::guarded([] { throw EFakeDatabase("click failed"); }); });
    spinUntil([&] { return !boxes->shown.empty() && boxes->open == 0; });
    EXPECT_TRUE(boxes->dismissed.empty());
}

}  // namespace
