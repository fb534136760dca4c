#pragma once
// The look the called number has where it is shown large (the call over the
// panel, the column beside it): white letters on a dark teal ground, a
// contrast of about 11:1, in a bold face whose digits are made exactly as
// tall as asked, and the lines stacked and centred.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

class QPainter;

namespace panel {

namespace board {

constexpr QRgb kGround = qRgb(0, 64, 64);
constexpr QRgb kInk = qRgb(255, 255, 255);

// A bold face whose digits' ink is digitHeight pixels tall (at least 1).
QFont digitFont(int digitHeight);

// The text the earlier numbers make: "Anteriores: 41 40 39"; empty for none.
QString previousText(const QStringList& previous);

// One line of a board: its text and the height of its digits' ink.
struct Line {
    QString text;
    int digitHeight;
    // A line that does not fit the width is made smaller until it does.
    QFont font(int width) const;
};

// Draws lines one under the other, each centred across area, the whole
// centred in area's height with a gap between lines of gapRatio of the
// first line's digit height.
void paintLines(QPainter& painter, const QRect& area, const std::vector<Line>& lines,
                double gapRatio = 0.5);

}  // namespace board

}  // namespace panel
