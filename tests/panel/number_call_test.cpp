// The called number seen across the shop, offscreen on a screen of the size
// ctest gives it (1280 x 720, 1920 x 1080, 3840 x 2160, and 1280 x 1024,
// which leaves no room beside the fitted panel), read off real pixels: the
// call shown large over the panel (its digits' height and contrast, its
// start with the number and its end after the seconds set, a newer number
// during it, no call for the first number or a stale one, the sound and the
// flash with it, a key or a click ending it, an error box above it), the
// large number beside the panel and the list of earlier numbers.

#include "panel/panel_fixture.hpp"

#include "app/box_presenter.hpp"
#include "base/failure_report.hpp"
#include "app/show_main_window.hpp"
#include "panel/call_overlay.hpp"
#include "panel/called_numbers.hpp"
#include "panel/live_ticket.hpp"
#include "panel/number_board.hpp"
#include "panel/number_column.hpp"
#include "panel/ticket_call.hpp"
#include "panel/ticket_flash.hpp"
#include "support/event_loop.hpp"
#include "support/pixels.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>

using namespace panel_test;
using painel_test::spinUntil;

namespace {

// The reading the number comes from failed, or worked again.
void numberRead(panel::PanelForm& form, bool worked) {
    const bool live = form.ticketDisplay() && form.ticketDisplay()->live();
    form.ticketRead(
        live ? panel::PanelForm::TicketReading::live : panel::PanelForm::TicketReading::refresh,
        worked);
}

// WCAG's relative luminance of a pixel.
double luminance(QRgb pixel) {
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) +
           0.0722 * channel(qBlue(pixel));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A run of rows of area in which some pixel is ink.
struct InkBand {
    int top = 0;
    int height = 0;
};

std::vector<InkBand> inkRows(const QImage& image, const QRect& area,
                             const std::function<bool(QRgb)>& ink) {
    std::vector<InkBand> runs;
    const QRect r = area & image.rect();
    bool inRun = false;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        bool any = false;
        for (int x = r.left(); x <= r.right() && !any; ++x) any = ink(image.pixel(x, y));
        if (any && !inRun) runs.push_back({y, 0});
        if (any) ++runs.back().height;
        inRun = any;
    }
    return runs;
}

// White letters on the board's dark ground: at least half covered.
bool boardInk(QRgb pixel) { return qRed(pixel) >= 128; }

InkBand tallest(const std::vector<InkBand>& runs) {
    InkBand best;
    for (const InkBand& run : runs)
        if (run.height > best.height) best = run;
    return best;
}

// The brightest pixel of area: the letters' own colour where they cover a
// pixel whole.
QRgb brightest(const QImage& image, const QRect& area) {
    QRgb best = image.pixel(area.topLeft());
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (luminance(image.pixel(x, y)) > luminance(best)) best = image.pixel(x, y);
    return best;
}

// Pixels of a and b that differ outside the areas left out; where they lie
// goes to within.
int differences(const QImage& a, const QImage& b, const std::vector<QRect>& leftOut,
                QRect* within = nullptr) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QPoint p(x, y);
            if (std::any_of(leftOut.begin(), leftOut.end(),
                            [&](const QRect& r) { return r.contains(p); }))
                continue;
            if (a.pixel(p) == b.pixel(p)) continue;
            ++count;
            if (within) *within |= QRect(p, p);
        }
    return count;
}

std::vector<Promotion> onePromotion() { return {{101, "Cafe Pilao", "Pilao", "12,90", ""}}; }

// The fitted panel on the whole screen with the module in memory bound and
// opened, its ticks held, its ticket display as options ask, and its first
// number (41) shown.
struct CallingPanel {
    panel::PanelForm form;
    MemoryModule module{onePromotion(), members(40)};

