// The panel fitted to a TV's screen ([display] fit = true), offscreen on a
// screen of the size ctest gives it (1920 x 1080, 1280 x 1024, 3840 x 2160), checked on
// real pixels against the form's own layout: every design point lands where
// one factor and a centring offset put it, the grid keeps its fifteen rows,
// the texts grow with the factor, the photo frame keeps its shape, and the
// grid's indicator and the edits' borders grow with the rest.

#include "panel/panel_fixture.hpp"
#include "support/pixels.hpp"

#include "app/show_main_window.hpp"
#include "controls/fonts.hpp"
#include "controls/sunken_border.hpp"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace panel_test;
using painel_test::countColour;
using painel_test::countPixels;
using painel_test::isDark;

namespace {

constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kGray = qRgb(128, 128, 128);
constexpr QRgb kListBlue = qRgb(0, 128, 192);

bool same(QRgb a, QRgb b) { return (a & 0xFFFFFF) == (b & 0xFFFFFF); }

// The bounding box of the teal letters in area: the ink of the text.
QRect tealInk(const QImage& image, const QRect& area) {
    QRect ink;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (same(image.pixel(x, y), qRgb(0, 128, 128))) ink |= QRect(x, y, 1, 1);
    return ink;
}

std::vector<Promotion> onePromotion() { return {{101, "Cafe Pilao", "Pilao", "12,90", ""}}; }

// A form with the module bound and opened, its ticks held.
struct ShownForm {
    panel::PanelForm form;
    MemoryModule module{onePromotion(), members(40)};
    explicit ShownForm(panel::PanelForm::Layout layout) : form(layout) {
        form.promotionTimer()->stop();
        form.listTimer()->stop();
        module.bind(form);
        module.open();
    }
    QImage shot() { return form.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

class FittedPanel : public ::testing::Test {
protected:
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The largest factor at which the background and its margins fit.
    double factor = std::min(screen.width() / 801.0, screen.height() / 546.0);
    ShownForm fitted{panel::PanelForm::Layout::fitScreen};

    void SetUp() override {
        app::showMainWindow(fitted.form);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fitted.form));
        ASSERT_EQ(fitted.form.size(), screen.size());
    }
    // Where a point of the design lands on the fitted screen.
    QPoint onScreen(QPoint design) const {
        const QPoint origin((screen.width() - int(std::lround(801 * factor))) / 2,
                            (screen.height() - int(std::lround(546 * factor))) / 2);
        return origin +
               QPoint(int(std::lround(design.x() * factor)), int(std::lround(design.y() * factor)));
    }
};

}  // namespace

TEST_F(FittedPanel, TheLayoutFillsTheScreenCentredWithItsProportions) {
    SCOPED_TRACE(QString("%1 x %2").arg(screen.width()).arg(screen.height()).toStdString());
    EXPECT_NEAR(fitted.form.scaleFactor(), factor, 1e-9);
    // The background picture: centred, as large as fits, its shape kept.
    const QRect picture = fitted.form.background()->geometry();
    EXPECT_NEAR(double(picture.width()) / picture.height(), 785.0 / 532.0, 0.005);
    // Centred to within the rounding of the factor.
    EXPECT_NEAR(picture.left(), screen.width() - 1 - picture.right(), 2);
    EXPECT_NEAR(picture.top(), screen.height() - 1 - picture.bottom(), 2);
    EXPECT_TRUE(picture.width() >= 0.97 * screen.width() ||
                picture.height() >= 0.97 * screen.height())
        << "the picture is " << picture.width() << " x " << picture.height();

    // The same design points as the 96-dpi layout's pixel test: gray
    // outside the picture, white in its panels.
    const QImage image = fitted.shot();
    for (QPoint p : {QPoint(3, 3), QPoint(797, 543), QPoint(3, 543)})
        EXPECT_TRUE(same(image.pixel(onScreen(p)), kGray)) << p.x() << "," << p.y();
    EXPECT_TRUE(same(image.pixel(0, screen.height() / 2), kGray));
    EXPECT_TRUE(same(image.pixel(screen.width() - 1, screen.height() / 2), kGray));
    const QPoint white[] = {{44, 79},   {400, 105}, {757, 79},  {44, 300},  {276, 200},
                            {150, 358}, {44, 392},  {270, 392}, {150, 413}, {341, 300},
                            {757, 300}, {500, 188}, {500, 455}};
    for (QPoint p : white)
        EXPECT_TRUE(same(image.pixel(onScreen(p)), kWhite)) << p.x() << "," << p.y();
}

TEST_F(FittedPanel, TheGridKeepsFifteenRowsAtTheFittedSize) {
    ShownForm design(panel::PanelForm::Layout::designSize);
    design.form.resize(1024, 768);
    design.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&design.form));
    panel::PanelForm& form = fitted.form;
    EXPECT_EQ(form.listGrid()->visibleRowCount(), design.form.listGrid()->visibleRowCount());
    EXPECT_EQ(form.listGrid()->visibleRowCount(), 15);
    EXPECT_NEAR(form.listGrid()->rowHeight(), design.form.listGrid()->rowHeight() * factor, 3);

    fitted.module.list->moveTo(3);
    QApplication::processEvents();
    const QImage image = fitted.shot();
    const QRect grid = form.listGrid()->geometry();
    const int title = form.listGrid()->titleHeight(), row = form.listGrid()->rowHeight();
    // The current row's arrow in the indicator, and the list's blue text
    // down to the fifteenth row.
    const int indicatorWidth = form.listGrid()->indicatorWidth();
    for (int r = 0; r < 15; ++r) {
        const QRect indicator(grid.left(), grid.top() + title + r * row, indicatorWidth, row);
        const int dark = countPixels(image, indicator, isDark);
        if (r == 3)
            EXPECT_GT(dark, 5) << "the arrow";
        else
            EXPECT_EQ(dark, 0) << "row " << r;
        const QRect text(grid.left() + indicatorWidth, grid.top() + title + r * row,
                         grid.width() - indicatorWidth, row);
        EXPECT_GT(countColour(image, text, kListBlue), 10) << "row " << r;
    }
}

