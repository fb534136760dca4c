// The error box of a failed handler, driven through the application's real
// failure handler with the boxes going to a recorder.

#include "app/app_fixture.hpp"
#include "app/ending_cases.hpp"

#include "app/error_reporter.hpp"
#include "base/failure_report.hpp"

#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <stdexcept>

namespace {

using apptest::AppFixture;
using apptest::EFakeDatabase;
using apptest::spinUntil;

// The explicit length makes the whole byte string be decoded as UTF-8.
QString u8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

using ErrorBox = AppFixture;

// Reports go out once control is back in the event loop; this is that.
void deliverReports() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

// shown is cleared for each case, so each report must give exactly one box. The box is captioned
// with the application title, its text follows the errorBox column, and it is not flagged as a
// start-up report.
TEST_F(ErrorBox, ShowsTheMessageEndedByTheByteRuleUnderTheTitle) {
    EXPECT_EQ(application->title(), "test_app");
    for (const apptest::EndingCase& c : apptest::endingCases) {
        boxes->shown.clear();
        // Nothing is shown by this call itself; the box appears only once deliverReports runs the
        // queued call.
        base::reportFailure(std::make_exception_ptr(EFakeDatabase(c.message)));
        deliverReports();
        ASSERT_EQ(boxes->shown.size(), 1u) << c.label;
        EXPECT_EQ(boxes->shown[0].caption, "test_app") << c.label;
        EXPECT_EQ(boxes->shown[0].text, u8(c.errorBox)) << c.label;
        EXPECT_FALSE(boxes->shown[0].startup);
    }
}

// A std::runtime_error keeps its message and gets the stop; a thrown int becomes "Unknown
// failure.". Boxes come out in the order the reports were made.
TEST_F(ErrorBox, ShowsFailuresOfOtherTypes) {
    base::reportFailure(std::make_exception_ptr(std::runtime_error("disk full")));
    base::reportFailure(std::make_exception_ptr(17));
    deliverReports();
    ASSERT_EQ(boxes->shown.size(), 2u);
    EXPECT_EQ(boxes->shown[0].text, "disk full.");
    EXPECT_EQ(boxes->shown[1].text, "Unknown failure.");
}

TEST_F(ErrorBox, SilentAbortShowsNothing) {
    base::reportFailure(std::make_exception_ptr(base::EAbort("not for the user")));
    deliverReports();
    EXPECT_TRUE(boxes->shown.empty());
}

// grabberWhileOpen starts as &panel, so it becomes null only if the hook runs after the grab was
// released. The grab must already be gone when reportFailure returns, before any box is delivered.
TEST_F(ErrorBox, ReleasesTheMouseBeforeShowing) {
    QWidget panel;
    panel.show();
    panel.grabMouse();
    ASSERT_EQ(QWidget::mouseGrabber(), &panel);
    QWidget* grabberWhileOpen = &panel;
    boxes->whileOpen = [&](const apptest::ShownBox&) {
        grabberWhileOpen = QWidget::mouseGrabber();
    };
    base::reportFailure(std::make_exception_ptr(EFakeDatabase("lost")));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);  // at once, before the box
    deliverReports();
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(grabberWhileOpen, nullptr);
}

// A tick that runs its steps in a straight line, reporting at its boundary
// the way the panel's timers do.
struct SteppingTick {
    // Interval 0 makes the timer fire on every pass of the event loop, including the loops that
    // spinUntil runs inside an open box.
    QTimer timer;
    int started = 0;
    int finished = 0;
    // Passed the 1-based number of the tick (started after incrementing), so a case can choose
    // which ticks fail.
    std::function<void(int)> middle;  // may throw; gets the tick number

    SteppingTick() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // Inside guarded, a throw from middle skips the ++finished of that tick only, so
            // finished trails started by one for each failed tick.
            base::guarded([this] {
                ++started;
                if (middle) middle(started);
                ++finished;
            });
        });
        timer.start(0);
    }
};

// Every tick aborts silently: none finishes, no box appears, and the timer keeps running after the
// failures.
TEST_F(ErrorBox, SilentAbortSkipsTheRestOfTheTickAndTheTimerGoesOn) {
    SteppingTick tick;
    tick.middle = [](int) { throw base::EAbort(""); };
    spinUntil([&] { return tick.started >= 3; });
    EXPECT_EQ(tick.finished, 0);
    EXPECT_TRUE(boxes->shown.empty());
    EXPECT_TRUE(tick.timer.isActive());
}