    explicit CallingPanel(const panel::TicketOptions& options)
        : form(panel::PanelForm::Layout::fitScreen, options.largeNumber) {
        // A steady caret: two pictures of the panel differ only where the
        // test made them.
        QApplication::setCursorFlashTime(0);
        form.promotionTimer()->stop();
        form.listTimer()->stop();
        module.bind(form);
        module.open();
        panel::setUpTicket(form, options);
        app::showMainWindow(form);
        form.showSnapshotTicket(QStringLiteral("41"));
    }
    QImage shot() {
        QApplication::processEvents();
        return form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    panel::CallOverlay& overlay() { return *form.callOverlay(); }
};

panel::TicketOptions callFor(int seconds, int history = 3) {
    panel::TicketOptions options;
    options.callSeconds = seconds;
    options.largeNumber = true;
    options.history = history;
    return options;
}

class NumberCall : public ::testing::Test {
protected:
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    std::string size = std::to_string(screen.width()) + "x" + std::to_string(screen.height());
    // A 1080-line screen's 80 px, in proportion.
    double leastColumnDigits = 80.0 * screen.height() / 1080.0;
    bool wide = screen.width() * 9 >= screen.height() * 16;
};

}  // namespace

TEST_F(NumberCall, ANewNumberIsCalledLargeInContrastAndThePanelIsBackAfterTheSecondsSet) {
    SCOPED_TRACE(size);
    CallingPanel panel(callFor(1));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel.form));
    ASSERT_FALSE(panel.overlay().calling()) << "the first number is not called";
    const QImage before = panel.shot();

    // The call is on screen at the very next paint after the number came.
    QElapsedTimer since;
    since.start();
    panel.form.showSnapshotTicket(QStringLiteral("42"));
    const QImage called = panel.shot();
    ASSERT_TRUE(panel.overlay().calling());
    EXPECT_EQ(panel.overlay().geometry(), panel.form.rect());

    // Three lines of ink: "Senha", the number, "Anteriores: 41".
    const std::vector<InkBand> runs = inkRows(called, called.rect(), boardInk);
    ASSERT_EQ(runs.size(), 3u);
    const InkBand number = tallest(runs);
    EXPECT_EQ(number.top, runs[1].top) << "the number in the middle";
    EXPECT_GE(number.height, screen.height() / 4.0);
    EXPECT_LT(runs[0].height, number.height / 2);
    EXPECT_LT(runs[2].height, number.height / 2);
    const QRgb ground = called.pixel(2, 2);
    const QRgb letters = brightest(called, QRect(0, number.top, called.width(), number.height));
    EXPECT_GE(contrast(ground, letters), 7.0)
        << std::hex << ground << " and " << letters << std::dec;
    // Nothing of the panel shows through: what is neither the ground nor
    // ink is the letters' smoothed edges.
    EXPECT_LT(painel_test::countPixels(called, called.rect(),
                                       [&](QRgb p) { return p != ground && !boardInk(p); }),
              called.width() * called.height() / 50);

    // Then, after the second set, the panel as it was, but for the new
    // number in its strip and its column.
    ASSERT_TRUE(spinUntil([&] { return !panel.overlay().calling(); }, std::chrono::seconds(10)));
    EXPECT_GE(since.elapsed(), 950);
    const QImage after = panel.shot();
    // The caption beside the number too: at 3840 x 2160 the toolkit draws
    // "Senha:" a shade differently once the number beside it has changed,
    // with or without a call.
    std::vector<QRect> changed{panel.form.ticketLabel()->geometry(),
                               panel.form.ticketCaption()->geometry()};
    if (panel.form.numberColumn()) changed.push_back(panel.form.numberColumn()->geometry());
    QRect where;
    EXPECT_EQ(differences(before, after, changed, &where), 0)
        << where.x() << "," << where.y() << " " << where.width() << "x" << where.height();
    EXPECT_NE(before.copy(panel.form.ticketLabel()->geometry()),
              after.copy(panel.form.ticketLabel()->geometry()));
}

