// Fuzz target for the JPEG kind: header parse at load, then decoding at two
// target sizes (two scales), failing only with the JPEG kind's failure.
#include "graphics/jpeg_graphic.hpp"

#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    graphics::JpegGraphic jpeg;
    try {
        jpeg.loadFromBytes({reinterpret_cast<const char*>(data), size});
    } catch (const graphics::EJPEG&) {
        return 0;
    }
    for (QSize target : {QSize(23, 17), QSize(227, 175)}) {
        QImage canvas(target, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        try {
            jpeg.draw(painter, canvas.rect());
        } catch (const graphics::EJPEG&) {
        }
    }
    return 0;
}
