// Fuzz target for the bitmap decoder: any bytes either decode and draw, or
// are refused with the bitmap kind's own failure.
#include "graphics/bitmap_graphic.hpp"

#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    graphics::BitmapGraphic bitmap;
    try {
        bitmap.loadFromBytes({reinterpret_cast<const char*>(data), size});
    } catch (const graphics::EInvalidGraphic&) {
        return 0;
    }
    QImage canvas(57, 43, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    bitmap.draw(painter, canvas.rect());
    (void)bitmap.coversOpaquely(canvas.rect());
    return 0;
}