TEST_F(NumberCall, ANewerNumberDuringACallReplacesItAndStartsTheTimeAgain) {
    SCOPED_TRACE(size);
    CallingPanel panel(callFor(30));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel.form));
    panel.form.showSnapshotTicket(QStringLiteral("42"));
    const QImage first = panel.shot();
    EXPECT_EQ(panel.overlay().endTimer()->interval(), 30000);
    QTest::qWait(600);
    const int left = panel.overlay().endTimer()->remainingTime();
    EXPECT_LT(left, 29600);
    panel.form.showSnapshotTicket(QStringLiteral("43"));
    const QImage second = panel.shot();
    ASSERT_TRUE(panel.overlay().calling());
    EXPECT_EQ(panel.overlay().number(), QStringLiteral("43"));
    EXPECT_GT(panel.overlay().endTimer()->remainingTime(), left);
    // Another number, and one more earlier number in the line below it.
    const InkBand firstNumber = tallest(inkRows(first, first.rect(), boardInk));
    const InkBand secondNumber = tallest(inkRows(second, second.rect(), boardInk));
    // Round digits overshoot the flat ones by a little.
    EXPECT_NEAR(firstNumber.height, secondNumber.height, 0.03 * firstNumber.height);
    const QRect band(0, firstNumber.top, first.width(), firstNumber.height);
    EXPECT_NE(first.copy(band), second.copy(band));
    const std::vector<InkBand> lines = inkRows(second, second.rect(), boardInk);
    ASSERT_EQ(lines.size(), 3u);
    const QRect history(0, lines[2].top, second.width(), lines[2].height);
    auto inkWidth = [&](const QImage& image) {
        int from = image.width(), to = 0;
        for (int y = history.top(); y <= history.bottom(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (boardInk(image.pixel(x, y))) {
                    from = std::min(from, x);
                    to = std::max(to, x);
                }
        return to - from;
    };
    EXPECT_GT(inkWidth(second), inkWidth(first)) << "Anteriores: 42 41 is longer than 41 alone";
}

TEST_F(NumberCall, NeitherTheFirstNumberNorOneThatCouldNotBeConfirmedIsCalled) {
    SCOPED_TRACE(size);
    CallingPanel panel(callFor(30));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel.form));
    const QImage first = panel.shot();
    EXPECT_FALSE(panel.overlay().calling());
    EXPECT_NE(first.pixel(first.width() / 2, first.height() / 2), panel::board::kGround);
    numberRead(panel.form, false);
    panel.form.showSnapshotTicket(QStringLiteral("42"));
    const QImage stale = panel.shot();
    EXPECT_FALSE(panel.overlay().calling());
    EXPECT_EQ(panel.form.ticketLabel()->caption(), QStringLiteral("42")) << "shown, not called";
    EXPECT_NE(stale.pixel(stale.width() / 2, stale.height() / 2), panel::board::kGround);
    // Confirmed, the next new number is called again.
    numberRead(panel.form, true);
    panel.form.showSnapshotTicket(QStringLiteral("43"));
    EXPECT_TRUE(panel.overlay().calling());
}

TEST_F(NumberCall, AKeyOrAClickEndsTheCallAndTheKeyboardGoesBack) {
    SCOPED_TRACE(size);
    CallingPanel panel(callFor(30));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel.form));
    panel.form.activateWindow();
    panel.form.productEdit()->setFocus();
    ASSERT_TRUE(spinUntil([&] { return panel.form.productEdit()->hasFocus(); }));
    const QString typed = panel.form.productEdit()->text();
    panel.form.showSnapshotTicket(QStringLiteral("42"));
    ASSERT_TRUE(panel.overlay().calling());
    ASSERT_EQ(QApplication::focusWidget(), &panel.overlay());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_FALSE(panel.overlay().calling());
    EXPECT_TRUE(panel.form.productEdit()->hasFocus());
    EXPECT_EQ(panel.form.productEdit()->text(), typed) << "the key went to the call";
    panel.form.showSnapshotTicket(QStringLiteral("43"));
    ASSERT_TRUE(panel.overlay().calling());
    QTest::mouseClick(&panel.overlay(), Qt::LeftButton, {}, panel.overlay().rect().center());
    EXPECT_FALSE(panel.overlay().calling());
}

TEST_F(NumberCall, AnErrorBoxStaysAboveTheCall) {
    SCOPED_TRACE(size);
    CallingPanel panel(callFor(30));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel.form));
    app::MessageBoxPresenter boxes;
    const app::BoxId id = boxes.showError(QStringLiteral("painel"), QStringLiteral("list refresh"));
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(
        spinUntil([&] { return QApplication::activeWindow() == box; }, std::chrono::seconds(5)));
    panel.form.showSnapshotTicket(QStringLiteral("42"));
    QApplication::processEvents();
    EXPECT_TRUE(panel.overlay().calling());
    // The box keeps the screen's top and the keyboard; the call neither
    // activates nor raises the panel.
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), box);
    EXPECT_EQ(QApplication::activeModalWidget(), box);
    EXPECT_TRUE(box->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == box);
    const QWidgetList tops = QApplication::topLevelWidgets();
    EXPECT_TRUE(tops.contains(box));
    boxes.dismissError(id);
    EXPECT_TRUE(panel.overlay().calling()) << "closing the box leaves the call";
}

