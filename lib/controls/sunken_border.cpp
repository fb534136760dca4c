/*
 * Paints the sunken border as two rings: paint draws the outer ring on rect's edge and the inner
 * ring inset by one ring width, each through paintRing, while the other two functions strip the
 * style's frame and give text margins clear of it.
 */
#include "controls/sunken_border.hpp"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QStyleOptionFrame>

namespace controls::sunken_border {
namespace {

void paintRing(QPainter& painter, const QRect& ring, int t, QRgb topLeft, QRgb bottomRight) {
    const QColor dark = QColor::fromRgb(topLeft);
    const QColor light = QColor::fromRgb(bottomRight);
    // The dark top and left stop t short of the far sides; the light bottom and right, drawn after
    // them at full length, own both far corners. For example, a ring 10 wide with t = 1 gets a
    // dark top 9 pixels long.
    painter.fillRect(QRect(ring.left(), ring.top(), ring.width() - t, t), dark);
    painter.fillRect(QRect(ring.left(), ring.top(), t, ring.height() - t), dark);
    painter.fillRect(QRect(ring.left(), ring.bottom() - t + 1, ring.width(), t), light);
    painter.fillRect(QRect(ring.right() - t + 1, ring.top(), t, ring.height()), light);
}

}  // namespace

void paint(QPainter& painter, const QRect& rect, int ring) {
    paintRing(painter, rect, ring, kOuterTopLeft, kOuterBottomRight);
    paintRing(painter, rect.adjusted(ring, ring, -ring, -ring), ring, kInnerTopLeft,
              kInnerBottomRight);
}

void removeStyleFrame(QStyleOptionFrame& option) { option.lineWidth = 0; }

QMargins textMargins(int ring) { return {ring, ring, ring, ring}; }

}  // namespace controls::sunken_border
