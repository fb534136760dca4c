/*
 * Draws test pictures in 32-bit RGB and reads pixels back through predicates; countPixels does the
 * scanning and countColour is one predicate over it.
 */
#include "support/pixels.hpp"

#include <cstdlib>

namespace painel_test {

QImage quarters(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The right and bottom halves start at width / 2 and height / 2, so an odd size puts
            // the extra column in them: width 5 gives columns 0–1 left and 2–4 right.
            const bool right = x >= width / 2, bottom = y >= height / 2;
            image.setPixel(x, y,
                           !bottom ? (right ? qRgb(0, 255, 0) : qRgb(255, 0, 0))
                                   : (right ? qRgb(255, 255, 0) : qRgb(0, 0, 255)));
        }
    return image;
}

QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

bool near(QColor actual, QColor expected, int tolerance) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

bool isWhite(QRgb pixel) {
    return qRed(pixel) == 255 && qGreen(pixel) == 255 && qBlue(pixel) == 255;
}

// qGray weighs the channels, so pure blue (gray 39) counts as dark while a mid grey of 128 does
// not.
bool isDark(QRgb pixel) { return qGray(pixel) < 110; }

int countPixels(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& match) {
    int n = 0;
    // Clipping first keeps pixel() inside the image; an area wholly outside counts 0.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (match(image.pixel(x, y))) ++n;
    return n;
}

int countColour(const QImage& image, const QRect& area, QRgb colour) {
    return countPixels(image, area,
                       [colour](QRgb p) { return (p & 0xFFFFFF) == (colour & 0xFFFFFF); });
}

}  // namespace painel_test