TEST_F(NumberCall, TheLargeNumberStandsBesideTheFittedPanelWhereThereIsRoom) {
    SCOPED_TRACE(size);
    panel::TicketOptions options;
    options.largeNumber = true;
    options.history = 2;
    CallingPanel panel(options);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel.form));
    // The same panel without it: the layout it would have had.
    panel::PanelForm plain(panel::PanelForm::Layout::fitScreen);
    if (!wide) {
        EXPECT_EQ(panel.form.numberColumn(), nullptr);
        EXPECT_EQ(panel.form.background()->geometry(), plain.background()->geometry());
        EXPECT_EQ(panel.form.ticketDisplay(), nullptr);
        return;
    }
    panel::NumberColumn* column = panel.form.numberColumn();
    ASSERT_NE(column, nullptr);
    // The panel keeps to the left, at its fitted size, and the column takes
    // the rest of the width.
    const QRect picture = panel.form.background()->geometry();
    EXPECT_EQ(picture.size(), plain.background()->geometry().size());
    EXPECT_EQ(picture.top(), plain.background()->geometry().top());
    EXPECT_LT(picture.left(), picture.width() / 50);
    EXPECT_GT(column->geometry().left(), picture.right());
    EXPECT_EQ(column->geometry().right(), screen.width() - 1);
    EXPECT_GE(column->width(), screen.width() / 7);

    const QImage with41 = panel.shot();
    const QRect area = column->geometry();
    std::vector<InkBand> runs = inkRows(with41, area, boardInk);
    ASSERT_EQ(runs.size(), 2u) << "Senha and the number";
    const InkBand number = tallest(runs);
    EXPECT_EQ(number.top, runs[1].top);
    EXPECT_GE(number.height, leastColumnDigits);
    EXPECT_GE(
        contrast(with41.pixel(area.topLeft()),
                 brightest(with41, QRect(area.left(), number.top, area.width(), number.height))),
        7.0);

    // It follows the number: 42 in place of 41, which goes under it.
    panel.form.showSnapshotTicket(QStringLiteral("42"));
    const QImage with42 = panel.shot();
    runs = inkRows(with42, area, boardInk);
    ASSERT_EQ(runs.size(), 4u) << "Senha, the number, Anteriores: and 41";
    EXPECT_NEAR(tallest(runs).height, number.height, 0.03 * number.height);
    const QRect band(area.left(), number.top, area.width(), number.height);
    EXPECT_NE(with41.copy(band), with42.copy(band));
    EXPECT_EQ(panel.form.numberColumn()->number(), QStringLiteral("42"));

    // With the stale mark, one line more under the number; gone with it.
    // Nobody at the screen: the mark stands in for the box.
    const base::AttendanceQuery attended = base::setAttendanceQuery([] { return false; });
    numberRead(panel.form, false);
    EXPECT_EQ(inkRows(panel.shot(), area, boardInk).size(), 5u);
    numberRead(panel.form, true);
    EXPECT_EQ(inkRows(panel.shot(), area, boardInk).size(), 4u);
    base::setAttendanceQuery(attended);
}

// A call that records each number and hands it on to the form's own (the
// flash here), as the chime and the voice get it.
class RecordingCall final : public panel::TicketCall {
public:
    RecordingCall(std::unique_ptr<panel::TicketCall> inner, std::vector<QString>& calls)
        : inner_(std::move(inner)), calls_(calls) {}
    void call(const QString& number) override {
        calls_.push_back(number);
        inner_->call(number);
    }
    bool idle() const override { return inner_->idle(); }

private:
    std::unique_ptr<panel::TicketCall> inner_;
    std::vector<QString>& calls_;
};

