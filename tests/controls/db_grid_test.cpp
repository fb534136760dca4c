// The list grid, drawn offscreen on the panel's 411 x 257 with its three
// columns and fonts, checked on real pixels: titles and row geometry, the
// indicator marks, the scroll bars and the cell hook, the highlighted cell,
// and what keys and the mouse do to the list.

#include "controls/db_grid.hpp"
#include "controls/fonts.hpp"
#include "db/data_source.hpp"
#include "db/errors.hpp"
#include "support/failure_recorder.hpp"
#include "support/memory_dataset.hpp"
#include "support/pixels.hpp"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>

using controls::DBGrid;
using db::Column;
using db::ColumnKind;
using db::Record;
using painel_test::column;
using painel_test::countPixels;
using painel_test::MemoryDataset;

namespace {

// The panel's geometry: indicator 0..11, PRODUTO 11..187, MARCA 187..341,
// VALOR 341..398, titles 17 px high, data rows 16 px.
constexpr int kTitle = 17;
// With 15 rows of 16 below the 17-pixel titles, 17 + 15 × 16 = 257 fills the grid's height
// exactly. Row r starts at y 17 + 16r, e.g. row 14 at 241.
constexpr int kRow = 16;
// The colour the tests expect in the fixed cells: the indicator column and the cell above it.
constexpr QRgb kCreamRgb = qRgb(255, 251, 240);
// The white the tests expect of the titles, of unfocused cells and of the empty area right of and
// below the columns.
constexpr QRgb kWhite = qRgb(255, 255, 255);

// MEM_CODIGO has no column in the grid; the three string columns are the ones shown. MEM_CIDADE
// holds at most 15 characters, and the drawing-failure test exceeds that with 16.
std::vector<Column> membersColumns() {
    return {column("MEM_CODIGO", ColumnKind::Integer), column("MEM_NOME", ColumnKind::String, 90),
            column("MEM_ENDERECO", ColumnKind::String, 90),
            column("MEM_CIDADE", ColumnKind::String, 15)};
}

// The name, brand and price go to MEM_NOME, MEM_ENDERECO and MEM_CIDADE, the columns titled
// PRODUTO, MARCA and VALOR. The price stays a string.
Record member(int code, std::string name, std::string brand, std::string price) {
    Record r;
    r.values = {MemoryDataset::integer(code), MemoryDataset::string(std::move(name)),
                MemoryDataset::string(std::move(brand)), MemoryDataset::string(std::move(price))};
    return r;
}

// Row i has code 100 + i, so members(40) runs from 100 to 139, the codes the Ctrl+End and delete
// tests check. The texts differ per row, so shifted rows can be told apart in images.
std::vector<Record> members(int count) {
    std::vector<Record> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(member(100 + i, "Produto " + std::to_string(i), "Marca " + std::to_string(i),
                              std::to_string(i) + ",99"));
    return rows;
}

// Dark enough to be black text or a black mark, whatever the smoothing.
bool dark(QRgb p) { return qRed(p) < 110 && qGreen(p) < 110 && qBlue(p) < 110; }
// The data font's colour RGB(0, 128, 192), or a smoothed shade of it.
bool teal(QRgb p) { return qBlue(p) > qRed(p) + 60; }

// True when no pixel in the area differs from the colour.
bool all(const QImage& image, const QRect& area, QRgb colour) {
    return countPixels(image, area, [colour](QRgb p) { return p != colour; }) == 0;
}

// Leftmost x in the area holding a pixel that matches; -1 for none.
int leftmost(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& match) {
    // Scans one-pixel-wide strips from left to right, so the first strip with a match gives the
    // text's left edge.
    for (int x = area.left(); x <= area.right(); ++x)
        if (countPixels(image, QRect(x, area.top(), 1, area.height()), match) > 0) return x;
    return -1;
}

// The 11-pixel indicator cell of shown row r, e.g. r = 2 gives y 49 to 65.
QRect indicatorCell(int shownRow) { return {0, kTitle + shownRow * kRow, 11, kRow}; }
// The data cells of shown row r across all three columns: 176 + 154 + 57 = 387 pixels, from x 11
// to 398.
QRect dataRow(int shownRow) { return {11, kTitle + shownRow * kRow, 387, kRow}; }

// The panel's list: tbl_quadro over TBL_MEMBROS, its data source and the
// grid with the panel's columns, fonts and size.
class ListGrid {
public:
    // Members are built in declaration order: first table, then source pointing at it. The fields
    // are added in the body, before any open.
    explicit ListGrid(std::vector<Record> rows, bool modifiable = true)
        : table("tbl_quadro", membersColumns(), std::move(rows), modifiable),
          source("dsquadro", &table) {
        // Only the code field is kept, to read the current row's code. The other three fields are
        // added for the grid's columns to show.
        code = &table.addIntegerField("MEM_CODIGO");
        table.addStringField("MEM_NOME", 90);
        table.addStringField("MEM_ENDERECO", 90);
        table.addStringField("MEM_CIDADE", 15);

        // 11 pixels for the indicator plus 387 for the columns leave 13 white pixels at the right
        // edge.
        grid.resize(411, 257);
        // The grid font sets the 16-pixel data rows. The 13-pixel data font and the 11-pixel title
        // font are given to each column.
        grid.setFont(controls::windowsFont("MS Sans Serif", 11, true));
        const QFont data = controls::windowsFont("MS Sans Serif", 13, true);
        const QFont title = controls::windowsFont("MS Sans Serif", 11, true);
        const QColor teal = QColor::fromRgb(0, 128, 192);
        // Widths 176, 154 and 57 put the column edges at 187, 341 and 398. The last colour is the
        // title background, white.
        grid.addColumn("MEM_NOME", "PRODUTO", 176, data, teal, title, Qt::black, Qt::white);
        grid.addColumn("MEM_ENDERECO", "MARCA", 154, data, teal, title, Qt::black, Qt::white);
        grid.addColumn("MEM_CIDADE", "VALOR", 57, data, teal, title, Qt::black, Qt::white);
        grid.setDataSource(&source);
    }

    // The panel's hook: hide both bars on every data cell drawn.
    void hideScrollBarsOnDraw() {
        // Runs for each data cell drawn. hookCalls counts the cells, so tests can tell whether any
        // row was drawn at all.
        grid.onDrawColumnCell = [this](DBGrid& sender, const QRect&, int, const DBGrid::Column&,
                                       DBGrid::CellState) {
            ++hookCalls;
            sender.showScrollBar(Qt::Horizontal, false);
            sender.showScrollBar(Qt::Vertical, false);
        };
    }

    // Counts the drawn cells without touching the bars, so the grid's own scroll bar logic shows.
    void countDraws() {
        grid.onDrawColumnCell = [this](DBGrid&, const QRect&, int, const DBGrid::Column&,
                                       DBGrid::CellState) { ++hookCalls; };
    }

