// The plain edit, the label, the picture control and the navigator bar.

#include "controls/edit.hpp"
#include "controls/fonts.hpp"
#include "controls/image.hpp"
#include "controls/label.hpp"
#include "controls/navigator.hpp"
#include "db/data_source.hpp"
#include "support/memory_dataset.hpp"
#include "support/pixels.hpp"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QSignalSpy>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using painel_test::MemoryDataset;

using painel_test::countColour;

TEST(Edit, WritingTheSameTextChangesNothing) {
    controls::Edit edit;
    edit.setText("12");
    edit.setCursorPosition(1);
    QSignalSpy changes(&edit, &QLineEdit::textChanged);
    edit.setText("12");
    EXPECT_EQ(edit.cursorPosition(), 1);
    EXPECT_EQ(changes.count(), 0);
    edit.setText("13");
    EXPECT_EQ(edit.text(), "13");
    EXPECT_EQ(changes.count(), 1);
}

// The requested height of 50 is overridden: the edit keeps a height set by its font, so 11, 14 and
// 19 px faces give 21, 24 and 32 whatever height was asked for.
TEST(Edit, BorderedAndAsHighAsItsFontPlusEight) {
    struct Case {
        int pixels;
        int height;
    };
    // Each case builds a fresh edit, so no size left by the previous font can carry over into the
    // next check.
    for (const Case c : {Case{11, 21}, Case{14, 24}, Case{19, 32}}) {
        controls::Edit edit;
        edit.setFont(controls::windowsFont("MS Sans Serif", c.pixels));
        edit.setGeometry(0, 0, 121, 50);
        EXPECT_EQ(edit.height(), c.height) << c.pixels << " px";
        EXPECT_TRUE(edit.hasFrame());
    }
}