TEST_F(NumberCall, TheSoundAndTheFlashGoWithTheLargeCall) {
    SCOPED_TRACE(size);
    panel::PanelForm form(panel::PanelForm::Layout::fitScreen);
    form.promotionTimer()->stop();
    form.listTimer()->stop();
    panel::CallOverlay& overlay = form.createCallOverlay(30);
    std::vector<QString> calls;
    form.createTicketDisplay(
        false, std::make_unique<RecordingCall>(panel::makeTicketCall(form, {"", "", true}), calls));
    app::showMainWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.showSnapshotTicket(QStringLiteral("41"));
    numberRead(form, false);
    form.showSnapshotTicket(QStringLiteral("42"));
    EXPECT_TRUE(calls.empty()) << "neither the first number nor a stale one sounds";
    auto* flash = form.findChild<panel::TicketFlash*>();
    ASSERT_NE(flash, nullptr);
    EXPECT_FALSE(flash->running());
    numberRead(form, true);
    form.showSnapshotTicket(QStringLiteral("43"));
    EXPECT_EQ(calls, std::vector<QString>{QStringLiteral("43")});
    ASSERT_TRUE(overlay.calling());
    ASSERT_TRUE(flash->running());
    flash->timer()->stop();  // the test looks at its first, inverted, step
    ASSERT_TRUE(flash->inverted());
    // The whole call inverts: its dark teal ground turns light.
    EXPECT_EQ(flash->geometry(), overlay.geometry());
    QApplication::processEvents();
    const QImage image = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(image.pixel(2, 2) & 0xFFFFFF, ~panel::board::kGround & 0xFFFFFF);
}

// The digits' heights the README gives, measured: the strip's number, the
// column's and the call's. The strip's ink is what differs from the strip
// without a number.
TEST_F(NumberCall, DigitHeightsOfTheStripTheColumnAndTheCall) {
    SCOPED_TRACE(size);
    CallingPanel panel(callFor(30));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel.form));
    panel.form.showSnapshotTicket(QString());
    const QImage blank = panel.shot();
    panel.form.showSnapshotTicket(QStringLiteral("42"));
    ASSERT_TRUE(panel.overlay().calling());
    panel.overlay().end();
    const QImage strip = panel.shot();
    const QRect label = panel.form.ticketLabel()->geometry();
    int top = -1, bottom = -1;
    for (int y = label.top(); y <= label.bottom(); ++y)
        for (int x = label.left(); x <= label.right(); ++x)
            if (strip.pixel(x, y) != blank.pixel(x, y)) {
                if (top < 0) top = y;
                bottom = y;
            }
    ASSERT_GE(top, 0);
    const int stripDigits = bottom - top + 1;
    const int columnDigits =
        panel.form.numberColumn()
            ? tallest(inkRows(strip, panel.form.numberColumn()->geometry(), boardInk)).height
            : 0;
    panel.form.showSnapshotTicket(QStringLiteral("43"));
    const int callDigits = tallest(inkRows(panel.shot(), panel.form.rect(), boardInk)).height;
    std::cout << "digit heights at " << size << ": strip " << stripDigits << " px, large number "
              << columnDigits << " px, call " << callDigits << " px\n";
    EXPECT_LT(stripDigits, screen.height() / 20);
    EXPECT_GE(callDigits, screen.height() / 4.0);
    if (wide) {
        EXPECT_GE(columnDigits, leastColumnDigits);
    }
}

// The list of earlier numbers: newest first, as many as set, cleared by a
// lower number (a new day), untouched by the same number again.
TEST(CalledNumbers, KeepTheEarlierNumbersNewestFirstUntilANewDay) {
    struct Step {
        const char* shown;
        QStringList previous;
    };
    const Step steps[] = {
        {"41", {}},
        {"42", {"41"}},
        {"42", {"41"}},
        {"43", {"42", "41"}},
        {"44", {"43", "42", "41"}},
        {"45", {"44", "43", "42"}},
        {"", {"45", "44", "43"}},
        {"46", {"45", "44", "43"}},
        {"3", {}},
        {"4", {"3"}},
        {"A7", {"4", "3"}},
        {"8", {"A7", "4", "3"}},
        {"1042", {"8", "A7", "4"}},
        {"999", {}},
    };
    panel::CalledNumbers numbers(3);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.shown);
        numbers.show(QString::fromLatin1(step.shown));
        EXPECT_EQ(numbers.current(), QString::fromLatin1(step.shown));
        EXPECT_EQ(numbers.previous(), step.previous);
    }
    numbers.setKeep(1);
    numbers.show(QStringLiteral("1000"));
    numbers.show(QStringLiteral("1001"));
    EXPECT_EQ(numbers.previous(), QStringList{QStringLiteral("1000")});
    panel::CalledNumbers none;
    none.show(QStringLiteral("1"));
    none.show(QStringLiteral("2"));
    EXPECT_TRUE(none.previous().isEmpty());
}
