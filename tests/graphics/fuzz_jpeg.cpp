// Fuzz target for the JPEG kind: header parse at load, then decoding at two
// target sizes (two scales), failing only with the JPEG kind's failure.
#include "graphics/fuzz_entry.hpp"
#include "graphics/jpeg_graphic.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    graphics::JpegGraphic jpeg;
    if (!picture_fuzz::loads<graphics::EJPEG>(jpeg, picture_fuzz::bytesOf(data, size))) return 0;
    for (QSize target : {QSize(23, 17), QSize(227, 175)})
        picture_fuzz::drawOnWhite<graphics::EJPEG>(jpeg, target);
    return 0;
}
