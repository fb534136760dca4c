// The real boxes, on the offscreen platform: what they show, that they
// block the panel, and that OK closes them.

#include "app/application.hpp"
#include "base/failure_report.hpp"

#include "app/app_fixture.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace {

using apptest::EFakeDatabase;

// Each test gets its own app::Application, built in SetUp and destroyed in TearDown, so no box,
// timer or setting carries from one test into the next.
class RealBoxes : public ::testing::Test {
protected:
    void SetUp() override { application = std::make_unique<app::Application>(argc, argv); }
    void TearDown() override { application.reset(); }

    // Waits in the box's own loop for the box, then hands it to `inspect`.
    static void whenBoxOpens(std::function<void(QMessageBox*)> inspect) {
        // A zero-interval timer fires from whichever event loop is running, including the modal
        // box's own loop. That lets the inspector run while the code that opened the box is still
        // blocked. The timer has no parent and frees itself once it has found a box.
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [poll, inspect] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Ticks with no modal widget, a modal widget that is not a message box, or a box not
            // yet shown are skipped. Polling goes on until a visible box appears.
            if (!box || !box->isVisible()) return;
            // Stop before inspecting so the timer cannot fire again while `inspect` runs a nested
            // loop. deleteLater waits until control is back in the event loop, so the timer is
            // never deleted inside its own slot.
            poll->stop();
            poll->deleteLater();
            inspect(box);
        });
        poll->start(0);
    }

    // A copy of the box's properties, taken while it is open, because the box may be gone by the
    // time the assertions run.
    struct Seen {
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // These pointers belong to the box and are valid only while it lives. The tests only count
        // them.
        QList<QAbstractButton*> buttons;
        Qt::TextFormat format = Qt::AutoText;
        Qt::WindowModality modality = Qt::NonModal;
        // Starts as a non-null value so that checking `parent` against nullptr passes only if
        // `look` really recorded a null parent.
        QWidget* parent = reinterpret_cast<QWidget*>(1);
    };
    static Seen look(QMessageBox* box) {
        // The values follow the member order of Seen, which aggregate initialisation requires.
        return {box->windowTitle(), box->text(),           box->icon(),        box->buttons(),
                box->textFormat(),  box->windowModality(), box->parentWidget()};
    }

    static inline int argc = 1;
    static inline char programName[] = "test_app";
    static inline char* argv[] = {programName, nullptr};
    std::unique_ptr<app::Application> application;
};

TEST_F(RealBoxes, ErrorBoxBlocksThePanelAndOkGivesItBackItsFocus) {
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    auto* edit = new QLineEdit(&panel);
    auto* button = new QPushButton("press", &panel);
    layout->addWidget(edit);
    layout->addWidget(button);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    panel.resize(300, 200);
    panel.show();
    panel.activateWindow();
    // The panel must be the active window before the clicks. The final checks compare the active
    // window and focus against this state.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    // Clicks go through the window system, where modality is enforced.
    const QPoint onButton = button->mapTo(&panel, button->rect().center());
    auto clickButton = [&] {
        QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, {}, onButton);
    };
    // Sanity: the button takes clicks when nothing blocks it.
    clickButton();
    // A baseline of exactly one click, so that `clicksWhileOpen == 1` later shows the click made
    // while the box was up was swallowed.
    ASSERT_EQ(clicks, 1);
    // The edit holds focus before the box opens, so the test can check that closing the box gives
    // focus back to it.
    edit->setFocus();

    Seen seen;
    // -1 means the inspector has not run yet; the wait below needs a value of at least 0.
    int clicksWhileOpen = -1;
    whenBoxOpens([&](QMessageBox* box) {
        seen = look(box);
        clickButton();
        clicksWhileOpen = clicks;
        // Return triggers the box's single button, which closes it.
        QTest::keyClick(box, Qt::Key_Return);
    });
    QTimer tick;
    tick.setSingleShot(true);
    // The failure is thrown from a timer, so `guarded` and its box run inside the event loop that
    // `qWaitFor` drives, not in the test body.
    QObject::connect(&tick, &QTimer::timeout, [] {
        base::guarded([] { throw EFakeDatabase("Table <b>TBL_MEMBROS</b> not found"); });
    });
    tick.start(0);
    // Done once the inspector has run and no modal widget is left.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return clicksWhileOpen >= 0 && !QApplication::activeModalWidget(); }));

    EXPECT_EQ(seen.caption, "test_app");
    // The shown text gains a trailing period. With PlainText format, the `<b>` tags appear
    // literally instead of being rendered.
    EXPECT_EQ(seen.text, "Table <b>TBL_MEMBROS</b> not found.");
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    ASSERT_EQ(seen.buttons.size(), 1);
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    EXPECT_EQ(clicksWhileOpen, 1);
    // After the box closes, the panel becomes active again and focus returns to the edit that had
    // it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &panel; }));
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

