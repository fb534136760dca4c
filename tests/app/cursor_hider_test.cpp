// The pointer goes after a while without movement and comes back when the
// mouse moves, and only then.

#include "app/cursor_hider.hpp"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using namespace std::chrono_literals;

// The pointer counts as hidden only while an application override cursor with the blank shape is
// set; with no override, it counts as shown.
bool pointerHidden() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::BlankCursor;
}

class CursorHiderTest : public ::testing::Test {
protected:
    // The window must be exposed before events are sent to it. The pointer is placed at kRest
    // before the hider exists, so a later move to kRest goes to where the pointer already rests.
    // The 20 ms idle time keeps the waits short.
    void SetUp() override {
        window_.resize(200, 200);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        QCursor::setPos(kRest);
        hider_ = std::make_unique<app::CursorHider>(*qGuiApp, 20ms);
    }
    // The hider is destroyed before the check, so the check covers what its destructor leaves: no
    // override cursor at all.
    void TearDown() override {
        hider_.reset();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the hider left its cursor behind";
    }

    // Polls the event loop for up to 5,000 ms, giving the hider's idle timer the chance to fire.
    bool waitUntilHidden() {
        return QTest::qWaitFor([] { return pointerHidden(); }, 5000);
    }
    // The move is sent synchronously with both local and global positions. The real pointer never
    // moves, so only the event's global point is compared with where it rests.
    void move(QPoint global) {
        QMouseEvent event(QEvent::MouseMove, window_.mapFromGlobal(QPointF(global)),
                          QPointF(global), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window_, &event);
    }

    static constexpr QPoint kRest{50, 50};
    QWidget window_;
    std::unique_ptr<app::CursorHider> hider_;
};

TEST_F(CursorHiderTest, HidesWhenIdleAndComesBackOnlyWhenTheMouseMoves) {
    ASSERT_TRUE(waitUntilHidden());
    EXPECT_TRUE(hider_->hidden());

    struct Case {
        const char* label;
        std::function<void()> input;
        bool shown;
    };
    const Case cases[] = {
        {"a key", [this] { QTest::keyClick(&window_, Qt::Key_A); }, false},
        {"a click where the pointer rests",
         [this] { QTest::mouseClick(&window_, Qt::LeftButton, {}, window_.mapFromGlobal(kRest)); },
         false},
        // A window appearing under the pointer makes such a move.
        {"a move to where the pointer rests", [this] { move(kRest); }, false},
        {"a move elsewhere", [this] { move(kRest + QPoint(7, 3)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.input();
        // Both the application's override and the hider's own flag must agree with the expected
        // state.
        EXPECT_EQ(!pointerHidden(), c.shown);
        EXPECT_EQ(!hider_->hidden(), c.shown);
    }
    // Shown again by the move, it goes again once the mouse rests.
    EXPECT_TRUE(waitUntilHidden());
}

// Each round moves to two new points in a row, for example x = 71 and then 72 in round 2. After
// each move no override may remain, so showing removes the blank cursor rather than stacking
// another one on it.
TEST_F(CursorHiderTest, OneOverrideAtMostWhateverTheMovesAndWaits) {
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(waitUntilHidden());
        move(kRest + QPoint(10 * round + 1, 0));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        move(kRest + QPoint(10 * round + 2, 0));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

// Destroying the hider while the pointer is hidden must take the blank cursor away with it.
TEST_F(CursorHiderTest, GoingAwayWhileHiddenShowsThePointer) {
    ASSERT_TRUE(waitUntilHidden());
    hider_.reset();
    EXPECT_FALSE(pointerHidden());
}

}  // namespace
