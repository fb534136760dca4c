#pragma once
// Pictures to draw and predicates to read drawn pixels by, for the tests
// that check what a widget or a decoder put on the screen.

#include <QColor>
#include <QImage>
#include <QRect>

#include <functional>

namespace painel_test {

// width x height in four flat quarters: red top-left, green top-right,
// blue bottom-left, yellow bottom-right.
QImage quarters(int width, int height);
QImage filled(int width, int height, QColor colour);

// Whether two colours differ by at most tolerance in every channel.
bool near(QColor actual, QColor expected, int tolerance = 8);
bool isWhite(QRgb pixel);
// Dark enough to be black text or a black line, whatever the smoothing.
bool isDark(QRgb pixel);

// How many pixels of the area (clipped to the image) match, or have the
// colour (alpha aside).
int countPixels(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& match);
int countColour(const QImage& image, const QRect& area, QRgb colour);

}  // namespace painel_test