    // grab draws the widget offscreen without showing it. The RGB32 copy makes pixel() comparable
    // with qRgb constants.
    QImage image() { return grid.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Drawn twice: the first drawing runs the hook, which may hide the bars.
    QImage settled() {
        // The first image is thrown away. Only the second shows the grid as it stands after the
        // hook's changes.
        image();
        return image();
    }

    // Read through the field, so it names the row the dataset stands on, e.g. "139" after Ctrl+End
    // on 40 rows.
    std::string currentCode() const { return code->text(); }

    // The first value is MEM_CODIGO. After deleting row 1 of members(40), this starts "100",
    // "102", "103".
    std::vector<std::string> storedCodes() const {
        std::vector<std::string> out;
        for (const auto& r : table.stored()) out.push_back(std::to_string(r.values[0].integer));
        return out;
    }

    // Shows the grid in a window of its own, with an edit on either side in
    // the tab order, and gives the grid the focus.
    void focusInWindow() {
        // The layout and both edits belong to the window. With an edit before and after the grid,
        // a Tab that left the grid would land on one of them, which the keyboard tests rule out.
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLineEdit(&window));
        // The grid is a member, not a heap object, so it has to be destroyed before the window
        // deletes its children. The declaration order does that.
        grid.setParent(&window);
        layout->addWidget(&grid);
        layout->addWidget(new QLineEdit(&window));
        // A fixed size keeps the layout from changing the 411 × 257 geometry the pixel positions
        // assume.
        grid.setFixedSize(411, 257);
        window.show();
        window.activateWindow();
        // The grid gets the focus only once the window is active, so that hasFocus can hold.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        grid.setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(grid.hasFocus());
    }

    MemoryDataset table;
    db::DataSource source;
    db::IntegerField* code = nullptr;
    QWidget window;  // declared before the grid: destroyed after it
    DBGrid grid;
    int hookCalls = 0;
};

// The list is built before SetUp and opened there, so each test starts on row 0 of 40.
struct DBGridWith40Rows : ::testing::Test {
    void SetUp() override { list.table.open(); }
    ListGrid list{members(40)};
};

}  // namespace

// ---------------------------------------------------------------- geometry

TEST(DBGridGeometry, RowHeightsFollowTheFonts) {
    ListGrid list(members(40));
    EXPECT_EQ(list.grid.titleHeight(), 17);
    EXPECT_EQ(list.grid.rowHeight(), 16);
    // (257 − 17) / 16 = 15 whole rows.
    EXPECT_EQ(list.grid.visibleRowCount(), 15);
    EXPECT_EQ(list.grid.indicatorWidth(), 11);

    // Opening reads as many rows as the grid shows, no more.
    list.table.open();
    EXPECT_EQ(list.table.fetchCount(), 15);

    // A larger grid font makes larger rows; the title row follows the titles.
    list.grid.setFont(controls::windowsFont("MS Sans Serif", 14, true));
    EXPECT_EQ(list.grid.rowHeight(), 19);
    EXPECT_EQ(list.grid.titleHeight(), 17);
    EXPECT_EQ(list.grid.visibleRowCount(), (257 - 17) / 19);
}

TEST_F(DBGridWith40Rows, TitleRowHasTheFixedCellThenWhiteTitlesAtTheirPlaces) {
    // The hook hides the bars, so only titles and cells stand in the title row and at the right
    // edge.
    list.hideScrollBarsOnDraw();
    const QImage image = list.settled();

    EXPECT_TRUE(all(image, QRect(0, 0, 11, kTitle), kCreamRgb)) << "cell above the indicator";
    // Everything else in the title row is white with black text (smoothed to
    // greys), and the text keeps 2 px off the top.
    EXPECT_EQ(countPixels(image, QRect(11, 0, 400, kTitle),
                          [](QRgb p) {
                              // A pixel counts as coloured when two of its channels differ by more
                              // than 8. Smoothed black on white stays within that.
                              return std::abs(qRed(p) - qGreen(p)) > 8 ||
                                     std::abs(qGreen(p) - qBlue(p)) > 8;
                          }),
              0);
    EXPECT_GT(countPixels(image, QRect(11, 0, 400, kTitle), dark), 0);
    EXPECT_TRUE(all(image, QRect(11, 0, 400, 2), kWhite));

    struct TitleCase {
        const char* title;
        int left;
        int right;
    };
    // Each title's text must start 2 to 4 pixels into its own cell.
    for (const TitleCase& t : {TitleCase{"PRODUTO", 11, 187}, TitleCase{"MARCA", 187, 341},
                               TitleCase{"VALOR", 341, 398}}) {
        SCOPED_TRACE(t.title);
        const QRect cell(t.left, 0, t.right - t.left, kTitle);
        const int first = leftmost(image, cell, dark);
        EXPECT_GE(first, t.left + 2) << "text starts 2 px into its cell";
        EXPECT_LE(first, t.left + 4);
    }
    // With both bars hidden, the strip from 398 to 411 is white down the whole height.
    EXPECT_TRUE(all(image, QRect(398, 0, 13, 257), kWhite)) << "right of the last column";
}

TEST_F(DBGridWith40Rows, FifteenRowsBelowTheTitlesClippedToTheirCells) {
    list.hideScrollBarsOnDraw();
    const QImage image = list.settled();
    EXPECT_EQ(list.grid.visibleRowCount(), 15);
    // Each row shows teal text in its PRODUTO cell. Its indicator cell is cream at the top-left
    // and bottom-right pixels, and the first two pixel rows of its data cells hold no teal.
    for (int r = 0; r < 15; ++r) {
        SCOPED_TRACE(r);
        EXPECT_GT(countPixels(image, QRect(11, kTitle + r * kRow, 176, kRow), teal), 0);
        EXPECT_EQ(image.pixel(0, kTitle + r * kRow), kCreamRgb) << "indicator cells are cream";
        EXPECT_EQ(image.pixel(10, kTitle + r * kRow + kRow - 1), kCreamRgb);
        // Text sits 2 px below the cell's top.
        EXPECT_EQ(countPixels(image, QRect(11, kTitle + r * kRow, 387, 2), teal), 0);
    }
}

TEST(DBGridGeometry, TallTextIsCutAtTheBottomOfItsRow) {
    // Letters that reach below the line, in the 13 px data font, would run
    // into the next row if they were not clipped.
    std::vector<Record> rows;
    for (int i = 0; i < 20; ++i) rows.push_back(member(i, "gjpqy gjpqy", "gjpqy", "gjpqy"));
    ListGrid list(std::move(rows));
    list.table.open();
    list.hideScrollBarsOnDraw();
    const QImage image = list.settled();
    // From row 1 on, each row's top two pixel rows hold no teal while the bottom two of the row
    // above hold some. The descenders reach their own row's edge and stop there. Row 0 has no data
    // row above it.
    for (int r = 1; r < 15; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(countPixels(image, QRect(11, kTitle + r * kRow, 387, 2), teal), 0);
        EXPECT_GT(countPixels(image, QRect(11, kTitle + r * kRow - 2, 387, 2), teal), 0)
            << "the row above reaches its own bottom edge";
    }
}

