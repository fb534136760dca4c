// Fuzz target for the bitmap decoder: any bytes either decode and draw, or
// are refused with the bitmap kind's own failure.
#include "graphics/fuzz_entry.hpp"
#include "graphics/bitmap_graphic.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    graphics::BitmapGraphic bitmap;
    if (!picture_fuzz::loads<graphics::EInvalidGraphic>(bitmap, picture_fuzz::bytesOf(data, size)))
        return 0;
    picture_fuzz::drawOnWhite(bitmap, QSize(57, 43));
    (void)bitmap.coversOpaquely(QRect(0, 0, 57, 43));
    return 0;
}
