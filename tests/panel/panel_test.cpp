// The panel form offscreen at 1024 x 768 over data in memory, checked on
// real pixels: background, white panels, promotion texts, the list, and
// what a user can do with the visible controls.

#include "panel/panel_fixture.hpp"

#include "app/show_main_window.hpp"
#include "data/data_module.hpp"
#include "controls/beep.hpp"
#include "controls/fonts.hpp"
#include "support/failure_recorder.hpp"
#include "support/pixels.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

using namespace panel_test;
using db::DatasetState;
using painel_test::countColour;
using painel_test::countPixels;

namespace {

// Colours compared with the alpha byte masked off, since grabbed pixels carry an opaque alpha.
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kGray = qRgb(128, 128, 128);
constexpr QRgb kTeal = qRgb(0, 128, 128);
// The grid's fixed colour, in the indicator column.
constexpr QRgb kCream = qRgb(255, 251, 240);

// Teal or a shade of it towards white, as the letters' edges are drawn.
bool tealish(QRgb p) {
    // Accepts teal and its anti-aliased blends: for example (60, 160, 160) passes, while white and
    // greys fail because green must exceed red by more than 40.
    return qRed(p) < 100 && qGreen(p) > qRed(p) + 40 && qAbs(qGreen(p) - qBlue(p)) < 30;
}

// The form on its own, as start-up leaves it before the module exists.
struct PanelForm : ::testing::Test {
    // Constructed first, with both timers running until the constructor body stops them.
    panel::PanelForm form;
    // Collects failure messages for the test's duration; the delete test expects none.
    painel_test::FailureRecorder failures;
    int beeps = 0;
    // The handler in place before this test's; put back in the destructor so a beep handler never
    // outlives its fixture.
    std::function<void()> previousBeep;

    PanelForm() {
        // Ticks would move the data under the checks; the test moves it.
        form.promotionTimer()->stop();
        form.listTimer()->stop();
        // Counting beeps replaces any sound, so the letter test can check exactly one.
        previousBeep = controls::setBeepHandler([this] { ++beeps; });
    }
    ~PanelForm() override { controls::setBeepHandler(previousBeep); }

