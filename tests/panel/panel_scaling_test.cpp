// The panel form at 120 dots per inch: the form font grows to 14 px (text
// height 16), and every position, size and font height by 16/13.

#include "panel/U_Painel.hpp"

#include "controls/fonts.hpp"

#include <QApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>

namespace {

int grown(int designValue) { return static_cast<int>(std::lround(designValue * 16.0 / 13.0)); }

// Edges scale as positions, sizes follow from them.
QRect grown(int left, int top, int width, int height) {
    return QRect(grown(left), grown(top), grown(left + width) - grown(left),
                 grown(top + height) - grown(top));
}

struct ScaledPanel : ::testing::Test {
    TfrmPainel form;
    ScaledPanel() {
        form.Timer1->stop();
        form.Timer3->stop();
    }
};

}  // namespace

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
    const Case cases[] = {
        {"Image1", form.Image1, grown(8, 7, 785, 532)},
        {"DBEdit1", form.DBEdit1, QRect(64, 63, 554, 56)},
        {"DBEdit2", form.DBEdit2, grown(496, 51, 257, 46)},
        {"DBEdit3", form.DBEdit3, grown(57, 370, 190, 41)},
        {"QRImage1", form.QRImage1, grown(46, 177, 227, 175)},
        {"DBGrid1", form.DBGrid1, grown(342, 191, 411, 257)},
        {"DBNavigator1", form.DBNavigator1, grown(508, 457, 240, 21)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.control->geometry(), c.bounds) << c.name;
    // DBEdit2 still covers the end of DBEdit1.
    EXPECT_GT(form.DBEdit1->geometry().right(), form.DBEdit2->geometry().left());
    EXPECT_EQ(form.Label1->pos(), QPoint(grown(25), grown(503)));
    EXPECT_EQ(form.Label2->pos(), QPoint(grown(96), grown(502)));
}

TEST_F(ScaledPanel, BorderedEditsFollowTheNewFormFont) {
    for (QWidget* w : {static_cast<QWidget*>(form.Edit2), static_cast<QWidget*>(form.DBEdit7),
                       static_cast<QWidget*>(form.Edit1)}) {
        EXPECT_EQ(w->font().pixelSize(), 14);
        EXPECT_EQ(w->height(), 24) << "text height 16 plus 8";
        EXPECT_EQ(w->pos().y(), grown(w == form.Edit1 ? 367 : 120));
    }
    EXPECT_EQ(form.Edit2->width(), grown(288 + 121) - grown(288));
}

TEST_F(ScaledPanel, FontsGrowByTheSameRatio) {
    EXPECT_EQ(form.DBEdit1->font().pixelSize(), 39);
    EXPECT_EQ(form.Label2->font().pixelSize(), 23);
    EXPECT_EQ(form.DBGrid1->font().pixelSize(), 14);
    const int widths[] = {176, 154, 57};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(form.DBGrid1->column(i).font.pixelSize(), 16);
        EXPECT_EQ(form.DBGrid1->column(i).titleFont.pixelSize(), 14);
        EXPECT_EQ(form.DBGrid1->column(i).width, grown(widths[i]));
    }
    EXPECT_EQ(form.DBGrid1->rowHeight(), controls::textHeight(form.DBGrid1->font()) + 3);
}

TEST_F(ScaledPanel, ThePictureAndTheControlsStillMeet) {
    form.resize(1280, 1024);
    form.show();
    const QImage image = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto at = [&](int x, int y) { return image.pixel(grown(x), grown(y)) & 0xFFFFFF; };
    EXPECT_EQ(at(900, 700), qRgb(128, 128, 128) & 0xFFFFFF);
    // The white panels around the controls, as at 96 dots per inch.
    const QPoint white[] = {{44, 79},   {400, 105}, {757, 79},  {44, 300},  {276, 200},
                            {150, 358}, {44, 392},  {270, 392}, {341, 300}, {757, 300},
                            {500, 188}, {500, 455}};
    for (QPoint p : white) EXPECT_EQ(at(p.x(), p.y()), 0xFFFFFFu) << p.x() << "," << p.y();
}
