// The panel form at 120 dots per inch: the form font grows to 14 px (text
// height 16), and every position, size and font height by 16/13.

#include "panel/panel_form.hpp"

#include "controls/fonts.hpp"

#include <QApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Rounds a design value to the 120-dpi layout by the ratio of text heights 16 / 13: grown(8) =
// lround(9.85) = 10.
int grown(int designValue) { return static_cast<int>(std::lround(designValue * 16.0 / 13.0)); }

// Edges scale as positions, sizes follow from them.
QRect grown(int left, int top, int width, int height) {
    // Rounds the right and bottom edges and subtracts, instead of scaling the width, so
    // neighbouring controls still meet: grown(8, 7, 785, 532) gives left 10, top 9, width
    // grown(793) - 10 = 976 - 10 = 966, height grown(539) - 9 = 663 - 9 = 654.
    return QRect(grown(left), grown(top), grown(left + width) - grown(left),
                 grown(top + height) - grown(top));
}

// A bare form with both timers stopped; nothing is bound, so only layout and fonts are checked.
struct ScaledPanel : ::testing::Test {
    panel::PanelForm form;
    ScaledPanel() {
        form.promotionTimer()->stop();
        form.listTimer()->stop();
    }
};

}  // namespace

// Every test in this file assumes the platform reports 120 logical dots per inch; the others fail
// if this one does.
TEST_F(ScaledPanel, TheDisplayIs120DotsPerInch) {
    ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 120.0);
    EXPECT_EQ(form.font().pixelSize(), 14);
    EXPECT_EQ(controls::textHeight(form.font()), 16);
    EXPECT_DOUBLE_EQ(form.scaleFactor(), 16.0 / 13.0);
}

TEST_F(ScaledPanel, PositionsAndSizesGrowWithTheFontsTextHeight) {
    struct Case {
        const char* name;
        QWidget* control;
        QRect bounds;
    };
    // The product edit's literal bounds equal grown(52, 51, 450, 46): 64, 63, 618 - 64 = 554 and
    // 119 - 63 = 56.
    const Case cases[] = {
        {"background", form.background(), grown(8, 7, 785, 532)},
        {"productEdit", form.productEdit(), QRect(64, 63, 554, 56)},
        {"brandEdit", form.brandEdit(), grown(496, 51, 257, 46)},
        {"priceEdit", form.priceEdit(), grown(57, 370, 190, 41)},
        {"photoFrame", form.photoFrame(), grown(46, 177, 227, 175)},
        {"listGrid", form.listGrid(), grown(342, 191, 411, 257)},
        {"productNavigator", form.productNavigator(), grown(508, 457, 240, 21)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.control->geometry(), c.bounds) << c.name;
    // The brand still covers the end of the product's name.
    EXPECT_GT(form.productEdit()->geometry().right(), form.brandEdit()->geometry().left());
    EXPECT_EQ(form.ticketCaption()->pos(), QPoint(grown(25), grown(503)));
    EXPECT_EQ(form.ticketLabel()->pos(), QPoint(grown(96), grown(502)));
}

TEST_F(ScaledPanel, BorderedEditsFollowTheNewFormFont) {
    // The hidden code edit is bordered too.
    for (QWidget* w : {static_cast<QWidget*>(form.lastListCodeEdit()),
                       static_cast<QWidget*>(form.listCodeEdit()),
                       static_cast<QWidget*>(form.promotionCodeEdit())}) {
        EXPECT_EQ(w->font().pixelSize(), 14);
        // The bordered edits' height is taken from the new text height, not from 21 scaled, which
        // would round to 26.
        EXPECT_EQ(w->height(), 24) << "text height 16 plus 8";
        // grown(367) = 452 for the hidden promotion code edit, grown(120) = 148 for the two list
        // code edits.
        EXPECT_EQ(w->pos().y(), grown(w == form.promotionCodeEdit() ? 367 : 120));
    }
    // grown(409) - grown(288) = 503 - 354 = 149, the edge-based width.
    EXPECT_EQ(form.lastListCodeEdit()->width(), grown(288 + 121) - grown(288));
}

TEST_F(ScaledPanel, FontsGrowByTheSameRatio) {
    // 32 px becomes lround(39.4) = 39, the ticket's 19 px becomes 23, and the grid's 11 px becomes
    // 14.
    EXPECT_EQ(form.productEdit()->font().pixelSize(), 39);
    EXPECT_EQ(form.ticketLabel()->font().pixelSize(), 23);
    EXPECT_EQ(form.listGrid()->font().pixelSize(), 14);
    const int widths[] = {176, 154, 57};
    for (int i = 0; i < 3; ++i) {
        // Column fonts go from 13 to 16 px and titles from 11 to 14 px; each width is its design
        // value rounded.
        EXPECT_EQ(form.listGrid()->column(i).font.pixelSize(), 16);
        EXPECT_EQ(form.listGrid()->column(i).titleFont.pixelSize(), 14);
        EXPECT_EQ(form.listGrid()->column(i).width, grown(widths[i]));
    }
    // A row is its font's text height plus 3, as at 96 dpi (13 + 3 = 16).
    EXPECT_EQ(form.listGrid()->rowHeight(), controls::textHeight(form.listGrid()->font()) + 3);
}

TEST_F(ScaledPanel, ThePictureAndTheControlsStillMeet) {
    form.resize(1280, 1024);
    form.show();
    const QImage image = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Reads the pixel at a design point mapped through grown, so the design's coordinates can be
    // used unchanged.
    auto at = [&](int x, int y) { return image.pixel(grown(x), grown(y)) & 0xFFFFFF; };
    // (900, 700) maps to (1108, 862), beyond the grown picture's right edge at 986.
    EXPECT_EQ(at(900, 700), qRgb(128, 128, 128) & 0xFFFFFF);
    // The white panels around the controls, as at 96 dots per inch.
    const QPoint white[] = {{44, 79},  {400, 105}, {757, 79},  {44, 300},  {276, 200}, {150, 358},
                            {44, 392}, {270, 392}, {341, 300}, {757, 300}, {500, 188}, {500, 455}};
    // The same points as the 96-dpi pixel test, less (150, 413).
    for (QPoint p : white) EXPECT_EQ(at(p.x(), p.y()), 0xFFFFFFu) << p.x() << "," << p.y();
}