    // The ASSERT only returns from this helper: a test carries on after a window that never became
    // active, with the failure recorded.
    void showAt1024() {
        form.resize(1024, 768);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // The whole form rendered to RGB32 so that pixel() returns plain RGB values.
    QImage shot() { return form.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Maps a rectangle from a child's coordinates to the form's.
    QRect inForm(QWidget* w, const QRect& r) { return r.translated(w->pos()); }
};

// The form bound to a module and shown, with its datasets open.
struct Panel : PanelForm {
    // Built in the initializer list, after the base has stopped the timers, then bound and opened
    // in the body.
    MemoryModule module;
    // Defaults to the two promotions and forty members, codes 10 to 400.
    explicit Panel(std::vector<Promotion> promotions = twoPromotions(), int listRows = 40)
        : module(promotions, members(listRows)) {
        module.bind(form);
        module.open();
    }
};

struct EmptyPanel : Panel {
    // No promotion and no list rows, so every bound control opens empty.
    EmptyPanel() : Panel({}, 0) {}
};

struct LongNamePanel : Panel {
    // A name far longer than the product edit, with empty brand, price and photo, and three list
    // rows.
    LongNamePanel()
        : Panel(
              {{1, "Chocolate ao leite com amendoim caramelizado e flocos crocantes", "", "", ""}},
              3) {}
};

}  // namespace

// The design's 96-dpi geometry; controls marked false are laid out but hidden.
TEST_F(PanelForm, ControlsSitWhereTheLayoutPutsThem) {
    struct Case {
        const char* name;
        QWidget* control;
        QRect bounds;
        bool shown;
    };
    const Case cases[] = {
        {"background", form.background(), {8, 7, 785, 532}, true},
        {"productNavigator", form.productNavigator(), {508, 457, 240, 21}, false},
        {"productEdit", form.productEdit(), {52, 51, 450, 46}, true},
        {"photoPathEdit", form.photoPathEdit(), {212, 484, 337, 21}, false},
        {"promotionCodeEdit", form.promotionCodeEdit(), {704, 367, 33, 21}, false},
        {"photoFrame", form.photoFrame(), {46, 177, 227, 175}, true},
        {"brandEdit", form.brandEdit(), {496, 51, 257, 46}, true},
        {"priceEdit", form.priceEdit(), {57, 370, 190, 41}, true},
        {"listGrid", form.listGrid(), {342, 191, 411, 257}, true},
        {"lastListCodeEdit", form.lastListCodeEdit(), {288, 120, 121, 21}, true},
        {"listCodeEdit", form.listCodeEdit(), {440, 120, 121, 21}, true},
    };
    showAt1024();
    for (const auto& c : cases) {
        EXPECT_EQ(c.control->geometry(), c.bounds) << c.name;
        EXPECT_EQ(c.control->isVisible(), c.shown) << c.name;
    }
    EXPECT_EQ(form.ticketCaption()->pos(), QPoint(25, 503));
    EXPECT_EQ(form.ticketLabel()->pos(), QPoint(96, 502));
    EXPECT_EQ(form.ticketCaption()->height(), 24);
    // Both labels start with the same caption; the ticket's is replaced by a number at run time.
    EXPECT_EQ(form.ticketCaption()->caption(), "Senha:");
    EXPECT_EQ(form.ticketLabel()->caption(), "Senha:");
    EXPECT_EQ(form.lastListCodeEdit()->text(), "Edit2");
    EXPECT_EQ(form.lastPromotionCode(), "");
    EXPECT_EQ(form.windowTitle(), "REZEDUR VELMORANTE");
    EXPECT_DOUBLE_EQ(form.scaleFactor(), 1.0);
    EXPECT_TRUE(form.promotionTimer()->interval() == 1000 && form.listTimer()->interval() == 1000);
}

// A window smaller than the layout clips it and never moves or shrinks a control.
TEST_F(PanelForm, ASmallerWindowMovesNothing) {
    showAt1024();
    const QRect grid = form.listGrid()->geometry();
    const QRect picture = form.background()->geometry();
    form.resize(605, 429);  // the restored window's client area
    QApplication::processEvents();
    EXPECT_EQ(form.listGrid()->geometry(), grid);
    EXPECT_EQ(form.background()->geometry(), picture);
    const QImage image = shot();
    EXPECT_EQ(image.size(), QSize(605, 429));
    // (600, 200) lies inside the grid (x from 342 to 752), so the grid's white shows up to the
    // cut.
    EXPECT_EQ(image.pixel(600, 200) & 0xFFFFFF, kWhite & 0xFFFFFF)
        << "the grid, cut off at the right";
}

// A fresh form, not the fixture's, whose timers the fixture stopped.
TEST_F(PanelForm, TheTimersRunFromCreation) {
    panel::PanelForm fresh;
    EXPECT_TRUE(fresh.promotionTimer()->isActive());
    EXPECT_TRUE(fresh.listTimer()->isActive());
}

// Product right edge 52 + 450 - 1 = 501, brand left 496: 501 - 496 + 1 = 6 px covered, and childAt
// in that strip finds the brand, the later child.
TEST_F(PanelForm, LaterControlsLieAbove) {
    // The brand covers the rightmost 6 px of the product's name.
    const auto children = form.children();
    EXPECT_LT(children.indexOf(form.productEdit()), children.indexOf(form.brandEdit()));
    EXPECT_EQ(form.productEdit()->geometry().right() - form.brandEdit()->geometry().left() + 1, 6);
    EXPECT_EQ(form.childAt(499, 70), form.brandEdit());
    EXPECT_EQ(form.childAt(494, 70), form.productEdit());
    EXPECT_EQ(form.childAt(100, 200), form.photoFrame());
}

// The three promotion edits have no frame and teal bold text; the two list code edits keep a
// frame.
TEST_F(PanelForm, LooksOfTheControls) {
    for (auto* edit : {form.productEdit(), form.brandEdit(), form.priceEdit()}) {
        EXPECT_EQ(edit->font().family(), "Comic Sans MS");
        EXPECT_EQ(edit->font().pixelSize(), 32);
        EXPECT_TRUE(edit->font().bold());
        EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(kTeal));
        EXPECT_FALSE(edit->hasFrame());
    }
    for (QWidget* w : {static_cast<QWidget*>(form.lastListCodeEdit()),
                       static_cast<QWidget*>(form.listCodeEdit())}) {
        EXPECT_EQ(w->font().family(), "MS Sans Serif");
        EXPECT_EQ(w->font().pixelSize(), 11);
        EXPECT_FALSE(w->font().bold());
    }
    EXPECT_TRUE(form.lastListCodeEdit()->hasFrame());
    EXPECT_TRUE(form.listCodeEdit()->hasFrame());
    EXPECT_EQ(form.ticketLabel()->font().pixelSize(), 19);
    EXPECT_EQ(form.listGrid()->font().pixelSize(), 11);
    EXPECT_TRUE(form.listGrid()->font().bold());
    ASSERT_EQ(form.listGrid()->columnCount(), 3);
    const char* titles[] = {"PRODUTO", "MARCA", "VALOR"};
    const char* fields[] = {"MEM_NOME", "MEM_ENDERECO", "MEM_CIDADE"};
    const int widths[] = {176, 154, 57};
    for (int i = 0; i < 3; ++i) {
        const auto& c = form.listGrid()->column(i);
        EXPECT_EQ(c.title, titles[i]);
        EXPECT_EQ(c.fieldName, fields[i]);
        EXPECT_EQ(c.width, widths[i]);
        EXPECT_EQ(c.font.pixelSize(), 13);
        EXPECT_TRUE(c.font.bold());
        EXPECT_EQ(c.color, QColor(0, 128, 192));
        EXPECT_EQ(c.titleFont.pixelSize(), 11);
        EXPECT_EQ(c.titleColor, QColor(Qt::black));
        EXPECT_EQ(c.titleBackground, QColor(Qt::white));
    }
    EXPECT_EQ(form.listGrid()->fixedColor(), QColor(kCream));
}

// Sources are null until bind, set by bind, and the text stays empty until open.
TEST_F(PanelForm, ControlsShowTheSourcesTheyAreBoundToOnceTheyOpen) {
    auto promotionEdits = [this] {
        return std::vector<controls::DataEdit*>{form.productEdit(), form.brandEdit(),
                                                form.priceEdit(), form.photoPathEdit(),
                                                form.promotionCodeEdit()};
    };
    for (auto* edit : promotionEdits()) EXPECT_EQ(edit->dataSource(), nullptr);
    EXPECT_EQ(form.listCodeEdit()->dataSource(), nullptr);
    EXPECT_EQ(form.listGrid()->dataSource(), nullptr);
    EXPECT_EQ(form.productNavigator()->dataSource(), nullptr);
    MemoryModule module(twoPromotions(), members(3));
    module.bind(form);
    for (auto* edit : promotionEdits()) EXPECT_EQ(edit->dataSource(), module.promotionSource.get());
    EXPECT_EQ(form.listCodeEdit()->dataSource(), module.listSource.get());
    EXPECT_EQ(form.listGrid()->dataSource(), module.listSource.get());
    EXPECT_EQ(form.productNavigator()->dataSource(), module.productSource.get());
    // module() is set only by bindTo with a DataModule, which is what the ticks use.
    EXPECT_EQ(form.module(), nullptr) << "data in memory is no module for the ticks";
    EXPECT_EQ(form.productEdit()->text(), "") << "nothing shows before the datasets open";
    module.open();
    EXPECT_EQ(form.productEdit()->text(), "Cafe Pilao");
}

// A DataModule whose database file is never opened; binding only needs its sources.
TEST_F(PanelForm, BoundToTheDataModuleTheControlsShowItsSources) {
    data::DataModule module({"/nowhere/painel.fdb", {}});  // built, never opened
    form.bindTo(module);
    EXPECT_EQ(form.module(), &module);
    for (auto* edit : {form.productEdit(), form.brandEdit(), form.priceEdit(), form.photoPathEdit(),
                       form.promotionCodeEdit()})
        EXPECT_EQ(edit->dataSource(), &module.promotionSource());
    EXPECT_EQ(form.listCodeEdit()->dataSource(), &module.listSource());
    EXPECT_EQ(form.listGrid()->dataSource(), &module.listSource());
    EXPECT_EQ(form.productNavigator()->dataSource(), &module.productSource());
}

// The hidden code and photo edits follow the promotion as the visible ones do; closing a dataset
// empties its edits.
TEST_F(Panel, BoundEditsFollowEveryMoveAtOnceHiddenOnesToo) {
    EXPECT_EQ(form.promotionCodeEdit()->text(), "101");
    EXPECT_EQ(form.photoPathEdit()->text(), "foto1.jpg");
    module.promotion->last();
    EXPECT_EQ(form.promotionCodeEdit()->text(), "102");
    EXPECT_EQ(form.photoPathEdit()->text(), "foto2.jpg");
    EXPECT_EQ(form.productEdit()->text(), "Leite");
    EXPECT_EQ(form.brandEdit()->text(), "Italac");
    EXPECT_EQ(form.priceEdit()->text(), "4,50");
    module.list->last();
    // The last of forty members has code 40 * 10 = 400.
    EXPECT_EQ(form.listCodeEdit()->text(), "400");
    module.list->close();
    EXPECT_EQ(form.listCodeEdit()->text(), "");
    module.promotion->close();
    EXPECT_EQ(form.promotionCodeEdit()->text(), "");
    EXPECT_EQ(form.productEdit()->text(), "");
}

// The picture spans x 8 to 792 and y 7 to 538, so all four gray points lie outside it, (3, 3) in
// the left margin.
TEST_F(Panel, GrayOutsideThePictureWhitePanelsInside) {
    showAt1024();
    const QImage image = shot();
    for (QPoint p : {QPoint(900, 700), QPoint(1000, 20), QPoint(3, 3), QPoint(400, 600)})
        EXPECT_EQ(image.pixel(p) & 0xFFFFFF, kGray & 0xFFFFFF) << p.x() << "," << p.y();
    const QPoint white[] = {
        {44, 79},   {400, 105}, {757, 79},              // top band around the edits
        {44, 300},  {276, 200}, {150, 358},             // photo panel around the frame
        {44, 392},  {270, 392}, {150, 413},             // price panel around the edit
        {341, 300}, {757, 300}, {500, 188}, {500, 455}  // list panel around the grid
    };
    for (QPoint p : white)
        EXPECT_EQ(image.pixel(p) & 0xFFFFFF, kWhite & 0xFFFFFF) << p.x() << "," << p.y();
    // The photo frame shows the placeholder, not plain white.
    EXPECT_LT(countColour(image, form.photoFrame()->geometry(), kWhite),
              form.photoFrame()->width() * form.photoFrame()->height() / 2);
}

TEST_F(Panel, PromotionTextsAreTealOnWhite) {
    showAt1024();
    const QImage image = shot();
    // Teal, white, and the blends of the two along the letters' edges (the
    // caret, black, passes as well): green and blue stay together, red
    // never rises above them.
    auto tealOnWhite = [](QRgb p) {
        // Every pixel must pass: teal (0, 128, 128), white, their blends and a black caret all
        // keep green and blue within 12 and red no more than 2 above green.
        return qAbs(qGreen(p) - qBlue(p)) <= 12 && qRed(p) <= qGreen(p) + 2;
    };
    for (auto* edit : {form.productEdit(), form.brandEdit(), form.priceEdit()}) {
        const QRect area = edit->geometry();
        EXPECT_GT(countColour(image, area, kTeal), 100) << edit->text().toStdString();
        EXPECT_GT(countColour(image, area, kWhite), area.width() * area.height() / 2);
        EXPECT_EQ(countPixels(image, area, tealOnWhite), area.width() * area.height())
            << "nothing but teal letters on white";
    }
}

// The caption sits straight on the picture: dark letters plus at least five rows' worth of lighter
// pixels between them.
TEST_F(Panel, TheCaptionsShowOverThePicture) {
    showAt1024();
    const QImage image = shot();
    const QRect label = form.ticketCaption()->geometry();
    EXPECT_GT(countPixels(image, label, [](QRgb p) { return qGray(p) < 40; }), 30)
        << "black letters";
    EXPECT_GT(countPixels(image, label, [](QRgb p) { return qGray(p) >= 100; }), label.width() * 5)
        << "the metal between them";
}

// x 470 to 495 is the part of the product edit left of the brand edit at 496, where the name's end
// still shows.
TEST_F(LongNamePanel, ALongNameIsCutUnderTheSecondEdit) {
    showAt1024();
    const QImage image = shot();
    // The name runs to the end of what shows of its edit ...
    EXPECT_GT(countPixels(image, QRect(470, 51, 26, 46), tealish), 20);
    // ... and no further: the brand's edit, empty, is white over the rest of it.
    EXPECT_EQ(countColour(image, form.brandEdit()->geometry(), kWhite),
              form.brandEdit()->width() * form.brandEdit()->height());
    // The caret at 0 keeps the start of the name in view.
    EXPECT_EQ(form.productEdit()->cursorPosition(), 0);
}

TEST_F(EmptyPanel, EmptyPromotionAndListShowWhitePanelsAndTitles) {
    showAt1024();
    // Focus moves to the grid so no caret is drawn in the empty edits.
    form.listGrid()->setFocus();  // no caret in the edits
    QApplication::processEvents();
    const QImage image = shot();
    for (auto* edit : {form.productEdit(), form.brandEdit(), form.priceEdit()})
        EXPECT_EQ(countColour(image, edit->geometry(), kWhite), edit->width() * edit->height());
    const QRect grid = form.listGrid()->geometry();
    const int title = form.listGrid()->titleHeight();
    // The title strip begins after the 11-px indicator.
    EXPECT_GT(countPixels(image, QRect(grid.left() + 11, grid.top(), 388, title),
                          [](QRgb p) { return qGray(p) < 60; }),
              20)
        << "titles";
    // Below the titles: the cream indicator without a mark, and white.
    const QRect below(grid.left(), grid.top() + title, grid.width(), grid.height() - title);
    // Every pixel below the titles is cream or white: no rows, no arrow.
    EXPECT_EQ(countColour(image, below, kCream) + countColour(image, below, kWhite),
              below.width() * below.height());
    EXPECT_EQ(form.listCodeEdit()->text(), "");
}

// 17 px of titles plus 15 rows of 16 px make exactly the grid's 257 px.
TEST_F(Panel, TheGridShowsFifteenRowsAndMarksTheCurrentOne) {
    showAt1024();
    module.list->moveTo(3);
    QApplication::processEvents();
    const QImage image = shot();
    const QRect grid = form.listGrid()->geometry();
    EXPECT_EQ(form.listGrid()->titleHeight(), 17);
    EXPECT_EQ(form.listGrid()->rowHeight(), 16);
    EXPECT_EQ(form.listGrid()->visibleRowCount(), 15);
    // The indicator: cream, with a dark arrow only in the current row.
    for (int row = 0; row < 15; ++row) {
        const QRect cell(grid.left(), grid.top() + 17 + row * 16, 11, 16);
        const int dark = countPixels(image, cell, [](QRgb p) { return qGray(p) < 80; });
        // moveTo(3) is the fourth row (0-based), the only row whose indicator holds dark pixels.
        if (row == 3)
            EXPECT_GT(dark, 5) << "the arrow";
        else
            EXPECT_EQ(dark, 0) << "row " << row;
        EXPECT_GT(countColour(image, cell, kCream), 100) << "row " << row;
    }
    // Rows in the list's blue, down to the fifteenth.
    const QRect lastRow(grid.left() + 11, grid.top() + 17 + 14 * 16, 176, 16);
    EXPECT_GT(countColour(image, lastRow, qRgb(0, 128, 192)), 10);
}

TEST_F(Panel, NoScrollBarsShowAfterTheCellsAreDrawn) {
    showAt1024();
    // From row 0, 25 steps reach index 25.
    for (int i = 0; i < 25; ++i) module.list->next();
    form.listGrid()->repaint();
    QApplication::processEvents();
    (void)shot();
    EXPECT_FALSE(form.listGrid()->scrollBarVisible(Qt::Vertical));
    EXPECT_FALSE(form.listGrid()->scrollBarVisible(Qt::Horizontal));
    // The top row is 11, so the current row is the last of the 15 visible.
    EXPECT_EQ(form.listGrid()->topRow(), 25 - 14) << "the current row stays in view";
}

// Walks the whole focus chain once, keeping only visible, enabled, tab-focusable direct children,
// so the hidden edits drop out.
TEST_F(Panel, FocusStartsInTheFirstEditAndTabFollowsTheOrder) {
    showAt1024();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), form.productEdit());
    std::vector<QWidget*> order;
    QWidget* w = form.productEdit();
    do {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            w->parentWidget() == &form)
            order.push_back(w);
        w = w->nextInFocusChain();
    } while (w != form.productEdit());
    EXPECT_EQ(order, (std::vector<QWidget*>{form.productEdit(), form.brandEdit(), form.priceEdit(),
                                            form.listGrid(), form.lastListCodeEdit(),
                                            form.listCodeEdit()}));
    QTest::keyClick(form.productEdit(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.brandEdit());
}