// A label on a plain white parent, so every pixel that is not white is ink.
struct LabelOnWhite : ::testing::Test {
    QWidget parent;
    // Owned by parent through Qt's parent–child link, so the fixture never deletes it; it must be
    // declared after parent because its initializer takes parent's address.
    controls::Label* label = new controls::Label(&parent);
    LabelOnWhite() {
        parent.resize(300, 60);
        QPalette pal = parent.palette();
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::WindowText, Qt::black);
        parent.setPalette(pal);
        // Without autoFillBackground the white Window colour would not be painted, and the non-ink
        // pixels need not be white.
        parent.setAutoFillBackground(true);
        label->setFont(controls::windowsFont("MS Sans Serif", 19));
        label->move(10, 10);
        // Shown so that onScreen has a native window with a flushed backing store to grab.
        parent.show();
    }
    // grab renders the widget tree afresh; converting to RGB32 lets countColour compare pixels
    // against plain qRgb values.
    QImage shot() { return parent.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // What the window really shows: the backing store as last flushed, not
    // a fresh rendering, so stale pixels would stay in it.
    QImage onScreen() {
        // Pending events are processed first so that queued repaints reach the backing store
        // before it is read.
        QApplication::processEvents();
        return parent.screen()
            ->grabWindow(parent.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

// The label autosizes: its width tracks the caption's horizontal advance both ways, and the
// twelve-digit caption must exceed 60 px to show it really widened.
TEST_F(LabelOnWhite, SizesItselfToItsCaption) {
    label->setCaption("Senha:");
    const QFontMetrics metrics(label->font());
    EXPECT_EQ(label->width(), metrics.horizontalAdvance("Senha:"));
    EXPECT_EQ(label->height(), 24) << "the 19 px face's text height";
    label->setCaption("123456789012");
    EXPECT_EQ(label->width(), metrics.horizontalAdvance("123456789012"));
    EXPECT_GT(label->width(), 60);
}

TEST_F(LabelOnWhite, IsTransparentAndInkStaysInsideTheCaption) {
    label->setCaption("Senha:");
    const QImage image = shot();
    const QRect box = label->geometry();
    // More than 20 black pixels inside the label's own box shows the caption was drawn in the
    // palette's black text colour.
    EXPECT_GT(countColour(image, box, qRgb(0, 0, 0)), 20) << "black letters";
    // Between the letters the parent shows.
    EXPECT_GT(countColour(image, box, qRgb(255, 255, 255)), box.width() * box.height() / 2);
}

TEST_F(LabelOnWhite, AShorterCaptionLeavesNoTraceOfTheOldOne) {
    // Waiting for exposure makes the first screen grab see a painted window, so the 50-black-pixel
    // precondition depends only on the label.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    label->setCaption("999999999999");
    const QRect old = label->geometry();
    const QImage before = onScreen();
    ASSERT_GT(countColour(before, old, qRgb(0, 0, 0)), 50);
    label->setCaption("1");
    const QImage image = onScreen();
    // The strip runs from one pixel right of the new label to the old right edge: an old box at x
    // 10..109 and a new one at 10..17 give a strip from x 18, 109 − 17 = 92 pixels wide.
    const QRect vacated(label->geometry().right() + 1, old.top(),
                        old.right() - label->geometry().right(), old.height());
    // Every pixel of the vacated strip must be white, so a single leftover pixel of the old digits
    // fails the test.
    EXPECT_EQ(countColour(image, vacated, qRgb(255, 255, 255)), vacated.width() * vacated.height());
}

// Each source pixel must fill exactly one 20×15 quarter of the 40×30 control, 300 pixels each, so
// any smoothing along the seams would lower a count.
TEST(Image, StretchesByPlainPixelSelection) {
    QImage picture(2, 2, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    picture.setPixel(1, 0, qRgb(0, 255, 0));
    picture.setPixel(0, 1, qRgb(0, 0, 255));
    picture.setPixel(1, 1, qRgb(255, 255, 255));
    controls::Image image;
    image.resize(40, 30);
    image.setPicture(picture);
    const QImage shot = image.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(countColour(shot, QRect(0, 0, 20, 15), qRgb(255, 0, 0)), 300);
    EXPECT_EQ(countColour(shot, QRect(20, 0, 20, 15), qRgb(0, 255, 0)), 300);
    EXPECT_EQ(countColour(shot, QRect(0, 15, 20, 15), qRgb(0, 0, 255)), 300);
    EXPECT_EQ(countColour(shot, QRect(20, 15, 20, 15), qRgb(255, 255, 255)), 300);

    // Shrinking keeps only colours the picture has: no blend of neighbours.
    QImage stripes(64, 1, QImage::Format_ARGB32);
    // Alternating white and black columns: 64 squeezed into 21 means each output pixel must take
    // one source column, and any blend would give greys counted as neither.
    for (int x = 0; x < 64; ++x)
        stripes.setPixel(x, 0, x % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    image.setPicture(stripes);
    image.resize(21, 5);
    const QImage small = image.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Black plus white must equal all 105 pixels of the 21×5 grab, so no third colour may appear.
    EXPECT_EQ(countColour(small, small.rect(), qRgb(0, 0, 0)) +
                  countColour(small, small.rect(), qRgb(255, 255, 255)),
              21 * 5);
}

namespace {

// An in-memory table with one integer column holding 1..rows, a field bound to it and a data
// source over it; table comes first since code and source both refer to it.
struct Products {
    MemoryDataset table;
    db::IntegerField& code;
    db::DataSource source;
    explicit Products(int rows)
        : table("tbl_produto", {db::Column{"BIB_CODIGO", db::ColumnKind::Integer}},
                [rows] {
                    std::vector<db::Record> records;
                    for (int i = 1; i <= rows; ++i)
                        records.push_back({{MemoryDataset::integer(i)}, {}});
                    return records;
                }()),
          code(table.addIntegerField("BIB_CODIGO")),
          source("ds_produto", &table) {}
};

}  // namespace

// With two rows the first press moves from 1 to 2 and the second stays on 2; the handler reads the
// code after each move, so both reads give "2" and the table ends at eof.
TEST(DBNavigator, NextMovesAnOpenDatasetThenRaisesTheClick) {
    Products products(2);
    products.table.open();
    controls::DBNavigator navigator;
    navigator.setDataSource(&products.source);
    std::vector<std::string> seen;
    navigator.onClick = [&](controls::NavigateButton button) {
        EXPECT_EQ(button, controls::NavigateButton::Next);
        seen.push_back(products.code.text());
    };
    navigator.pressNext();
    navigator.pressNext();  // at the end: stays, still clicks
    EXPECT_EQ(seen, (std::vector<std::string>{"2", "2"}));
    EXPECT_TRUE(products.table.eof());
}

// Pressed once with no data source and once bound to a table never opened: onClick still runs both
// times, and pressing does not open the table.
TEST(DBNavigator, ClosedOrUnboundStillRaisesTheClick) {
    Products products(2);
    controls::DBNavigator navigator;
    int clicks = 0;
    navigator.onClick = [&](controls::NavigateButton) { ++clicks; };
    navigator.pressNext();
    navigator.setDataSource(&products.source);
    navigator.pressNext();  // closed: no move, no error
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(products.table.active());
}

// The move runs before onClick, so the cursor already stands on row 2 when the handler throws, and
// pressNext lets the exception through.
TEST(DBNavigator, TheClickHandlersFailureReachesThePresser) {
    Products products(3);
    products.table.open();
    controls::DBNavigator navigator;
    navigator.setDataSource(&products.source);
    navigator.onClick = [](controls::NavigateButton) { throw std::runtime_error("photo"); };
    EXPECT_THROW(navigator.pressNext(), std::runtime_error);
    EXPECT_EQ(products.code.text(), "2") << "the move came first";
}
