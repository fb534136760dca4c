#pragma once
// The one thing the fuzzer does with its input: load it as a metafile and,
// if that succeeds, play it into a small image.

#include "../fuzz_entry.hpp"
#include "graphics/metafile.hpp"

#include <string_view>

namespace metafile_test {

inline void playFuzzInput(std::string_view bytes) {
    graphics::MetafileGraphic g;
    if (!picture_fuzz::loads<graphics::EInvalidGraphic>(g, bytes)) return;
    (void)g.width();
    (void)g.height();
    picture_fuzz::drawOnWhite(g, QSize(61, 47), QRect(3, 2, 55, 41));
}

}  // namespace metafile_test