// Tick 1 fails. The hook spins the event loop as an open box would, and at least three more ticks
// must run before it closes. Only tick 1 is left unfinished.
TEST_F(ErrorBox, ATickFailureShowsABoxAndTicksGoOnWhileItIsOpen) {
    SteppingTick tick;
    int openedAt = -1, ticksWhileOpen = 0;
    tick.middle = [](int n) {
        if (n == 1) throw EFakeDatabase("connection lost");
    };
    boxes->whileOpen = [&](const apptest::ShownBox&) {
        openedAt = tick.started;
        spinUntil([&] { return tick.started >= openedAt + 3; });
        ticksWhileOpen = tick.started - openedAt;
    };
    spinUntil([&] { return tick.started >= 5; });
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, "connection lost.");
    EXPECT_EQ(openedAt, 1);
    EXPECT_GE(ticksWhileOpen, 3);
    // Only the failing tick stopped short.
    EXPECT_EQ(tick.finished, tick.started - 1);
}

// Tick 1 opens "first."; inside its wait, tick 3 fails and opens "second." nested in it. "second."
// closes after one more tick; control then returns to the wait of "first.", which sees one open
// box and closes at tick 6.
TEST_F(ErrorBox, ASecondFailureOpensASecondBoxAndClosingItReturnsToTheFirst) {
    SteppingTick tick;
    std::vector<std::string> events;
    tick.middle = [](int n) {
        if (n == 1) throw EFakeDatabase("first");
        if (n == 3) throw EFakeDatabase("second");
    };
    boxes->whileOpen = [&](const apptest::ShownBox& box) {
        events.push_back("open " + box.text.toStdString());
        if (box.text == "first.") {
            spinUntil([&] { return tick.started >= 6; });
            // Back in the first box: only it is open now.
            events.push_back("first still open, boxes " +
                             std::to_string(application->reporter().openBoxes()));
        } else {
            const int opened = tick.started;
            spinUntil([&] { return tick.started >= opened + 1; });
        }
        events.push_back("close " + box.text.toStdString());
    };
    spinUntil([&] { return tick.started >= 6; });
    EXPECT_EQ(events, (std::vector<std::string>{"open first.", "open second.", "close second.",
                                                "first still open, boxes 1", "close first."}));
    EXPECT_EQ(boxes->mostOpen, 2);
}

// Every tick throws the same failure. While the first box waits for tick 10, no second box is
// shown; once it closes, repeats are shown again and close at once, so never more than one box is
// open.
TEST_F(ErrorBox, TheSameFailureOpensNoSecondBoxWhileItIsShown) {
    SteppingTick tick;
    tick.middle = [](int) { throw EFakeDatabase("unavailable database"); };
    std::size_t shownWhileOpen = 0;
    boxes->whileOpen = [&](const apptest::ShownBox&) {
        if (boxes->shown.size() > 1) return;  // later boxes close at once
        spinUntil([&] { return tick.started >= 10; });
        shownWhileOpen = boxes->shown.size();
    };
    spinUntil([&] { return tick.started >= 12; });
    EXPECT_EQ(shownWhileOpen, 1u);
    // Once the box is closed, the next failure is shown again.
    EXPECT_GE(boxes->shown.size(), 2u);
    EXPECT_EQ(boxes->mostOpen, 1);
}

// No deliverReports here: handleException shows its boxes before returning. Inside the first box,
// the same type with the same text adds nothing, while a runtime_error with the same text opens a
// second box.
TEST_F(ErrorBox, SameTextOfAnotherKindIsADistinctFailure) {
    bool first = true;
    boxes->whileOpen = [&](const apptest::ShownBox&) {
        if (!first) return;
        first = false;
        application->handleException(std::make_exception_ptr(EFakeDatabase("lost")));
        application->handleException(std::make_exception_ptr(std::runtime_error("lost")));
    };
    application->handleException(std::make_exception_ptr(EFakeDatabase("lost")));
    ASSERT_EQ(boxes->shown.size(), 2u);
    EXPECT_EQ(boxes->mostOpen, 2);
}