TEST_F(FittedPanel, TextsAndThePhotoFrameGrowByTheFactor) {
    ShownForm design(panel::PanelForm::Layout::designSize);
    design.form.resize(1024, 768);
    design.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&design.form));
    const QImage small = design.shot();
    const QImage large = fitted.shot();
    // The edit with the focus shows its text selected; the other two as a
    // customer sees them.
    for (auto pick : {&panel::PanelForm::brandEdit, &panel::PanelForm::priceEdit}) {
        controls::DataEdit* smallEdit = (design.form.*pick)();
        controls::DataEdit* largeEdit = (fitted.form.*pick)();
        const QRect smallInk = tealInk(small, smallEdit->geometry());
        const QRect largeInk = tealInk(large, largeEdit->geometry());
        ASSERT_GT(smallInk.height(), 10) << smallEdit->text().toStdString();
        EXPECT_NEAR(largeInk.height(), smallInk.height() * factor,
                    smallInk.height() * factor * 0.08)
            << largeEdit->text().toStdString();
        EXPECT_NEAR(largeInk.width(), smallInk.width() * factor, smallInk.width() * factor * 0.08)
            << largeEdit->text().toStdString();
    }
    const QRect frame = fitted.form.photoFrame()->geometry();
    EXPECT_NEAR(frame.width(), 227 * factor, 2);
    EXPECT_NEAR(frame.height(), 175 * factor, 2);
    EXPECT_EQ(frame.topLeft(), onScreen({46, 177}));
    // No photo: the frame shows the placeholder across its whole area,
    // not a small one in a corner.
    const QRect inner = frame.adjusted(frame.width() / 4, frame.height() / 4, -frame.width() / 4,
                                       -frame.height() / 4);
    EXPECT_LT(countColour(large, inner, kWhite), inner.width() * inner.height() * 9 / 10);
}

TEST_F(FittedPanel, TheGridsIndicatorAndTheEditsBordersGrowWithTheRest) {
    panel::PanelForm& form = fitted.form;
    fitted.module.list->moveTo(2);
    QApplication::processEvents();
    const QImage image = fitted.shot();

    // The indicator column: cream across 11 design pixels, then the white
    // of the first column's cells, so the columns keep their places.
    const int width = int(std::lround(11 * factor));
    const QRect grid = form.listGrid()->geometry();
    const int title = form.listGrid()->titleHeight(), row = form.listGrid()->rowHeight();
    const int y = grid.top() + title + row / 2;  // the first row, not the current one
    constexpr QRgb kCream = controls::DBGrid::kCream;
    EXPECT_EQ(countColour(image, QRect(grid.left(), y, width, 1), kCream), width);
    EXPECT_FALSE(same(image.pixel(grid.left() + width, y), kCream));
    EXPECT_NEAR(grid.left() + width, onScreen({342 + 11, 0}).x(), 1)
        << "the first column starts where the design has it";
    // The arrow on the current row is as tall as the design's 9 pixels
    // scaled, not 9 pixels.
    const QRect indicator(grid.left(), grid.top() + title + 2 * row, width, row);
    int top = image.height(), bottom = -1;
    for (int yy = indicator.top(); yy <= indicator.bottom(); ++yy)
        if (countPixels(image, QRect(indicator.left(), yy, width, 1), isDark) > 0) {
            top = std::min(top, yy);
            bottom = std::max(bottom, yy);
        }
    EXPECT_NEAR(bottom - top + 1, 9 * factor, factor + 1);

    // The bordered edits: two sunken rings each as thick as a design
    // pixel has become, and the design's 8 px around the text scaled too.
    const int ring = int(std::lround(factor));
    for (controls::Edit* edit : {static_cast<controls::Edit*>(form.lastListCodeEdit()),
                                 static_cast<controls::Edit*>(form.listCodeEdit())}) {
        const QRect box = edit->geometry();
        SCOPED_TRACE(edit->text().toStdString());
        EXPECT_EQ(edit->borderRing(), ring);
        EXPECT_NEAR(box.height() - controls::textHeight(edit->font()), 8 * factor, 0.5);
        const int midY = box.center().y(), midX = box.center().x();
        using namespace controls::sunken_border;
        const std::pair<QPoint, QRgb> bands[] = {
            {{box.left(), midY}, kOuterTopLeft},
            {{box.left() + ring, midY}, kInnerTopLeft},
            {{midX, box.top()}, kOuterTopLeft},
            {{midX, box.top() + ring}, kInnerTopLeft},
            {{box.right() - ring + 1, midY}, kOuterBottomRight},
            {{box.right() - 2 * ring + 1, midY}, kInnerBottomRight},
            {{midX, box.bottom() - ring + 1}, kOuterBottomRight},
            {{midX, box.bottom() - 2 * ring + 1}, kInnerBottomRight},
        };
        for (const auto& [start, colour] : bands) {
            // ring pixels of the colour from start, inwards or across.
            const bool vertical = start.y() == midY;
            const QRect band = vertical ? QRect(start.x(), start.y(), ring, 1)
                                        : QRect(start.x(), start.y(), 1, ring);
            EXPECT_EQ(countColour(image, band, colour), ring) << start.x() << "," << start.y();
        }
    }
}
