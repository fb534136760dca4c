#include "controls/sunken_border.hpp"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QStyleOptionFrame>

namespace controls::sunken_border {
namespace {

void paintRing(QPainter& painter, const QRect& ring, QRgb topLeft, QRgb bottomRight) {
    const QColor dark = QColor::fromRgb(topLeft);
    const QColor light = QColor::fromRgb(bottomRight);
    painter.fillRect(QRect(ring.left(), ring.top(), ring.width() - 1, 1), dark);
    painter.fillRect(QRect(ring.left(), ring.top(), 1, ring.height() - 1), dark);
    painter.fillRect(QRect(ring.left(), ring.bottom(), ring.width(), 1), light);
    painter.fillRect(QRect(ring.right(), ring.top(), 1, ring.height()), light);
}

}  // namespace

void paint(QPainter& painter, const QRect& rect) {
    paintRing(painter, rect, kOuterTopLeft, kOuterBottomRight);
    paintRing(painter, rect.adjusted(1, 1, -1, -1), kInnerTopLeft, kInnerBottomRight);
}

void removeStyleFrame(QStyleOptionFrame& option) { option.lineWidth = 0; }

QMargins textMargins() { return {1, 1, 1, 1}; }

}  // namespace controls::sunken_border