// ------------------------------------------------- scroll bars and the hook

TEST(DBGridScrollBars, OwnLogicShowsTheBarsAndTheHookHidesThem) {
    // The vertical bar takes room from the columns, which then no longer fit
    // across: the horizontal bar comes with it.
    struct Case {
        // Case fields: the rows in the list, whether the hook hides the bars, and whether both
        // bars are still shown after drawing.
        const char* name;
        int rows;
        bool hook;
        bool barsAfterDraw;
    };
    for (const Case& c :
         {Case{"40 rows with the hook", 40, true, false},
          Case{"40 rows without the hook", 40, false, true}, Case{"5 rows fit", 5, false, false}}) {
        SCOPED_TRACE(c.name);
        ListGrid list(members(c.rows));
        if (c.hook)
            list.hideScrollBarsOnDraw();
        else
            list.countDraws();
        list.table.open();
        const QImage image = list.settled();
        EXPECT_EQ(list.grid.scrollBarVisible(Qt::Vertical), c.barsAfterDraw);
        EXPECT_EQ(list.grid.scrollBarVisible(Qt::Horizontal), c.barsAfterDraw);
        // The hook runs in every case. The bars' state after drawing therefore comes from the hook
        // or from the grid's own logic.
        EXPECT_GT(list.hookCalls, 0);
        // The right 11 and bottom 12 pixels, where the bars lie. A bar that is drawn leaves over
        // 100 non-white pixels there.
        const QRect rightEdge(400, kTitle, 11, 200);
        const QRect bottomEdge(11, 245, 370, 12);
        const auto notWhite = [](QRgb p) { return p != kWhite; };
        if (c.barsAfterDraw) {
            EXPECT_GT(countPixels(image, rightEdge, notWhite), 100);
            EXPECT_GT(countPixels(image, bottomEdge, notWhite), 100);
        } else {
            EXPECT_TRUE(all(image, rightEdge, kWhite));
        }
    }
}

TEST_F(DBGridWith40Rows, MovingShowsTheBarAgainUntilTheNextDraw) {
    list.hideScrollBarsOnDraw();
    list.image();
    ASSERT_FALSE(list.grid.scrollBarVisible(Qt::Vertical));
    // A move of the list brings the vertical bar back at once, before any drawing. The next
    // drawing runs the hook and hides it again.
    list.table.next();
    EXPECT_TRUE(list.grid.scrollBarVisible(Qt::Vertical));
    list.image();
    EXPECT_FALSE(list.grid.scrollBarVisible(Qt::Vertical));
    EXPECT_FALSE(list.grid.scrollBarVisible(Qt::Horizontal));

    // Asked for directly, the bar is shown; the hook acts only when cells are drawn.
    list.grid.showScrollBar(Qt::Horizontal, true);
    EXPECT_TRUE(list.grid.scrollBarVisible(Qt::Horizontal));
}

TEST_F(DBGridWith40Rows, TheHookRunsOncePerDataCellWithItsColumn) {
    std::vector<std::pair<int, QRect>> calls;
    // Records each call's column index and cell rectangle. The index picks the field name the
    // passed column must have.
    list.grid.onDrawColumnCell = [&](DBGrid&, const QRect& rect, int dataCol,
                                     const DBGrid::Column& column, DBGrid::CellState) {
        calls.emplace_back(dataCol, rect);
        EXPECT_EQ(column.fieldName,
                  (std::array<std::string, 3>{"MEM_NOME", "MEM_ENDERECO", "MEM_CIDADE"}[dataCol]));
    };
    list.image();
    // 15 rows × 3 columns = 45 calls, row by row from left to right. Call 1 is row 0's MARCA, and
    // call 44 is row 14's VALOR at y 17 + 14 × 16 = 241.
    ASSERT_EQ(calls.size(), 45u);
    EXPECT_EQ(calls[0].second, QRect(11, 17, 176, 16));
    EXPECT_EQ(calls[1].second, QRect(187, 17, 154, 16));
    EXPECT_EQ(calls[44].second, QRect(341, 17 + 14 * 16, 57, 16));
}

// --------------------------------------------------------------- indicator

TEST_F(DBGridWith40Rows, IndicatorMarksOnlyTheCurrentRow) {
    list.hideScrollBarsOnDraw();
    // Rows 0, 3 and 14 include the first and last shown rows. None is past row 14, so the grid
    // does not scroll.
    for (int current : {0, 3, 14}) {
        SCOPED_TRACE(current);
        list.table.moveTo(current);
        const QImage image = list.image();
        for (int r = 0; r < 15; ++r) {
            // Only the current row's indicator cell holds a dark mark, and every indicator cell
            // keeps its cream top-left pixel.
            EXPECT_EQ(countPixels(image, indicatorCell(r), dark) > 0, r == current) << "row " << r;
            EXPECT_EQ(image.pixel(0, kTitle + r * kRow), kCreamRgb);
        }
    }
}

TEST_F(DBGridWith40Rows, EachStateOfTheCurrentRowHasItsOwnMark) {
    list.hideScrollBarsOnDraw();
    list.table.moveTo(2);
    struct Case {
        const char* name;
        std::function<void(db::Dataset&)> enter;
    };
    // Each state is entered on row 2 and cancelled again. In every case, insert included, this
    // must leave the list on row 2.
    const std::vector<Case> cases = {
        {"browsing", [](db::Dataset&) {}},
        {"editing", [](db::Dataset& d) { d.edit(); }},
        {"inserting", [](db::Dataset& d) { d.insert(); }},
    };
    std::vector<QImage> marks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.enter(list.table);
        const QImage image = list.settled();
        // A copy of row 2's indicator cell is kept, so the three marks can be compared pixel by
        // pixel.
        marks.push_back(image.copy(indicatorCell(2)));
        EXPECT_GT(countPixels(marks.back(), marks.back().rect(), dark), 0);
        for (int r : {0, 1, 3, 14}) EXPECT_EQ(countPixels(image, indicatorCell(r), dark), 0);
        list.table.cancel();
        EXPECT_EQ(list.table.currentIndex(), 2);
    }
    EXPECT_NE(marks[0], marks[1]);
    EXPECT_NE(marks[0], marks[2]);
    EXPECT_NE(marks[1], marks[2]);
    // Back to browsing, back to the arrow.
    EXPECT_EQ(list.settled().copy(indicatorCell(2)), marks[0]);
}