TEST_F(RealBoxes, ASecondBoxOpensOverTheFirstAndOkReturnsToIt) {
    QWidget panel;
    panel.resize(200, 100);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    int ticks = 0;
    QTimer tick;
    // The timer repeats. Only its first and third timeouts throw, so two failures arrive with a
    // clean tick between them.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        base::guarded([&] {
            if (ticks == 1) throw EFakeDatabase("first failure");
            if (ticks == 3) throw EFakeDatabase("second failure");
        });
    });

    std::vector<QString> seen;  // what is on top, in order
    QString onTopAfterSecond;
    whenBoxOpens([&](QMessageBox* first) {
        seen.push_back(first->text());
        // Wait for the second box in the first one's loop.
        auto* poll = new QTimer;
        // Runs inside the first box's loop and waits for a visible modal box that is not the first
        // one.
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll, first] {
            auto* top = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!top || top == first || !top->isVisible()) return;
            poll->stop();
            poll->deleteLater();
            seen.push_back(top->text());
            QTest::keyClick(top, Qt::Key_Return);
            // Back to the first box, still open, then confirm it too.
            QTimer::singleShot(0, first, [&, first] {
                auto* now = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                onTopAfterSecond = now ? now->text() : QString();
                QTest::keyClick(first, Qt::Key_Return);
            });
        });
        poll->start(0);
    });
    tick.start(0);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return seen.size() == 2 && !QApplication::activeModalWidget(); }));
    // Stops the repeating timer so no later tick raises another box after the test.
    tick.stop();
    EXPECT_EQ(seen, (std::vector<QString>{"first failure.", "second failure."}));
    EXPECT_EQ(onTopAfterSecond, "first failure.");
}

TEST_F(RealBoxes, StartupReportIsAnUnownedApplicationErrorBox) {
    Seen seen;
    whenBoxOpens([&](QMessageBox* box) {
        seen = look(box);
        QTest::keyClick(box, Qt::Key_Return);
    });
    // Called directly, with no module built. The inspector confirms the box so that the call can
    // return its exit code.
    const int code = application->reportStartupFailure(
        std::make_exception_ptr(EFakeDatabase("unavailable database")));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(seen.caption, "Application Error");
    EXPECT_TRUE(seen.text.startsWith("Exception EFakeDatabase in module test_app at "));
    // The text uses CRLF line breaks and ends with the failure's message plus a period.
    EXPECT_TRUE(seen.text.endsWith(".\r\nunavailable database.\r\n"));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons.size(), 1);
    EXPECT_EQ(seen.parent, nullptr);
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
}

// The real presenter's dismissal: by id, so two boxes with one text are
// still two boxes.
using MessageBoxDismissal = RealBoxes;

// The message boxes on screen now, in the order given.
std::vector<QMessageBox*> visibleBoxes() {
    // Only visible top-level message boxes are listed, in the order QApplication::topLevelWidgets
    // gives them.
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            boxes.push_back(box);
    return boxes;
}

// Returns the first visible box not in `before`, or nullptr if there is none. Calling it right
// after showError finds the box that call just opened.
QMessageBox* newBox(const std::vector<QMessageBox*>& before) {
    for (QMessageBox* box : visibleBoxes())
        if (std::find(before.begin(), before.end(), box) == before.end()) return box;
    return nullptr;
}

