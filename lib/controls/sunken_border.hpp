#pragma once
// The classic sunken border of a Windows edit: two rings of one pixel, each
// dark along the top and left and light along the bottom and right, so the
// field looks pressed into the window. The bordered edits paint it over
// their outer two pixels in place of the style's frame, which here is a flat
// rounded line with a focus ring; the classic border shows no focus. A
// layout scaled up draws each ring as thick as one of its pixels has become.

#include <QMargins>
#include <QRgb>

class QPainter;
class QRect;
class QStyleOptionFrame;

namespace controls::sunken_border {

inline constexpr int kWidth = 2;

// The classic Windows scheme's three-dimensional colours.
inline constexpr QRgb kOuterTopLeft = qRgb(128, 128, 128);      // shadow
inline constexpr QRgb kInnerTopLeft = qRgb(64, 64, 64);         // dark shadow
inline constexpr QRgb kInnerBottomRight = qRgb(212, 208, 200);  // face
inline constexpr QRgb kOuterBottomRight = qRgb(255, 255, 255);  // highlight

// Paints the border over the outer two rings of rect, each ring pixels
// thick. The light lines run the full length of their sides, so the
// top-right and bottom-left corners of each ring are light.
void paint(QPainter& painter, const QRect& rect, int ring = 1);

// A bordered edit's style option: no frame, so the style draws neither its
// own line nor a focus ring.
void removeStyleFrame(QStyleOptionFrame& option);

// A bordered edit's text margins: the text keeps the place it had inside
// the style's one-pixel frame, one ring clear of the border.
QMargins textMargins(int ring = 1);

}  // namespace controls::sunken_border