TEST(DBGridEmpty, EmptyOrClosedListShowsTitlesAndWhiteOnly) {
    struct Case {
        const char* name;
        int rows;
        std::function<void(ListGrid&)> prepare;
    };
    // Covers an open list without rows, a list never opened, a list closed after showing rows from
    // row 20, and a grid with no data source.
    const std::vector<Case> cases = {
        {"empty list", 0, [](ListGrid& l) { l.table.open(); }},
        {"never opened", 40, [](ListGrid&) {}},
        {"closed after showing rows", 40,
         [](ListGrid& l) {
             l.table.open();
             l.table.moveTo(20);
             l.image();
             l.table.close();
             // The drawing done while the list was open called the hook. Resetting the count
             // leaves only the drawing after the close to check.
             l.hookCalls = 0;
         }},
        {"no data source", 40, [](ListGrid& l) { l.grid.setDataSource(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListGrid list(members(c.rows));
        list.countDraws();
        c.prepare(list);
        const QImage image = list.image();
        // No data cell is drawn in any case. The titles still are, and the data area stays white
        // without a mark.
        EXPECT_EQ(list.hookCalls, 0);
        EXPECT_GT(countPixels(image, QRect(11, 0, 387, kTitle), dark), 0) << "titles";
        EXPECT_TRUE(all(image, QRect(11, kTitle, 400, 257 - kTitle), kWhite));
        EXPECT_EQ(countPixels(image, QRect(0, kTitle, 11, 257 - kTitle), dark), 0) << "no mark";
        EXPECT_EQ(image.pixel(0, kTitle), kCreamRgb) << "the one empty row's indicator";
        EXPECT_FALSE(list.grid.scrollBarVisible(Qt::Vertical));
        // The first shown row is 0 again, even for the list closed after it showed row 20.
        EXPECT_EQ(list.grid.topRow(), 0);
    }
}

// --------------------------------------------------------------- highlight

TEST_F(DBGridWith40Rows, CurrentCellIsHighlightedOnlyWhileTheGridHasTheFocus) {
    list.hideScrollBarsOnDraw();
    list.table.moveTo(1);
    const QImage unfocused = list.image();
    // Without the focus, the current cell of row 1 is white.
    EXPECT_EQ(unfocused.pixel(12, kTitle + kRow + 1), kWhite);

    list.focusInWindow();
    // The Active group's highlight colour. It must differ from white for the checks to mean
    // anything.
    const QRgb highlight = list.grid.palette().color(QPalette::Active, QPalette::Highlight).rgb();
    ASSERT_NE(highlight, kWhite);
    const QImage focused = list.image();
    // Inside the current cell, off its focus rectangle: the highlight colour.
    EXPECT_EQ(focused.pixel(20, kTitle + kRow + 1), highlight);
    EXPECT_EQ(focused.pixel(20, kTitle + 1), kWhite) << "other rows stay white";
    EXPECT_EQ(focused.pixel(190, kTitle + kRow + 1), kWhite) << "other columns stay white";

    // Moving the focus to the edit above the grid takes the highlight away again.
    list.window.findChildren<QLineEdit*>().front()->setFocus();
    EXPECT_EQ(list.image().pixel(20, kTitle + kRow + 1), kWhite);
}

// ---------------------------------------------------------------- keyboard

namespace {
// One key press with its modifiers, none by default.
struct Stroke {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
}  // namespace

TEST(DBGridKeyboard, KeysMoveTheRowAndColumnAndTabStaysInside) {
    struct Case {
        const char* name;
        std::vector<Stroke> keys;
        // The expected row, current column and first shown row after the keys.
        int row;
        int col;
        int top;
    };
    // Shift+Tab arrives as Key_Backtab with the Shift modifier.
    const Stroke tab{Qt::Key_Tab}, backtab{Qt::Key_Backtab, Qt::ShiftModifier}, down{Qt::Key_Down},
        up{Qt::Key_Up}, right{Qt::Key_Right}, left{Qt::Key_Left}, home{Qt::Key_Home},
        end{Qt::Key_End}, pageDown{Qt::Key_PageDown}, pageUp{Qt::Key_PageUp},
        ctrlHome{Qt::Key_Home, Qt::ControlModifier}, ctrlEnd{Qt::Key_End, Qt::ControlModifier},
        insert{Qt::Key_Insert};
    // Page Down moves 15 rows, from 0 to 15 with the top at 15. A second one reaches row 30, but
    // the top stops at 25, the last top that fills the grid (40 − 15 = 25). Ctrl+End gives row 39
    // with the top at 25.
    const std::vector<Case> cases = {
        {"Tab to the next column", {tab}, 0, 1, 0},
        {"Tab from the last column to the next row", {tab, tab, tab}, 1, 0, 0},
        {"Shift+Tab from the first column to the previous row", {down, backtab}, 0, 2, 0},
        {"Shift+Tab on the first cell stays", {backtab}, 0, 0, 0},
        {"Tab on the last cell stays", {ctrlEnd, end, tab, tab}, 39, 2, 25},
        {"Down and Up", {down, down, down, up}, 2, 0, 0},
        {"Up on the first row stays", {up}, 0, 0, 0},
        {"Page Down by fifteen rows", {pageDown}, 15, 0, 15},
        {"Page Down twice reaches the end of the list", {pageDown, pageDown}, 30, 0, 25},
        {"Page Up back", {pageDown, down, pageUp}, 1, 0, 0},
        {"Page Up on the first page", {down, pageUp}, 0, 0, 0},
        {"Ctrl+End to the last row", {ctrlEnd}, 39, 0, 25},
        {"Down past the last row adds nothing", {ctrlEnd, down, down}, 39, 0, 25},
        {"Ctrl+Home to the first row", {ctrlEnd, ctrlHome}, 0, 0, 0},
        {"End and Home between columns", {end}, 0, 2, 0},
        {"Home after End", {end, home}, 0, 0, 0},
        {"Right stops at the last column", {right, right, right, right}, 0, 2, 0},
        {"Left stops at the first column", {right, left, left}, 0, 0, 0},
        {"Insert adds nothing", {insert}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListGrid list(members(40));
        list.table.open();
        list.focusInWindow();
        for (const Stroke& s : c.keys) {
            // Keys go where the application sends them: the focus widget.
            ASSERT_EQ(QApplication::focusWidget(), &list.grid);
            QTest::keyClick(QApplication::focusWidget(), s.key, s.modifiers);
        }
        EXPECT_EQ(QApplication::focusWidget(), &list.grid);
        EXPECT_EQ(list.table.currentIndex(), c.row);
        EXPECT_EQ(list.grid.currentColumn(), c.col);
        EXPECT_EQ(list.grid.topRow(), c.top);
        // In every case all 40 rows remain and the dataset stays browsing: no key inserts a row or
        // starts an edit.
        EXPECT_EQ(list.table.stored().size(), 40u);
        EXPECT_EQ(list.table.state(), db::DatasetState::Browse);
    }
}

TEST(DBGridKeyboard, DownBelowTheLastShownRowScrollsTheGrid) {
    ListGrid list(members(40));
    list.table.open();
    list.hideScrollBarsOnDraw();
    list.focusInWindow();
    const QImage before = list.settled();
    // Fifteen Downs from row 0 reach row 15, one past the last shown row, so the grid scrolls by
    // exactly one row.
    for (int i = 0; i < 15; ++i) QTest::keyClick(&list.grid, Qt::Key_Down);
    EXPECT_EQ(list.table.currentIndex(), 15);
    EXPECT_EQ(list.grid.topRow(), 1);
    const QImage after = list.settled();
    // Every shown row moved up by one: what was the second row is now the first.
    EXPECT_EQ(after.copy(QRect(190, kTitle, 150, kRow)),
              before.copy(QRect(190, kTitle + kRow, 150, kRow)));
    EXPECT_GT(countPixels(after, indicatorCell(14), dark), 0) << "the mark on the bottom row";
    // Row 15 was not among the rows shown when the list opened, so its drawing shows it was read
    // when the list moved there.
    EXPECT_GT(countPixels(after, dataRow(14), teal), 0) << "row 15 was read and drawn";
}

TEST(DBGridKeyboard, CtrlEndShowsTheLastRowsWithTheMarkAtTheBottom) {
    ListGrid list(members(40));
    list.table.open();
    list.hideScrollBarsOnDraw();
    // No window is shown here; the key goes straight to the grid.
    list.grid.setFocus();
    QTest::keyClick(&list.grid, Qt::Key_End, Qt::ControlModifier);
    const QImage image = list.settled();
    // The last of 40 rows has code 100 + 39.
    EXPECT_EQ(list.currentCode(), "139");
    // With the top at 25, rows 25 to 39 fill all 15 shown rows, and the mark is on the bottom one.
    for (int r = 0; r < 15; ++r) EXPECT_EQ(countPixels(image, indicatorCell(r), dark) > 0, r == 14);
    for (int r = 0; r < 15; ++r) EXPECT_GT(countPixels(image, dataRow(r), teal), 0);
}

// ------------------------------------------------------------------- mouse

TEST(DBGridMouse, ClickMovesTheListToTheClickedRowAndColumn) {
    struct Case {
        const char* name;
        bool scrolledToEnd;
        QPoint at;
        int row;
        int col;
    };
    // y kTitle + 8 is mid-row. x 200 lies in MARCA (187 to 341) and x 360 in VALOR (341 to 398). A
    // click in the indicator or right of the columns moves the row and leaves the column at 0, and
    // a click on a title moves nothing. After last() the top is 25, so the first shown row is 25.
    const std::vector<Case> cases = {
        {"first row, PRODUTO", false, {100, kTitle + 8}, 0, 0},
        {"sixth row, MARCA", false, {200, kTitle + 5 * kRow + 8}, 5, 1},
        {"last shown row, VALOR", false, {360, kTitle + 14 * kRow + 1}, 14, 2},
        {"indicator of the fourth row", false, {5, kTitle + 3 * kRow + 8}, 3, 0},
        {"a title moves nothing", false, {100, 8}, 0, 0},
        {"right of the columns", false, {405, kTitle + 2 * kRow + 8}, 2, 0},
        {"first shown row of a scrolled grid", true, {100, kTitle + 8}, 25, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListGrid list(members(40));
        list.table.open();
        list.focusInWindow();
        // The focus goes to the edit first, so the click itself must give the grid the focus.
        list.window.findChildren<QLineEdit*>().front()->setFocus();
        if (c.scrolledToEnd) list.table.last();
        QTest::mouseClick(&list.grid, Qt::LeftButton, {}, c.at);
        EXPECT_TRUE(list.grid.hasFocus());
        EXPECT_EQ(list.table.currentIndex(), c.row);
        EXPECT_EQ(list.grid.currentColumn(), c.col);
    }
}

TEST(DBGridMouse, ClickBelowTheRowsOfAShortListMovesNothing) {
    ListGrid list(members(3));
    list.table.open();
    list.table.moveTo(1);
    // Row 10 of a 3-row list is empty space, so the list stays on row 1.
    QTest::mouseClick(&list.grid, Qt::LeftButton, {}, QPoint(100, kTitle + 10 * kRow + 8));
    EXPECT_EQ(list.table.currentIndex(), 1);
}

TEST_F(DBGridWith40Rows, DraggingATitleBoundaryResizesTheColumn) {
    list.hideScrollBarsOnDraw();
    // x 187 is the boundary between PRODUTO and MARCA. Dragging it 20 pixels right makes PRODUTO
    // 196 wide, while MARCA keeps 154.
    QTest::mousePress(&list.grid, Qt::LeftButton, {}, QPoint(187, 8));
    QTest::mouseMove(&list.grid, QPoint(197, 8));
    QTest::mouseMove(&list.grid, QPoint(207, 8));
    QTest::mouseRelease(&list.grid, Qt::LeftButton, {}, QPoint(207, 8));
    EXPECT_EQ(list.grid.column(0).width, 196);
    EXPECT_EQ(list.grid.column(1).width, 154);
    EXPECT_EQ(list.table.currentIndex(), 0) << "a title drag does not move the list";

    const QImage image = list.image();
    // MARCA's title and first data cell now start at 207, so their text begins 2 to 4 pixels in,
    // at 209 to 211.
    const int marca = leftmost(image, QRect(190, 0, 150, kTitle), dark);
    EXPECT_GE(marca, 209);
    EXPECT_LE(marca, 211);
    const int brand = leftmost(image, QRect(190, kTitle, 150, kRow), teal);
    EXPECT_GE(brand, 209);
    EXPECT_LE(brand, 211);

    // The width outlives a reopen of the list.
    list.table.close();
    list.table.open();
    EXPECT_EQ(list.grid.column(0).width, 196);
}

TEST_F(DBGridWith40Rows, DraggingATitleMovesItsColumn) {
    // VALOR is made current to check that the current column moves with it.
    list.grid.setCurrentColumn(2);
    // Pressed on VALOR's title at x 360 and dragged to x 50, inside PRODUTO.
    QTest::mousePress(&list.grid, Qt::LeftButton, {}, QPoint(360, 8));
    QTest::mouseMove(&list.grid, QPoint(300, 8));
    QTest::mouseMove(&list.grid, QPoint(50, 8));
    // While dragging, a bar marks the edge where the column will go.
    const QImage dragging = list.image();
    // The bar lies across x 10 and 11, the left edge of the first column, so the column will go
    // first.
    EXPECT_TRUE(dark(dragging.pixel(11, 1)));
    EXPECT_TRUE(dark(dragging.pixel(10, 1)));
    EXPECT_EQ(list.grid.column(0).title, "PRODUTO") << "nothing moves before the release";
    QTest::mouseRelease(&list.grid, Qt::LeftButton, {}, QPoint(50, 8));
    ASSERT_EQ(list.grid.columnCount(), 3);
    // VALOR is now first, and the other two keep their order after it.
    EXPECT_EQ(list.grid.column(0).title, "VALOR");
    EXPECT_EQ(list.grid.column(1).title, "PRODUTO");
    EXPECT_EQ(list.grid.column(2).title, "MARCA");
    EXPECT_EQ(list.grid.currentColumn(), 0) << "the current column moved with its title";

    // VALOR's title now starts at the left; its prices are drawn under it.
    const QImage image = list.image();
    EXPECT_EQ(image.pixel(11, 1), kWhite) << "the bar is gone";
    // 2 to 4 pixels into the first column, which starts at 11, gives 13 to 15.
    const int title = leftmost(image, QRect(11, 0, 57, kTitle), dark);
    EXPECT_GE(title, 13);
    EXPECT_LE(title, 15);
    EXPECT_GT(countPixels(image, QRect(11, kTitle, 57, kRow), teal), 0);

    // A click on a title without a drag moves nothing.
    QTest::mouseClick(&list.grid, Qt::LeftButton, {}, QPoint(100, 8));
    EXPECT_EQ(list.grid.column(0).title, "VALOR");
}

// ---------------------------------------------------------------- deleting

TEST(DBGridDelete, CtrlDeleteAsksAndDeletesOnlyOnOk) {
    struct Case {
        const char* name;
        bool answer;
        int row;
        std::vector<std::string> remainingFront;
        std::size_t remaining;
    };
    // Deleting row 0 leaves 101 first, and deleting row 1 leaves 100, 102, 103. Cancel leaves all
    // 40 rows and an unchanged image.
    const std::vector<Case> cases = {
        {"Cancel keeps the row", false, 0, {"100", "101", "102"}, 40},
        {"OK deletes the first row", true, 0, {"101", "102", "103"}, 39},
        {"OK deletes a middle row", true, 1, {"100", "102", "103"}, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListGrid list(members(40));
        list.table.open();
        list.table.moveTo(c.row);
        list.hideScrollBarsOnDraw();
        std::vector<QString> questions;
        // Stands in for the question box: records the question and returns the case's answer.
        list.grid.confirm = [&](const QString& q) {
            questions.push_back(q);
            return c.answer;
        };
        const QImage before = list.settled();
        QTest::keyClick(&list.grid, Qt::Key_Delete, Qt::ControlModifier);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], "Delete record?");
        ASSERT_EQ(list.table.stored().size(), c.remaining);
        const auto codes = list.storedCodes();
        EXPECT_EQ(std::vector<std::string>(codes.begin(), codes.begin() + 3), c.remainingFront);
        const QImage after = list.settled();
        if (c.answer) {
            // The row is gone from the grid at once: the next one took its place.
            EXPECT_EQ(after.copy(QRect(11, kTitle + c.row * kRow, 387, kRow)),
                      before.copy(QRect(11, kTitle + (c.row + 1) * kRow, 387, kRow)));
            // The list stays at the same index, which now holds the next row's data.
            EXPECT_EQ(list.table.currentIndex(), c.row);
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

TEST(DBGridDelete, PlainDeleteAndEmptyListsAskNothing) {
    ListGrid empty({});
    empty.table.open();
    int asked = 0;
    // Returns true after counting, so a question that was asked would also delete.
    empty.grid.confirm = [&](const QString&) { return ++asked, true; };
    QTest::keyClick(&empty.grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(asked, 0);

    // Never opened: Ctrl+Delete on this list asks nothing.
    ListGrid closed(members(3));
    // Copies the counting function, which shares the one counter asked by reference.
    closed.grid.confirm = empty.grid.confirm;
    QTest::keyClick(&closed.grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(asked, 0);

    ListGrid list(members(3));
    list.table.open();
    list.grid.confirm = empty.grid.confirm;
    // Delete without Ctrl neither asks nor deletes.
    QTest::keyClick(&list.grid, Qt::Key_Delete);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(list.table.stored().size(), 3u);
}

TEST(DBGridDelete, TheRowAskedAboutIsDeletedEvenIfTheListMovedMeanwhile) {
    // The list ticks on every second, also while the question is up.
    struct Case {
        const char* name;
        std::function<void(ListGrid&)> meanwhile;
        std::vector<std::string> remainingFront;
    };
    // The row asked about is row 2, code 102. Whether the list moved on, was reopened on row 0, or
    // lost that row and was reread, 100, 101 and 103 remain: only code 102 is gone. With the list
    // closed, nothing is deleted.
    const std::vector<Case> cases = {
        {"moved on two rows",
         [](ListGrid& l) {
             l.table.next();
             l.table.next();
         },
         {"100", "101", "103"}},
        {"reopened on its first row",
         [](ListGrid& l) {
             l.table.close();
             l.table.open();
         },
         {"100", "101", "103"}},
        {"row deleted elsewhere and reread",
         [](ListGrid& l) {
             auto rows = l.table.stored();
             rows.erase(rows.begin() + 2);
             l.table.close();
             l.table.setStored(rows);
             l.table.open();
         },
         {"100", "101", "103"}},
        {"list closed", [](ListGrid& l) { l.table.close(); }, {"100", "101", "102"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListGrid list(members(40));
        list.table.open();
        list.table.moveTo(2);
        // The change happens inside the question, between asking and deleting.
        list.grid.confirm = [&](const QString&) {
            c.meanwhile(list);
            return true;
        };
        QTest::keyClick(&list.grid, Qt::Key_Delete, Qt::ControlModifier);
        const auto codes = list.storedCodes();
        EXPECT_EQ(std::vector<std::string>(codes.begin(), codes.begin() + 3), c.remainingFront);
    }
}

// ---------------------------------------------------------------- failures

TEST(DBGridFailures, HandlerFailuresReachTheReportAndLeaveTheListAsItWas) {
    // A control that holds a typed value which is no number: any move first
    // writes it into the row and fails.
    struct BadPendingValue : db::DataLink {
        void updateData() override {
            throw db::EDatabaseError("'x' is not a valid integer value for field 'MEM_CODIGO'");
        }
    };
    struct Case {
        const char* name;
        bool modifiable;
        bool pendingEdit;
        std::function<void(ListGrid&)> act;
        std::string message;
    };
    // The report puts the error's class name before its message.
    const std::string invalid =
        "EDatabaseError: 'x' is not a valid integer value for field 'MEM_CODIGO'";
    // The first four cases start an edit, so each move has to post and meets the failing link. The
    // last case uses a read-only list, where the delete itself is refused.
    const std::vector<Case> cases = {
        {"Down", true, true, [](ListGrid& l) { QTest::keyClick(&l.grid, Qt::Key_Down); }, invalid},
        {"Page Down", true, true, [](ListGrid& l) { QTest::keyClick(&l.grid, Qt::Key_PageDown); },
         invalid},
        {"Tab from the last column", true, true,
         [](ListGrid& l) {
             l.grid.setCurrentColumn(2);
             QTest::keyClick(&l.grid, Qt::Key_Tab);
         },
         invalid},
        {"click on another row", true, true,
         [](ListGrid& l) {
             QTest::mouseClick(&l.grid, Qt::LeftButton, {}, QPoint(100, kTitle + 4 * kRow + 8));
         },
         invalid},
        {"delete refused", false, false,
         [](ListGrid& l) {
             l.grid.confirm = [](const QString&) { return true; };
             QTest::keyClick(&l.grid, Qt::Key_Delete, Qt::ControlModifier);
         },
         "EDatabaseError: tbl_quadro: Cannot modify a read-only dataset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        painel_test::FailureRecorder failures;
        ListGrid list(members(40), c.modifiable);
        list.table.open();
        BadPendingValue control;
        // Linked to the same source as the grid, so moves of that dataset reach this link.
        control.setDataSource(&list.source);
        if (c.pendingEdit) list.table.edit();
        c.act(list);
        // Each case gives exactly one report. The list keeps row 0, all 40 rows and the top at 0.
        EXPECT_EQ(failures.reports(), std::vector<std::string>{c.message});
        EXPECT_EQ(list.table.currentIndex(), 0);
        EXPECT_EQ(list.table.stored().size(), 40u);
        EXPECT_EQ(list.grid.topRow(), 0);
    }
}

TEST(DBGridFailures, DrawingFailuresAreReportedOnceLaterAndTheRestIsDrawn) {
    struct Case {
        const char* name;
        bool longValue;
        bool throwingHook;
        std::string message;
    };
    // MEM_CIDADE holds 15 characters, so a 16-character value in row 1 fails when it is drawn. The
    // second case fails through a hook that throws.
    const std::vector<Case> cases = {
        {"value longer than its field", true, false,
         "EIBClientError: Size Mismatch - Field MEM_CIDADE size is too small for data"},
        {"hook fails", false, true, "hook failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        painel_test::FailureRecorder failures;
        auto rows = members(20);
        if (c.longValue) rows[1].values[3] = MemoryDataset::string("sixteen chars!!!");
        ListGrid list(std::move(rows));
        list.table.open();
        if (c.throwingHook)
            list.grid.onDrawColumnCell = [](DBGrid&, const QRect&, int, const DBGrid::Column&,
                                            DBGrid::CellState) {
                throw std::runtime_error("hook failed");
            };
        list.image();
        // Nothing is reported during the painting. The report comes once events are processed
        // afterwards.
        EXPECT_TRUE(failures.reports().empty()) << "no report from inside the painting";
        QCoreApplication::processEvents();
        EXPECT_EQ(failures.reports(), std::vector<std::string>{c.message});

        // Repainting the same data reports nothing new, and draws every row.
        list.grid.showScrollBar(Qt::Vertical, false);
        list.grid.showScrollBar(Qt::Horizontal, false);
        const QImage image = list.image();
        EXPECT_FALSE(list.grid.scrollBarVisible(Qt::Horizontal));
        QCoreApplication::processEvents();
        // The same data still gives one report, and every shown row has its text drawn despite the
        // failure.
        EXPECT_EQ(failures.reports().size(), 1u);
        for (int r = 0; r < 15; ++r) EXPECT_GT(countPixels(image, dataRow(r), teal), 0) << r;

        // New data may fail anew.
        list.table.next();
        list.image();
        QCoreApplication::processEvents();
        EXPECT_EQ(failures.reports().size(), 2u);
    }
}

// ----------------------------------------------------- following the list

TEST(DBGridFollowing, AReopenedListShowsItsFirstPageAgain) {
    ListGrid list(members(40));
    list.table.open();
    list.hideScrollBarsOnDraw();
    const QImage firstPage = list.settled();
    list.table.last();
    // last() on 40 rows sets the top to 25. Reopening brings the top back to 0 and the image back
    // to the first page.
    ASSERT_EQ(list.grid.topRow(), 25);
    list.table.close();
    list.table.open();
    EXPECT_EQ(list.grid.topRow(), 0);
    EXPECT_EQ(list.settled(), firstPage);
}

TEST(DBGridFollowing, DeletingTheLastRowKeepsTheGridFull) {
    ListGrid list(members(40));
    list.table.open();
    list.hideScrollBarsOnDraw();
    list.table.last();
    const QImage before = list.settled();
    list.grid.confirm = [](const QString&) { return true; };
    // Deleting row 39, code 139, puts the list on code 138 and the top back from 25 to 24. Rows 24
    // to 38 then still fill all 15 shown rows.
    QTest::keyClick(&list.grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(list.currentCode(), "138");
    EXPECT_EQ(list.grid.topRow(), 24);
    const QImage after = list.settled();
    // The rows moved down by one to fill the gap the last row left.
    EXPECT_EQ(after.copy(QRect(11, kTitle + kRow, 387, 14 * kRow)),
              before.copy(QRect(11, kTitle, 387, 14 * kRow)));
    EXPECT_GT(countPixels(after, indicatorCell(14), dark), 0);
}

TEST(DBGridFollowing, WindowsTextShowsLikeTheSameTextInUtf8) {
    ListGrid list({member(1,
                          "P\xe3o de A\xe7\xfa"
                          "car",
                          "x", "1"),
                   member(2,
                          "P\xc3\xa3o de A\xc3\xa7\xc3\xba"
                          "car",
                          "x", "1"),
                   member(3, "Pao de Acucar", "x", "1")});
    list.table.open();
    list.hideScrollBarsOnDraw();
    list.table.last();  // no row is the current one of the first two
    const QImage image = list.settled();
    // The PRODUTO cells of the first two rows hold the same name in Windows-1252 and in UTF-8
    // bytes and must draw the same pixels. The third row, without accents, must differ.
    const QImage windows = image.copy(QRect(11, kTitle, 176, kRow));
    const QImage utf8 = image.copy(QRect(11, kTitle + kRow, 176, kRow));
    EXPECT_EQ(windows, utf8);
    EXPECT_NE(utf8, image.copy(QRect(11, kTitle + 2 * kRow, 176, kRow))) << "accents drawn";
}

TEST(DBGridScrollBars, TheBarsMoveTheListAndTheColumn) {
    struct Case {
        const char* name;
        Qt::Orientation bar;
        QAbstractSlider::SliderAction action;
        int row;
        int col;
    };
    // Each case starts on row 5, column 1. A vertical arrow moves one row and a page moves 15
    // rows, with page up stopping at 0. The ends go to rows 39 and 0. A horizontal arrow moves one
    // column and leaves the row.
    const std::vector<Case> cases = {
        {"arrow down", Qt::Vertical, QAbstractSlider::SliderSingleStepAdd, 6, 1},
        {"arrow up", Qt::Vertical, QAbstractSlider::SliderSingleStepSub, 4, 1},
        {"page down", Qt::Vertical, QAbstractSlider::SliderPageStepAdd, 20, 1},
        {"page up", Qt::Vertical, QAbstractSlider::SliderPageStepSub, 0, 1},
        {"to the end", Qt::Vertical, QAbstractSlider::SliderToMaximum, 39, 1},
        {"to the start", Qt::Vertical, QAbstractSlider::SliderToMinimum, 0, 1},
        {"arrow right", Qt::Horizontal, QAbstractSlider::SliderSingleStepAdd, 5, 2},
        {"arrow left", Qt::Horizontal, QAbstractSlider::SliderSingleStepSub, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListGrid list(members(40));
        list.table.open();
        list.table.moveTo(5);
        list.grid.setCurrentColumn(1);
        QScrollBar* bar = nullptr;
        // The bar is found among the grid's child scroll bars by its orientation.
        for (QScrollBar* b : list.grid.findChildren<QScrollBar*>())
            if (b->orientation() == c.bar) bar = b;
        ASSERT_NE(bar, nullptr);
        bar->triggerAction(c.action);
        EXPECT_EQ(list.table.currentIndex(), c.row);
        EXPECT_EQ(list.grid.currentColumn(), c.col);
        if (c.bar == Qt::Vertical) {
            EXPECT_EQ(bar->value(), c.row) << "the bar shows the list's place";
        }
    }
}

TEST(DBGridScrollBars, InAShownWindowTheHookKeepsThemHiddenAsTheListMoves) {
    ListGrid list(members(40));
    list.table.open();
    list.hideScrollBarsOnDraw();
    list.focusInWindow();
    for (int step = 0; step < 20; ++step) {
        list.table.next();
        // qWait lets the window's paint events run, and the hook with them, between each move and
        // the check.
        QTest::qWait(5);
        EXPECT_FALSE(list.grid.scrollBarVisible(Qt::Vertical)) << step;
        EXPECT_FALSE(list.grid.scrollBarVisible(Qt::Horizontal)) << step;
    }
    // After 20 moves the list is on row 20, at the bottom of the 15 shown rows, so the top is 20 −
    // 14 = 6.
    EXPECT_EQ(list.grid.topRow(), 6);
}

// ------------------------------------------------------------ other looks

TEST(DBGridOptions, WithoutTitlesOrIndicatorTheCellsMoveUpAndLeft) {
    struct Case {
        const char* name;
        DBGrid::Options options;
        int titleHeight;
        int indicatorWidth;
        int rows;
    };
    // Without titles the data rows start at y 0, and 257 / 16 = 16 whole rows fit. Without the
    // indicator the cells start at x 0.
    const std::vector<Case> cases = {
        {"both", DBGrid::ShowTitles | DBGrid::ShowIndicator, 17, 11, 15},
        {"no titles", DBGrid::ShowIndicator, 0, 11, 16},
        {"no indicator", DBGrid::ShowTitles, 17, 0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListGrid list(members(40));
        list.grid.setOptions(c.options);
        list.table.open();
        list.countDraws();
        const QImage image = list.image();
        EXPECT_EQ(list.grid.titleHeight(), c.titleHeight);
        EXPECT_EQ(list.grid.indicatorWidth(), c.indicatorWidth);
        EXPECT_EQ(list.grid.visibleRowCount(), c.rows);
        // The hook runs once for each of the three columns in each shown row.
        EXPECT_EQ(list.hookCalls, 3 * c.rows);
        EXPECT_EQ(list.grid.cellRect(0, 0), QRect(c.indicatorWidth, c.titleHeight, 176, 16));
        const int text = leftmost(image, QRect(0, c.titleHeight, 176, kRow), teal);
        // The first column's text begins 2 to 4 pixels right of the indicator's width.
        EXPECT_GE(text, c.indicatorWidth + 2);
        EXPECT_LE(text, c.indicatorWidth + 4);
    }
}

TEST(DBGridOptions, ColumnAndGridColoursAreUsed) {
    ListGrid list(members(3));
    list.table.open();
    // A fourth column after VALOR, from 398 to 428, wider than the 13 pixels left, so x 399 lies
    // in its shown part.
    DBGrid::Column red;
    red.fieldName = "MEM_CODIGO";
    red.title = "CODE";
    red.width = 30;
    red.titleBackground = QColor(0, 0, 255);
    red.background = QColor(255, 0, 0);
    red.titleFont = red.font = list.grid.font();
    list.grid.addColumn(red);
    // The fixed colour fills the cell above the indicator. The data colour fills the data cells of
    // columns without their own background and the grid below the rows.
    list.grid.setFixedColor(QColor(0, 255, 0));
    list.grid.setDataColor(QColor(200, 200, 200));
    const QImage image = list.image();
    EXPECT_EQ(image.pixel(399, 1), qRgb(0, 0, 255)) << "title background";
    EXPECT_EQ(image.pixel(399, kTitle + 1), qRgb(255, 0, 0)) << "column background";
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 255, 0)) << "fixed colour";
    EXPECT_EQ(image.pixel(12, kTitle + 1), qRgb(200, 200, 200)) << "data colour";
    EXPECT_EQ(image.pixel(100, kTitle + 3 * kRow + 1), qRgb(200, 200, 200)) << "below the rows";
    // This column sets no text colour, and its codes draw dark.
    EXPECT_GT(countPixels(image, QRect(398, kTitle, 13, 3 * kRow), dark), 0) << "codes in black";
}

TEST(DBGridColumns, ANarrowGridScrollsToTheCurrentColumn) {
    ListGrid list(members(5));
    // At 250 pixels wide, only part of the 387 pixels of columns fits.
    list.grid.resize(250, 257);
    list.table.open();
    list.countDraws();
    // End moves to VALOR, and the grid scrolls until MARCA is its first shown column. PRODUTO then
    // has no rectangle, and VALOR starts at 11 + 154 = 165.
    QTest::keyClick(&list.grid, Qt::Key_End);
    EXPECT_EQ(list.grid.currentColumn(), 2);
    EXPECT_EQ(list.grid.leftColumn(), 1);
    EXPECT_EQ(list.grid.cellRect(0, 0), QRect());
    EXPECT_EQ(list.grid.cellRect(0, 2), QRect(11 + 154, kTitle, 57, kRow));
    const QImage scrolled = list.image();
    // MARCA's title now stands right of the indicator.
    const int title = leftmost(scrolled, QRect(11, 0, 150, kTitle), dark);
    EXPECT_GE(title, 13);
    EXPECT_LE(title, 15);
    // 5 rows × the 2 shown columns.
    EXPECT_EQ(list.hookCalls, 2 * 5) << "cells of the columns out of view are not drawn";

    QTest::keyClick(&list.grid, Qt::Key_Home);
    EXPECT_EQ(list.grid.leftColumn(), 0);
}

TEST(DBGridDelete, TheRealQuestionBoxAsksWithOkAndCancel) {
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        ListGrid list(members(5));
        list.table.open();
        QString caption, text;
        QMessageBox::StandardButtons buttons;
        // The key click below opens a modal box and returns only once it closes. This runs inside
        // the box's own event loop, records what the box shows and presses the button.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            text = box->text();
            buttons = box->standardButtons();
            box->button(ok ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        });
        QTest::keyClick(&list.grid, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(text, "Delete record?");
        // The caption is the application's display name, and OK and Cancel are the only buttons.
        // OK deletes one of the five rows.
        EXPECT_EQ(caption, QApplication::applicationDisplayName());
        EXPECT_EQ(buttons, QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(list.table.stored().size(), ok ? 4u : 5u);
    }
}