// Each tick fails with its own text, and each box waits for tick 20 before closing, so boxes nest.
// After failures 1 to 5 the limit is reached and later failures get no box. shownAtTwenty is taken
// by the innermost box, when five have been shown.
TEST_F(ErrorBox, AtMostFiveBoxesStandOpenAndLaterFailuresAreDropped) {
    SteppingTick tick;
    tick.middle = [](int n) { throw EFakeDatabase("failure " + std::to_string(n)); };
    std::size_t shownAtTwenty = 0;
    boxes->whileOpen = [&](const apptest::ShownBox&) {
        spinUntil([&] { return tick.started >= 20; });
        if (shownAtTwenty == 0) shownAtTwenty = boxes->shown.size();
    };
    spinUntil([&] { return tick.started >= 20; });
    EXPECT_EQ(boxes->mostOpen, app::ErrorReporter::maxOpenBoxes);
    EXPECT_EQ(shownAtTwenty, 5u);
    ASSERT_GE(boxes->shown.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(boxes->shown[i].text, QString("failure %1.").arg(i + 1));
    // With the boxes closed, a failure gets its box again.
    tick.timer.stop();
    boxes->whileOpen = nullptr;
    deliverReports();  // what the last ticks still had on their way
    const std::size_t before = boxes->shown.size();
    base::reportFailure(std::make_exception_ptr(EFakeDatabase("later")));
    deliverReports();
    ASSERT_EQ(boxes->shown.size(), before + 1);
    EXPECT_EQ(boxes->shown.back().text, "later.");
    EXPECT_EQ(application->reporter().openBoxes(), 0);
}

// A widget whose painting fails half-way, reporting the way controls do.
class FailingPainter : public QWidget {
public:
    // True only while paintEvent runs, so the hook can tell whether the box opened from inside a
    // paint.
    bool painting = false;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        painting = true;
        try {
            QPainter painter(this);
            painter.fillRect(rect(), Qt::darkCyan);
            ++paints;
            // The failure is thrown after the fill, so the widget's pixels are already drawn when
            // the report is queued.
            throw EFakeDatabase("cannot draw");
        } catch (...) {
            // The failure is caught here and handed on for later, so nothing escapes the paint and
            // no box opens inside it.
            base::reportFailureLater(std::current_exception());
        }
        painting = false;
    }
};

// grab() paints synchronously: one paint, the fill visible at the centre of the 40 x 30 widget,
// and no box yet. The box comes only after the event loop runs, by which time the paint has ended.
TEST_F(ErrorBox, APaintingFailureIsShownAfterThePaintHasEnded) {
    FailingPainter widget;
    widget.resize(40, 30);
    bool paintingWhenShown = true;
    boxes->whileOpen = [&](const apptest::ShownBox&) { paintingWhenShown = widget.painting; };
    const QImage pixels = widget.grab().toImage();
    EXPECT_EQ(widget.paints, 1);
    EXPECT_EQ(pixels.pixelColor(20, 15), QColor(Qt::darkCyan));
    EXPECT_TRUE(boxes->shown.empty());  // not from inside the paint
    spinUntil([&] { return !boxes->shown.empty(); });
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, "cannot draw.");
    EXPECT_FALSE(paintingWhenShown);
}

// Focus is on second before the failure. While the box is open, the hook moves focus to first and
// activates another window. Afterwards activation returns to panel and focus to second, the state
// held before the box.
TEST_F(ErrorBox, FocusAndActivationReturnWhereTheyWere) {
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    auto* first = new QLineEdit(&panel);
    auto* second = new QLineEdit(&panel);
    layout->addWidget(first);
    layout->addWidget(second);
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    second->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == second; }));

    QLineEdit elsewhere;  // stands in for the box taking the focus
    boxes->whileOpen = [&](const apptest::ShownBox&) {
        first->setFocus();  // as a tick behind the box might
        elsewhere.show();
        elsewhere.activateWindow();
        elsewhere.setFocus();
        spinUntil([&] { return QApplication::activeWindow() == &elsewhere; });
    };
    base::reportFailure(std::make_exception_ptr(EFakeDatabase("lost")));
    deliverReports();
    ASSERT_EQ(boxes->shown.size(), 1u);
    elsewhere.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &panel; }));
    EXPECT_EQ(QApplication::focusWidget(), second);
}

// The loop's last net: a failure that no dispatch point caught.
class ThrowingObject : public QObject {
public:
    int delivered = 0;

protected:
    // User events are counted and then thrown out of event(); every other event goes to QObject as
    // usual.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            ++delivered;
            throw EFakeDatabase("escaped");
        }
        return QObject::event(e);
    }
};

// Two posted events each throw. Both are delivered and both are reported, so the loop carries on
// after the first failure escapes.
TEST_F(ErrorBox, AFailureEscapingADispatchIsReportedAndTheLoopGoesOn) {
    ThrowingObject object;
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    spinUntil([&] { return boxes->shown.size() >= 2; });
    EXPECT_EQ(object.delivered, 2);
    EXPECT_EQ(boxes->shown[0].text, "escaped.");
}

TEST_F(ErrorBox, AFailingClickIsReportedThroughTheNet) {
    struct Button : QWidget {
        // The throw leaves the mouse handler itself; no code in the widget catches it.
        void mousePressEvent(QMouseEvent*) override { throw EFakeDatabase("click failed"); }
    } button;
    button.resize(30, 30);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    // The box comes through the loop's last net, so the test waits on the event loop for it rather
    // than calling deliverReports.
    spinUntil([&] { return !boxes->shown.empty(); });
    EXPECT_EQ(boxes->shown[0].text, "click failed.");
}

}  // namespace
