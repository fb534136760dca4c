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
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using apptest::AppFixture;
using apptest::EFakeDatabase;
using apptest::spinUntil;

struct FailingModule {
    FailingModule() { throw EFakeDatabase("unavailable database"); }
};

void buildFailingModule(app::Application&) { FailingModule module; }

using Tick = apptest::FailingTick;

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

// The journal: one line for a tick's failure however often it repeats and
// whatever becomes of its boxes, one when it runs cleanly again; the
// service manager's STATUS follows. The same attended and unattended.
void aFailingTickHasOneLineAndOneWhenItHeals(app::Application& application,
                                             apptest::RecordingPresenter& boxes) {
    apptest::Told told(application);
    Tick tick("connection lost", "list refresh");
    tick.failing = [](int run) { return run <= 6; };
    // Attended, the box stays past the heal; unattended the recorder only
    // notes the dismissal. Either way the tick goes on behind it.
    boxes.whileOpen = [&](const apptest::ShownBox&) { spinUntil([&] { return tick.runs >= 12; }); };
    spinUntil([&] { return tick.runs >= 12 && boxes.open == 0; });
    ASSERT_EQ(told.lines.size(), 2u);
    EXPECT_EQ(told.lines[0], "painel: error in list refresh: EFakeDatabase: connection lost.");
    EXPECT_TRUE(
        told.lines[1].starts_with("painel: list refresh runs cleanly again (failing since "))
        << told.lines[1];
    ASSERT_EQ(told.status.size(), 1u) << "nothing is showing yet: no database named";
    EXPECT_TRUE(told.status[0].starts_with("database unreachable since "));
    EXPECT_TRUE(told.status[0].ends_with(": connection lost.")) << told.status[0];
}

TEST_F(Unattended, AFailingTickHasOneLineUntilItRunsCleanlyAndOneWhenItDoes) {
    application->setUnattended(std::chrono::seconds(30));
    aFailingTickHasOneLineAndOneWhenItHeals(*application, *boxes);
    // Its one box, on every clean run while the recorder keeps it "up".
    ASSERT_FALSE(boxes->dismissedIds.empty());
    for (const app::BoxId id : boxes->dismissedIds) EXPECT_EQ(id, boxes->ids.front());
}

TEST_F(Unattended, AttendedAFailingTickHasOneLineUntilItRunsCleanlyAndOneWhenItDoes) {
    aFailingTickHasOneLineAndOneWhenItHeals(*application, *boxes);
    EXPECT_TRUE(boxes->dismissed.empty());
}

TEST_F(Unattended, ATickFailingBehindAsManyBoxesAsMayStandHasOneLineToo) {
    apptest::Told told(*application);
    Tick tick("connection lost", "promotion");
    // From the moment the boxes are full: its failures are dropped while
    // they are, then come back box after box.
    tick.failing = [&](int) { return boxes->mostOpen >= app::ErrorReporter::maxOpenBoxes; };
    // Clicks that fail, each while the box of the one before is up.
    int clicks = 0;
    auto click = [&] {
        const int n = ++clicks;
        QTimer::singleShot(0, application.get(), [n] {
            base::guarded([n] { throw EFakeDatabase("click " + std::to_string(n) + " failed"); });
        });
    };
    boxes->whileOpen = [&](const apptest::ShownBox&) {
        if (clicks < app::ErrorReporter::maxOpenBoxes) click();
        spinUntil([&] { return tick.runs >= 15; });
    };
    click();
    spinUntil([&] { return tick.runs >= 15 && boxes->open == 0; });
    tick.timer.stop();
    EXPECT_EQ(boxes->mostOpen, app::ErrorReporter::maxOpenBoxes);
    EXPECT_EQ(told.linesStarting("painel: error in promotion: EFakeDatabase: connection lost."),
              1u);
    // Each failure no tick raised has its line as its box opens.
    EXPECT_EQ(told.linesStarting("painel: error in an event: EFakeDatabase: click "),
              static_cast<std::size_t>(app::ErrorReporter::maxOpenBoxes));
}

TEST_F(Unattended, AFailedStartUpHasItsLineAndStatusAttendedOrNot) {
    for (const bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "unattended" : "attended");
        TearDown();
        SetUp();
        if (unattended) application->setUnattended(std::chrono::seconds(1));
        apptest::Told told(*application);
        boxes->whileOpen = [&](const apptest::ShownBox&) {
            // Already said by the time the report is up.
            EXPECT_EQ(told.lines,
                      std::vector<std::string>{
                          "painel: start-up failed: EFakeDatabase: unavailable database."});
        };
        EXPECT_EQ(app::runPainel(*application, buildFailingModule), 1);
        EXPECT_EQ(told.lines.size(), 1u);
        EXPECT_EQ(told.status, std::vector<std::string>{"start-up failed: unavailable database."});
    }
}

// Two ticks fail with the same text but of other kinds, so each has its
// box; the one that heals takes down its own box, never the other's.
TEST_F(Unattended, HealingOneTickTakesDownItsOwnBoxNotAnotherWithTheSameText) {
    application->setUnattended(std::chrono::seconds(30));
    Tick first("lost", "list refresh");
    first.failing = [](int) { return true; };
    Tick second("lost", "live ticket");
    second.raise = [] { throw std::runtime_error("lost"); };
    int secondFailures = 0;
    second.failing = [&](int) { return !boxes->shown.empty() && ++secondFailures <= 3; };
    boxes->whileOpen = [&](const apptest::ShownBox&) {
        if (boxes->shown.size() == 1) {
            spinUntil([&] { return boxes->shown.size() == 2 && boxes->open == 1; });
            const int at = first.runs;
            spinUntil([&] { return first.runs >= at + 3; });
            // Its last failures arrive while its box is still up.
            first.timer.stop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        } else {
            spinUntil([&] { return !boxes->dismissedIds.empty(); });
        }
    };
    spinUntil([&] { return !boxes->shown.empty() && boxes->open == 0; });
    first.timer.stop();
    second.timer.stop();
    ASSERT_EQ(boxes->shown.size(), 2u);
    EXPECT_EQ(boxes->shown[0].text, "lost.");
    EXPECT_EQ(boxes->shown[1].text, "lost.");
    EXPECT_EQ(boxes->dismissedIds, std::vector<app::BoxId>{boxes->ids[1]});
}

}  // namespace