TEST_F(MessageBoxDismissal, ClosesTheBoxOfItsIdAndNoOtherWithTheSameText) {
    app::MessageBoxPresenter presenter;
    const app::BoxId first = presenter.showError("test_app", "connection lost.");
    QMessageBox* firstBox = newBox({});
    const app::BoxId second = presenter.showError("test_app", "connection lost.");
    QMessageBox* secondBox = newBox({firstBox});
    ASSERT_NE(first, second);
    ASSERT_TRUE(firstBox && secondBox);
    EXPECT_EQ(firstBox->text(), secondBox->text());

    // The two boxes share one text, so only the id can tell them apart. Dismissing `second` must
    // leave `first` on screen.
    presenter.dismissError(second);
    EXPECT_FALSE(secondBox->isVisible());
    EXPECT_TRUE(firstBox->isVisible());
    presenter.dismissError(second);  // closed already: nothing
    EXPECT_TRUE(firstBox->isVisible());
    presenter.waitUntilClosed(second);  // returns at once
    EXPECT_EQ(visibleBoxes(), std::vector<QMessageBox*>{firstBox});

    // The dismissal is queued, so it can only run if waitUntilClosed processes events while it
    // waits.
    QTimer::singleShot(0, [&] { presenter.dismissError(first); });
    presenter.waitUntilClosed(first);  // the dismissal ends the wait
    EXPECT_TRUE(visibleBoxes().empty());
}

TEST_F(MessageBoxDismissal, ABoxUnderAnotherClosesAndTheTopOneStays) {
    app::MessageBoxPresenter presenter;
    const app::BoxId under = presenter.showError("test_app", "same.");
    QMessageBox* underBox = newBox({});
    bool topStayedUp = false;
    // Runs inside the wait for `under`. It opens `top` there and then waits for it in a nested
    // loop. `under` is dismissed while `top` is waited on, and 20 ms later the test checks that
    // `top` is still visible and modal and that `under` is gone. Dismissing `top` then ends the
    // inner wait, after which the outer wait returns because `under` is already closed.
    QTimer::singleShot(0, [&] {
        const app::BoxId top = presenter.showError("test_app", "same.");
        QMessageBox* topBox = newBox({underBox});
        QTimer::singleShot(0, [&, top, topBox] {
            presenter.dismissError(under);
            QTimer::singleShot(20, [&, top, topBox] {
                topStayedUp = topBox->isVisible() && !underBox->isVisible() &&
                              QApplication::activeModalWidget() == topBox;
                presenter.dismissError(top);
            });
        });
        presenter.waitUntilClosed(top);
    });
    presenter.waitUntilClosed(under);
    EXPECT_TRUE(topStayedUp);
    EXPECT_TRUE(visibleBoxes().empty());
}

// Through the application, unattended: the second tick's failure has the
// first's text but another kind; once it runs cleanly its box goes, and the
// first tick's, still failing, stays.
TEST_F(MessageBoxDismissal, HealingOneTickClosesItsOwnBoxNotAnotherWithTheSameText) {
    application->setUnattended(std::chrono::seconds(30));
    apptest::FailingTick first("lost", "list refresh");
    // The first tick fails on every run.
    first.failing = [](int) { return true; };
    apptest::FailingTick second("lost", "live ticket");
    // Same text as the first tick's failure but a different exception type, so the two failures
    // get separate boxes.
    second.raise = [] { throw std::runtime_error("lost"); };
    std::vector<QMessageBox*> seen;  // in the order they came up
    int secondFailures = 0;
    // Because of short-circuiting, the counter only moves once a box has appeared. The second tick
    // fails on three runs after that, and the call that takes the count to 4 returns false, which
    // lets the tick run cleanly.
    second.failing = [&](int) { return !seen.empty() && ++secondFailures <= 3; };
    std::vector<QMessageBox*> left;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Adds each newly visible box in the order it came up.
        for (QMessageBox* box = newBox(seen); box; box = newBox(seen)) seen.push_back(box);
        // This runs once, after both boxes have appeared, the second tick has had a clean run and
        // one box remains. It records the survivor and stops the first tick so it cannot raise
        // again, then confirms the box.
        if (seen.size() == 2 && secondFailures > 3 && visibleBoxes().size() == 1 && left.empty()) {
            left = visibleBoxes();
            first.timer.stop();
            QTest::keyClick(left.front(), Qt::Key_Return);
        }
    });
    watch.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left.empty() && visibleBoxes().empty(); }, 20000));
    second.timer.stop();
    ASSERT_EQ(seen.size(), 2u);
    // The box left standing was the first tick's, so healing the second tick closed only its own
    // box.
    EXPECT_EQ(left, std::vector<QMessageBox*>{seen[0]});
}

}  // namespace