// The promotion edits take the focus and keys but change neither their text nor the dataset's
// state.
TEST_F(Panel, PromotionEditsTakeTheCaretButNoChange) {
    showAt1024();
    form.productEdit()->setFocus();
    QTest::keyClicks(form.productEdit(), "xyz");
    QTest::keyClick(form.productEdit(), Qt::Key_Backspace);
    EXPECT_EQ(form.productEdit()->text(), "Cafe Pilao");
    EXPECT_EQ(module.promotion->state(), DatasetState::Browse);
}

// The indicator is captured in browse mode to compare with the editing mark later.
TEST_F(Panel, ALetterInTheListCodeBeepsDigitsPutTheRowInEdit) {
    showAt1024();
    form.listCodeEdit()->setFocus();
    QApplication::processEvents();
    const QRect indicator(form.listGrid()->geometry().left(),
                          form.listGrid()->geometry().top() + 17, 11, 16);
    const QImage browsing = shot().copy(indicator);

    // A letter beeps once and is dropped: the first member's code stays "10" and the list stays in
    // Browse.
    QTest::keyClick(form.listCodeEdit(), Qt::Key_A);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(form.listCodeEdit()->text(), "10");
    EXPECT_EQ(module.list->state(), DatasetState::Browse);

    // Moves the caret to the end without selecting, so the digit is appended.
    form.listCodeEdit()->end(false);
    QTest::keyClicks(form.listCodeEdit(), "5");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(form.listCodeEdit()->text(), "105");
    EXPECT_EQ(module.list->state(), DatasetState::Edit);
    QApplication::processEvents();
    EXPECT_NE(shot().copy(indicator), browsing) << "the indicator shows the editing mark";

    // Moving posts the edit, so the first stored row now holds 105.
    module.list->next();  // what the next list tick does: posts
    EXPECT_EQ(module.list->stored().at(0).values.at(0).integer, 105);
}

