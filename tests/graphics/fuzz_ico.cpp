// Fuzz target for the icon reader: the header check at load and the image
// built at the first draw, which may only fail with the icon kind's failure.
#include "graphics/icon_graphic.hpp"

#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    graphics::IconGraphic icon;
    try {
        icon.loadFromBytes({reinterpret_cast<const char*>(data), size});
    } catch (const graphics::EInvalidGraphic&) {
        return 0;
    }
    (void)icon.width();
    (void)icon.height();
    QImage canvas(64, 64, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    for (int draw = 0; draw < 2; ++draw) {
        try {
            icon.draw(painter, canvas.rect());
        } catch (const graphics::EInvalidGraphic&) {
        }
    }
    return 0;
}
