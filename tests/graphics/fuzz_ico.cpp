// Fuzz target for the icon reader: the header check at load and the image
// built at the first draw, which may only fail with the icon kind's failure.
#include "graphics/fuzz_entry.hpp"
#include "graphics/icon_graphic.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    graphics::IconGraphic icon;
    if (!picture_fuzz::loads<graphics::EInvalidGraphic>(icon, picture_fuzz::bytesOf(data, size)))
        return 0;
    (void)icon.width();
    (void)icon.height();
    // The second draw reuses (or retries) what the first one built.
    for (int draw = 0; draw < 2; ++draw)
        picture_fuzz::drawOnWhite<graphics::EInvalidGraphic>(icon, QSize(64, 64));
    return 0;
}