// The grid's confirm hook replaces the dialog; its return value decides the delete.
TEST_F(Panel, CtrlDeleteInTheGridAsksFirst) {
    showAt1024();
    std::vector<QString> asked;
    bool answer = false;
    form.listGrid()->confirm = [&](const QString& question) {
        asked.push_back(question);
        return answer;
    };
    form.listGrid()->setFocus();
    // Row 1 is the member with code 20.
    module.list->moveTo(1);

    QTest::keyClick(form.listGrid(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(asked, (std::vector<QString>{"Delete record?"}));
    EXPECT_EQ(module.list->stored().size(), 40u) << "Cancel deletes nothing";
    EXPECT_EQ(form.listCodeEdit()->text(), "20");

    answer = true;
    QTest::keyClick(form.listGrid(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(module.list->stored().size(), 39u);
    // After the delete the current index still points at 1, now the member with code 30.
    EXPECT_EQ(form.listCodeEdit()->text(), "30") << "the next row moved up into its place";
    EXPECT_TRUE(failures.messages().empty());
}

// Row 5, column 1: the sixth member, code 60.
TEST_F(Panel, AClickInTheGridMovesTheList) {
    showAt1024();
    const QRect cell = form.listGrid()->cellRect(5, 1);
    QTest::mouseClick(form.listGrid(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(module.list->currentIndex(), 5);
    EXPECT_EQ(form.listCodeEdit()->text(), "60");
    EXPECT_EQ(QApplication::focusWidget(), form.listGrid());
}

// grabWindow reads what the window last showed, while shot() repaints everything; they must match
// over the long caption's area after the short one replaces it.
TEST_F(Panel, ATicketNumberReplacesTheCaptionWithoutTrace) {
    showAt1024();
    auto onScreen = [&] {
        QApplication::processEvents();
        return form.screen()
            ->grabWindow(form.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    form.ticketLabel()->setCaption("1234567890");
    const QRect wide = form.ticketLabel()->geometry();
    // This grab only flushes the long caption to the window.
    onScreen();
    form.ticketLabel()->setCaption("7");
    const QImage shown = onScreen();
    const QImage fresh = shot();
    EXPECT_EQ(shown.copy(wide), fresh.copy(wide)) << "the window shows what a full repaint shows";
    // The label shrinks to its caption, so the area it leaves must be repainted.
    EXPECT_LT(form.ticketLabel()->width(), wide.width());
}

// The bordered edits show the classic sunken border of a Windows edit, with
// or without the focus: an outer ring of shadow grey (128, 128, 128) at the
// top and left and white at the bottom and right, an inner ring of dark grey
// (64, 64, 64) at the top and left and button face (212, 208, 200) at the
// bottom and right; the light lines run the full length of their sides.
// Inside it the edit's white shows, no focus ring.
TEST_F(Panel, BorderedEditsShowTheClassicSunkenBorder) {
    // Shadow grey: the outer ring's top and left.
    constexpr QRgb kShadow = qRgb(128, 128, 128);
    // Dark grey: the inner ring's top and left.
    constexpr QRgb kDarkShadow = qRgb(64, 64, 64);
    // Button face: the inner ring's bottom and right.
    constexpr QRgb kFace = qRgb(212, 208, 200);
    showAt1024();
    const std::pair<const char*, QLineEdit*> edits[] = {
        {"lastListCodeEdit", form.lastListCodeEdit()}, {"listCodeEdit", form.listCodeEdit()}};
    for (const auto& [name, edit] : edits) {
        for (const bool focused : {false, true}) {
            SCOPED_TRACE(name);
            SCOPED_TRACE(focused ? "with the focus" : "without the focus");
            if (focused) {
                edit->setFocus();
                QApplication::processEvents();
                ASSERT_TRUE(edit->hasFocus());
            }
            const QImage image = edit->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const int w = image.width(), h = image.height();
            // The design's 121 x 21 at 96 dpi.
            ASSERT_EQ(QSize(w, h), QSize(121, 21));
            struct Line {
                const char* name;
                QRect pixels;
                QRgb colour;
            };
            // Dark lines stop one pixel short: outer top covers 0 to w - 2 so that pixel w - 1
            // belongs to the white right side, and inner top covers 1 to w - 3 so that w - 2
            // belongs to the face-coloured right side.
            const Line lines[] = {
                {"outer top", QRect(0, 0, w - 1, 1), kShadow},
                {"outer left", QRect(0, 0, 1, h - 1), kShadow},
                {"outer bottom", QRect(0, h - 1, w, 1), kWhite},
                {"outer right", QRect(w - 1, 0, 1, h), kWhite},
                {"inner top", QRect(1, 1, w - 3, 1), kDarkShadow},
                {"inner left", QRect(1, 1, 1, h - 3), kDarkShadow},
                {"inner bottom", QRect(1, h - 2, w - 2, 1), kFace},
                {"inner right", QRect(w - 2, 1, 1, h - 2), kFace},
                // Clear of the text and the caret: the edit's own white.
                {"inside top", QRect(2, 2, w - 4, 1), kWhite},
                {"inside bottom", QRect(2, h - 3, w - 4, 1), kWhite},
                {"inside left", QRect(2, 2, 1, h - 4), kWhite},
                {"inside right", QRect(w - 3, 2, 1, h - 4), kWhite},
            };
            for (const Line& line : lines)
                EXPECT_EQ(countColour(image, line.pixels, line.colour),
                          line.pixels.width() * line.pixels.height())
                    << line.name;
        }
    }
}

// The program's own way of showing the form: maximized, filling the screen's available area, and
// active.
TEST_F(PanelForm, ShownAsTheProgramShowsItItTakesTheWorkAreaAndTheFocus) {
    app::showMainWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_TRUE(form.windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(form.frameGeometry(), form.screen()->availableGeometry());
    EXPECT_TRUE(form.isActiveWindow());
}
